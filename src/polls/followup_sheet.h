#pragma once

#include "backend/poll_message_records.h"
#include "backend/poll_records.h"
#include "polls/compose_sheet.h"
#include "polls/poll_context.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class Spinner;
class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ServerClient;

// Shares a Google Doc with every voter and invitee of a poll and e-mails each of them. Failures
// for single recipients come back in a successful reply: they are listed in the result line and
// keep the sheet open.
class FollowupSheet : public ComposeSheet {
    Q_OBJECT
public:
    // The access words, in the order of the picker: "View", "Comment", "Edit".
    static const QStringList &roles();

    FollowupSheet(const PollDetail::PollFields &poll, qint64 recipientCount, std::function<void()> onSent,
                  const PollContext &context, QWidget *parent = nullptr);
    ~FollowupSheet() override;

    void setPoll(const PollDetail::PollFields &poll, qint64 recipientCount);

    QString role() const;
    static QString resultText(const FollowupResult &result);
    QString footerText() const;

    QLineEdit *docUrlField() const { return m_docUrl; }
    QButtonGroup *roleGroup() const { return m_roleGroup; }

    QCoro::Task<> generate() override;
    QCoro::Task<> send() override;

protected:
    void refresh() override;

private:
    PollDetail::PollFields m_poll;
    qint64 m_recipientCount;
    ServerClient *m_server;

    QLineEdit *m_docUrl = nullptr;
    QButtonGroup *m_roleGroup = nullptr;
};
