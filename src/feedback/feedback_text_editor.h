#pragma once

#include <QPlainTextEdit>

#include <functional>

// The comment bubble's text field: plain text, Esc cancels, Ctrl+Return (or Ctrl+Enter) saves, and
// plain Return starts a new line.
class FeedbackTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit FeedbackTextEditor(QWidget *parent = nullptr);

    void setOnSubmit(std::function<void()> action) { m_onSubmit = std::move(action); }
    void setOnCancel(std::function<void()> action) { m_onCancel = std::move(action); }

    // Replaces the text only when it differs, so typing and its undo history are left alone.
    void setText(const QString &text);

signals:
    void textEdited(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onSubmit;
    std::function<void()> m_onCancel;
};
