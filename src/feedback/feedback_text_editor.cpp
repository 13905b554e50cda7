/*
 * Sets up a dark plain-text field and routes its keys: Esc and Ctrl+Return run the stored
 * callbacks, and other keys go on to the base class.
 */
#include "feedback_text_editor.h"

#include <QKeyEvent>

FeedbackTextEditor::FeedbackTextEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(true);
    setTabChangesFocus(true);
    QFont font = this->font();
    font.setPixelSize(13);
    setFont(font);
    document()->setDocumentMargin(6);
    setFrameShape(QFrame::Box);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.055, 0.068, 0.09));
    palette.setColor(QPalette::Text, QColor::fromRgbF(0.91, 0.93, 0.96));
    setPalette(palette);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { emit textEdited(toPlainText()); });
}

void FeedbackTextEditor::setText(const QString &text)
{
    // setPlainText clears the undo history and resets the cursor; a text that does get replaced is
    // also reported through textEdited.
    if (toPlainText() != text)
        setPlainText(text);
}

void FeedbackTextEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_onCancel)
            m_onCancel();
        event->accept();
        return;
    }
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Other modifiers held along with Ctrl or Meta make no difference: Ctrl+Shift+Return submits
    // too.
    if (isReturn && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        if (m_onSubmit)
            m_onSubmit();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
