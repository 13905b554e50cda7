#include "ui/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

ElidedLabel::ElidedLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    textLayoutChanged();
}

void ElidedLabel::setMaxLines(int lines)
{
    m_maxLines = lines;
    textLayoutChanged();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    textLayoutChanged();
}

void ElidedLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QColor ElidedLabel::color() const
{
    if (!isEnabled() || !m_color.isValid())
        return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    return m_color;
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedLabel::textLayoutChanged()
{
    m_linesByWidth.clear();
    m_sizeHint = QSize();
    updateGeometry();
    update();
}

QStringList ElidedLabel::linesAt(int width) const
{
    if (m_text.isEmpty() || width <= 0)
        return {};
    if (const auto known = m_linesByWidth.constFind(width); known != m_linesByWidth.constEnd())
        return *known;
    // A few widths are in use at a time (natural, laid out, painted); more means a resize drag.
    if (m_linesByWidth.size() >= 4)
        m_linesByWidth.clear();
    QStringList &lines = m_linesByWidth[width];
    const QFontMetrics metrics(font());
    if (m_maxLines == 1 && m_elide == Qt::ElideMiddle) {
        QString flat = m_text;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines = QStringList{metrics.elidedText(flat, Qt::ElideMiddle, width)};
        return lines;
    }

    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
            // The last allowed line takes the rest of the text, cut at the end when too long.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    return lines;
}

int ElidedLabel::heightForWidth(int width) const
{
    const int count = int(linesAt(width).size());
    return qMax(1, count) * QFontMetrics(font()).lineSpacing();
}

QSize ElidedLabel::sizeHint() const
{
    if (m_sizeHint.isValid())
        return m_sizeHint;
    const QFontMetrics metrics(font());
    int natural = 0;
    for (const QString &part : m_text.split(QLatin1Char('\n')))
        natural = qMax(natural, metrics.horizontalAdvance(part));
    natural = qMax(natural + 1, 1);
    m_sizeHint = QSize(natural, heightForWidth(natural));
    return m_sizeHint;
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {qMin(sizeHint().width(), metrics.averageCharWidth() * 4), metrics.lineSpacing()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(color());
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString &line : linesAt(width())) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), int(m_alignment | Qt::AlignVCenter), line);
        y += metrics.lineSpacing();
    }
}

void ElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        textLayoutChanged();
    QWidget::changeEvent(event);
}
