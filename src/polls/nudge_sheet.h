#pragma once

#include "backend/poll_message_records.h"
#include "backend/poll_records.h"
#include "polls/compose_sheet.h"
#include "polls/poll_context.h"

#include <QCoroTask>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

class Spinner;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class ServerClient;

// E-mails a reminder to a poll's voters, optionally adding slots the backend's AI suggested. The
// user may have the AI draft the subject and body from a line of guidance, edits them and sends.
class NudgeSheet : public ComposeSheet {
    Q_OBJECT
public:
    struct Suggestion {
        QUuid id;
        QString iso;
        bool include = true;
    };

    // `totalVoters` is the poll's vote count; `onSent` runs once after each successful send.
    NudgeSheet(const PollDetail::PollFields &poll, qint64 totalVoters, std::function<void()> onSent,
               const PollContext &context, QWidget *parent = nullptr);
    ~NudgeSheet() override;

    // The detail loaded the poll again.
    void setPoll(const PollDetail::PollFields &poll, qint64 totalVoters);

    const QList<Suggestion> &suggestions() const { return m_suggestions; }
    int addCount() const;
    // "Send to 5", "Add 2 slots & send to 5" (as read, not as a button title).
    QString sendButtonLabel() const;
    static QString resultText(const NudgeResult &result);

    QList<QCheckBox *> suggestionToggles() const { return m_toggles; }

    QCoro::Task<> generate() override;
    QCoro::Task<> send() override;

protected:
    void refresh() override;

private:
    void rebuildSuggestions();

    PollDetail::PollFields m_poll;
    qint64 m_totalVoters;
    ServerClient *m_server;

    QList<Suggestion> m_suggestions;

    QVBoxLayout *m_suggestionColumn = nullptr;
    QList<QCheckBox *> m_toggles;
    QWidget *m_suggestionHint = nullptr;
};
