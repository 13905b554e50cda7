#include "ui/selectable_elided_label.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBoundaryFinder>

namespace {

// Breaks at grapheme boundaries wherever the next character would not fit.
QStringList breakAnywhere(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString line;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = finder.toNextBoundary();
        if (to < 0)
            to = text.size();
        const QString grapheme = text.mid(from, to - from);
        if (!line.isEmpty() && metrics.horizontalAdvance(line + grapheme) > width) {
            lines << line;
            line.clear();
        }
        line += grapheme;
        from = to;
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

} // namespace

SelectableElidedLabel::SelectableElidedLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(parent)
    , m_maxLines(qMax(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void SelectableElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    relayout();
    updateGeometry();
}

QString SelectableElidedLabel::displayedAt(int width) const
{
    const QFontMetrics metrics(font());
    if (width <= 0)
        return m_fullText;
    QStringList lines = breakAnywhere(m_fullText, metrics, width);
    if (lines.size() <= m_maxLines)
        return lines.join(QLatin1Char('\n'));
    // Leaves some room on each line: the break points are not where the elided text's would be.
    const int room = width * m_maxLines - metrics.averageCharWidth() * 2 * m_maxLines;
    const QString cut = metrics.elidedText(m_fullText, Qt::ElideMiddle, qMax(room, 0));
    lines = breakAnywhere(cut, metrics, width);
    while (lines.size() > m_maxLines)
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

QString SelectableElidedLabel::copiedText() const
{
    if (!hasSelectedText())
        return {};
    QString shown = text();
    shown.remove(QLatin1Char('\n'));
    if (shown != m_fullText)
        return m_fullText;
    QString selected = selectedText();
    selected.remove(QLatin1Char('\n'));
    selected.remove(QChar::LineSeparator);
    selected.remove(QChar::ParagraphSeparator);
    return selected;
}

void SelectableElidedLabel::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy && hasSelectedText()) {
        QGuiApplication::clipboard()->setText(copiedText());
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void SelectableElidedLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && hasSelectedText())
        clipboard->setText(copiedText(), QClipboard::Selection);
}

void SelectableElidedLabel::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("&Copy"), this, [this] { QGuiApplication::clipboard()->setText(copiedText()); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    QAction *selectAll = menu.addAction(tr("Select All"), this, [this] { setSelection(0, int(text().size())); });
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setEnabled(!text().isEmpty());
    menu.exec(event->globalPos());
    event->accept();
}

QSize SelectableElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth() * 4, metrics.lineSpacing()};
}

QSize SelectableElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int lines = qMin<int>(m_maxLines, text().count(QLatin1Char('\n')) + 1);
    return {metrics.horizontalAdvance(m_fullText) + 2, metrics.lineSpacing() * lines};
}

void SelectableElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void SelectableElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

void SelectableElidedLabel::relayout()
{
    const QString shown = displayedAt(contentsRect().width());
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}
