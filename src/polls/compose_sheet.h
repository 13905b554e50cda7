#pragma once

#include "backend/attempt.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class Spinner;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The frame the nudge, close-and-announce and follow-up sheets share: a header with the title and
// "Cancel", a scrolling column of groups ending in an error line (red) and a result line (green),
// and a footer with a note, the send button (the one default button) and a progress indicator.
// Each sheet has the AI draft a subject and a body from a line of guidance, and sends them.
//
// A window-modal dialog, opened with open() and deleted once closed. While a send runs (and while
// its clean result is shown before the sheet closes itself) neither Cancel nor Esc closes it.
// Requests the sheet started are not cancelled when it closes: their answers find the sheet
// closed (isFinished) or gone and change nothing.
class ComposeSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds closeDelay{1500};

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *sendButton() const { return m_send; }
    ElidedLabel *errorLabel() const { return m_error; }
    ElidedLabel *resultLabel() const { return m_result; }
    QLabel *footerNote() const { return m_footerNote; }
    QLabel *titleLabel() const { return m_title; }
    bool sendIndicatorShown() const;
    // The timer that closes the sheet after a clean send; running only then.
    const QTimer &closeTimer() const { return m_closeTimer; }

    // Closed (by Cancel, Esc or a clean send): late answers are dropped.
    bool isFinished() const { return m_finished; }
    bool isSending() const { return m_sending; }
    bool generating() const { return m_generating; }

    QLineEdit *subjectField() const { return m_subject; }
    QPlainTextEdit *bodyEditor() const { return m_body; }
    QPlainTextEdit *guidanceEditor() const { return m_guidance; }
    QPushButton *aiButton() const { return m_aiButton; }

    // Has the AI draft the texts (the AI button); sends (the send button, when enabled).
    virtual QCoro::Task<> generate() = 0;
    virtual QCoro::Task<> send() = 0;

    void reject() override;
    void done(int result) override;

protected:
    // `errorLines` and `resultLines` cap the two lines (0: no cap); `onSent` runs once after each
    // successful send.
    ComposeSheet(const QString &title, const QString &sendTitle, int errorLines, int resultLines, QSize minimum,
                 std::function<void()> onSent, QWidget *parent);

    // Adds a group (or any widget) to the scrolling column, above the error and result lines.
    void addSection(QWidget *section);
    // A multi-line editor in the callout font, at least `minHeight` tall; Tab moves on.
    static QPlainTextEdit *textEditor(int minHeight, QWidget *parent);
    // The "Guidance for AI (optional)" group: the hint, the guidance editor and the AI button (it
    // runs generate()) with its progress indicator.
    QWidget *guidanceGroup(const QString &hint, int editorHeight, const QString &buttonTitle);
    // The "Email" group: the subject field and the body editor under `bodyCaption`, then `note`
    // when there is one. A sheet with other captions builds its own group with these two helpers.
    QWidget *emailGroup(const QString &bodyCaption, const QString &note = QString());
    QLineEdit *makeSubjectField(QWidget *parent);
    QPlainTextEdit *makeBodyEditor(int minHeight, QWidget *parent);

    // Shows the shared state: the AI button (also needing `aiAllowed`), the send button's title and
    // whether it may send (also needing `sendAllowed`), Cancel, the footer note, the error and result lines.
    void showState(bool aiAllowed, const QString &sendTitle, bool sendAllowed, const QString &footer);

    // The draft steps: 1. drafting, error cleared; 2. awaits `request()` (texts read as typed now);
    // 3. `apply(draft)`, or 4. the failure with everything left as it was.
    template <typename Request, typename Apply>
    QCoro::Task<> runDraft(Request request, Apply apply);
    // Only non-empty texts replace what is typed.
    void takeDraft(const QString &subject, const QString &body);

    // The send steps: 1. sending, lines cleared; 2. awaits `request()`; on success 3. the result line
    // `describe(result)`, the owner told, and the sheet closes itself when `closes(result)` (else it
    // stays open for another try); 4. on failure the error, with everything typed kept.
    template <typename Request, typename Describe, typename Closes>
    QCoro::Task<> runSend(Request request, Describe describe, Closes closes);

    void setSending(bool sending);
    void setError(const std::optional<QString> &error);
    void setResult(const std::optional<QString> &result);
    // After a clean send: keep everything disabled, close after closeDelay.
    void closeSoon();
    // Re-reads the sheet's state into its controls.
    virtual void refresh() = 0;

private:
    QLabel *m_title;
    QPushButton *m_cancel;
    QVBoxLayout *m_column;
    ElidedLabel *m_error;
    ElidedLabel *m_result;
    QLabel *m_footerNote;
    QPushButton *m_send;
    Spinner *m_sendIndicator;
    QTimer m_closeTimer;
    bool m_sending = false;
    bool m_finished = false;

    std::function<void()> m_onSent;
    bool m_generating = false;
    std::optional<QString> m_errorText;
    std::optional<QString> m_resultText;
    QPlainTextEdit *m_guidance = nullptr;
    QPushButton *m_aiButton = nullptr;
    Spinner *m_aiIndicator = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_body = nullptr;
};

template <typename Request, typename Apply>
QCoro::Task<> ComposeSheet::runDraft(Request request, Apply apply)
{
    m_generating = true;
    m_errorText.reset();
    refresh();
    const auto alive = aliveGuard(this);
    auto draft = co_await attempt(request());
    if (!alive || isFinished())
        co_return;
    if (draft)
        apply(*draft);
    else
        m_errorText = draft.error().text;
    m_generating = false;
    refresh();
}

template <typename Request, typename Describe, typename Closes>
QCoro::Task<> ComposeSheet::runSend(Request request, Describe describe, Closes closes)
{
    setSending(true);
    m_errorText.reset();
    m_resultText.reset();
    refresh();
    const auto alive = aliveGuard(this);
    auto result = co_await attempt(request());
    if (!alive || isFinished())
        co_return;
    if (!result) {
        m_errorText = result.error().text;
        setSending(false);
        refresh();
        co_return;
    }
    m_resultText = describe(*result);
    refresh();
    if (m_onSent)
        m_onSent();
    if (closes(*result)) {
        closeSoon();
    } else {
        setSending(false);
        refresh();
    }
}
