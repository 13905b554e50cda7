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

    static QString resultText(const PollCloseResult &result);
    // "30 min · 3 said yes · invite goes to all 5 · Google Meet"
    QString chosenTimeDetails() const;
    QString footerText() const;

    QLabel *deliveryNote() const { return m_deliveryNote; }
    QLabel *detailsLine() const { return m_details; }

    QCoro::Task<> generate() override;
    QCoro::Task<> send() override;

protected:
    void refresh() override;

private:
    Facts m_facts;
    ServerClient *m_server;

    QLabel *m_slotLabel = nullptr;
    QLabel *m_details = nullptr;
    QLabel *m_deliveryNote = nullptr;
};
