#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ConciergeInput;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class WelcomeStore;

// The chat with the concierge beside the tour: the conversation held by the tour state, suggested
// questions while it is empty, a waiting row while an answer is awaited, and the field and button
// that send a question. Everything it shows and changes lives in the WelcomeStore.
class ConciergeSidebar : public QWidget {
    Q_OBJECT
public:
    // Offered while the conversation is empty, in this order.
    static const QStringList &suggestedQuestions();

    explicit ConciergeSidebar(WelcomeStore &store, QWidget *parent = nullptr);

    ConciergeInput *input() const { return m_input; }
    QToolButton *sendButton() const { return m_send; }
    // The colour the send symbol is drawn in: brandTeal with text in the field, else faint grey.
    QColor sendSymbolColor() const { return m_sendColor; }
    QAbstractButton *clearButton() const { return m_clear; }
    QWidget *emptyState() const { return m_emptyState; }
    const QList<QAbstractButton *> &suggestionButtons() const { return m_suggestions; }
    QWidget *thinkingRow() const { return m_thinking; }
    QScrollArea *conversation() const { return m_scroll; }
    // The bubble texts in order, as shown.
    QList<QTextEdit *> bubbleTexts() const;

private:
    void rebuildMessages();
    void followInput();
    void followSending();
    void send();
    void scrollToTarget();

    WelcomeStore &m_store;
    QScrollArea *m_scroll;
    QVBoxLayout *m_messages;
    QWidget *m_emptyState;
    QList<QAbstractButton *> m_suggestions;
    QWidget *m_thinking;
    ConciergeInput *m_input;
    QToolButton *m_send;
    QColor m_sendColor;
    QAbstractButton *m_clear;
    QList<QWidget *> m_bubbles;
    // The newest bubble, brought into view whenever the conversation is laid out again, until the
    // user scrolls.
    QPointer<QWidget> m_scrollTarget;
    qsizetype m_shownCount = 0;
};
