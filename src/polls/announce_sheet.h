#pragma once

#include "backend/poll_message_records.h"
#include "backend/poll_records.h"
#include "polls/compose_sheet.h"
#include "polls/poll_context.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

class Spinner;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ServerClient;

// Closes an open poll on the picked slot; the backend sends the calendar invitation, with an
// announcement when the user typed one (or had the AI draft it). Closing cannot be undone.
class AnnounceSheet : public ComposeSheet {
    Q_OBJECT
public:
    // What the detail works out for the sheet from its loaded poll and its pick.
    struct Facts {
        PollDetail::PollFields poll;
        QDateTime winningSlot;
        QString winningSlotLabel;
        qint64 yesCount = 0;
        qint64 recipientCount = 0;
    };
    // Nothing when no poll is loaded, no slot is picked, or the pick is not a date.
    static std::optional<Facts> factsFor(const std::optional<PollDetail> &detail, const std::optional<QString> &pick);

    AnnounceSheet(Facts facts, std::function<void()> onSent, const PollContext &context, QWidget *parent = nullptr);
    ~AnnounceSheet() override;

    // The detail loaded the poll again, or the pick changed.
    void setFacts(Facts facts);
    const Facts &facts() const { return m_facts; }

    bool generating() const { return m_generating; }
    static QString resultText(const PollCloseResult &result);
    // "30 min · 3 said yes · invite goes to all 5 · Google Meet"
    QString chosenTimeDetails() const;
    QString footerText() const;

    QLineEdit *subjectField() const { return m_subject; }
    QPlainTextEdit *bodyEditor() const { return m_body; }
    QPlainTextEdit *guidanceEditor() const { return m_guidance; }
    QPushButton *aiButton() const { return m_aiButton; }
    QLabel *deliveryNote() const { return m_deliveryNote; }
    QLabel *detailsLine() const { return m_details; }

    QCoro::Task<> generate();
    QCoro::Task<> send();

protected:
    void refresh() override;

private:
    Facts m_facts;
    std::function<void()> m_onSent;
    ServerClient *m_server;

    bool m_generating = false;
    std::optional<QString> m_error;
    std::optional<QString> m_resultMessage;

    QLabel *m_slotLabel = nullptr;
    QLabel *m_details = nullptr;
    QPlainTextEdit *m_guidance = nullptr;
    QPushButton *m_aiButton = nullptr;
    Spinner *m_aiIndicator = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QLabel *m_deliveryNote = nullptr;
};
