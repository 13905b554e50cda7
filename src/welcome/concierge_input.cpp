/*
 * Keeps a text field as high as its wrapped text needs, within limits. A change in the document's
 * layout size and a resize of the widget both lead to fitHeight, which counts the lines and fixes
 * the height through heightForLines. The size hints report that same height, so a surrounding
 * layout follows it.
 */
#include "welcome/concierge_input.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

ConciergeInput::ConciergeInput(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ConciergeInput::fitHeight);
    fitHeight();
}

int ConciergeInput::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom()
        + 2 * int(document()->documentMargin());
}

QSize ConciergeInput::sizeHint() const
{
    return QSize(QTextEdit::sizeHint().width(), height());
}

QSize ConciergeInput::minimumSizeHint() const
{
    return QSize(QTextEdit::minimumSizeHint().width(), heightForLines(1));
}

void ConciergeInput::keyPressEvent(QKeyEvent *event)
{
    // Covers the main and the keypad key. Modifiers are not looked at, so Shift+Return submits as
    // well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit submitted();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ConciergeInput::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void ConciergeInput::fitHeight()
{
    // Count the lines as laid out at the current width (a long line wraps onto several).
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() ? qMax(1, block.layout()->lineCount()) : 1;
    // With a maximum of 4, an empty field gets 1 line, a text wrapped onto 3 gets 3, and one of 6
    // gets 4 and a scroll bar.
    const int wanted = heightForLines(qBound(1, lines, maxLines));
    // Setting the height causes a resize, which calls this method again; the comparison ends that
    // loop.
    if (wanted != height()) {
        setFixedHeight(wanted);
        updateGeometry();
    }
}
