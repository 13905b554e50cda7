#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class Spinner;
class ElidedLabel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The frame the nudge, close-and-announce and follow-up sheets share: a header with the title and
// "Cancel", a scrolling column of groups ending in an error line (red) and a result line (green),
// and a footer with a note, the send button (the one default button) and a progress indicator.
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

    void reject() override;
    void done(int result) override;

protected:
    // `errorLines` and `resultLines` cap the two lines (0: no cap).
    ComposeSheet(const QString &title, const QString &sendTitle, int errorLines, int resultLines, QSize minimum,
                 QWidget *parent);

    // Adds a group (or any widget) to the scrolling column, above the error and result lines.
    void addSection(QWidget *section);
    // A multi-line editor in the callout font, at least `minHeight` tall; Tab moves on.
    static QPlainTextEdit *textEditor(int minHeight, QWidget *parent);
    // The "Guidance for AI (optional)" group: the hint, the guidance editor and the AI button with
    // its progress indicator.
    QWidget *guidanceGroup(const QString &hint, int editorHeight, const QString &buttonTitle, QPlainTextEdit **editor,
                           QPushButton **aiButton, Spinner **aiIndicator);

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
};
