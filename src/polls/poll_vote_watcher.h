#pragma once

#include "backend/poll_records.h"
#include "backend/server_client.h"
#include "platform/desktop_notifications.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

class AuthStore;
class Preferences;

// Notices new votes on the user's open polls without any window open. At the end of every sync
// cycle it lists the polls and fetches each open poll that has votes; a vote whose id is above the
// highest id seen for its poll is new. New votes raise the unread counts (per poll and in total,
// which the status icon shows) and each posts one local notification when notifications are
// allowed. The highest seen id of each poll is kept in the preferences per signed-in account, so a
// vote is announced at most once across launches and one account's memory never speaks for
// another's. The first check of an account that gets the poll list (after launch, and after the
// signed-in account changed) only records what is there: votes that came meanwhile are not news.
//
// GUI thread only. Checks may overlap (two sync cycles at once): each poll's new votes are worked
// out after its detail has arrived, without waiting in between, so a vote is never counted or
// announced twice.
class PollVoteWatcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
public:
    // A JSON object by account (the e-mail address in lower case), each a JSON object from poll id
    // (decimal digits) to the highest seen vote id.
    static inline const QString seenByAccountKey = QStringLiteral("pollLastSeenVoteIdsByAccount");
    // The single memory of earlier versions, kept for whichever account was signed in; the first
    // account whose check gets the poll list takes it over.
    static inline const QString defaultsKey = QStringLiteral("pollLastSeenVoteIds_v1");

    // The one watcher of the process, made on first use over the process's preferences and
    // notifications.
    static PollVoteWatcher &shared();

    // `client`: the options of the watcher's own backend client.
    PollVoteWatcher(ServerClient::Options client, Preferences &preferences, DesktopNotifications &notifications,
                    QObject *parent = nullptr);
    ~PollVoteWatcher() override;

    int unreadCount() const { return m_unreadCount; }
    const QMap<qint64, int> &unreadByPoll() const { return m_unreadByPoll; }
    // The seen ids of the account of the latest check that got the poll list.
    QMap<qint64, qint64> lastSeenVoteIds() const { return m_seen.value(m_primedAccount.value_or(QString())); }
    bool authorized() const { return m_authorized; }

    // Looks for new votes. Never throws; failures are dropped.
    QCoro::Task<> check();
    // The poll's votes are read: its unread entry goes.
    void markRead(qint64 pollId);
    // Whether notifications may be posted.
    void setAuthorized(bool authorized) { m_authorized = authorized; }

    // The notification of one new vote.
    static DesktopNotifications::Notification notificationFor(const PollVoteDTO &vote, const QString &pollTitle);
    // The stored seen ids; nullopt when the text is not such an object.
    static std::optional<QMap<qint64, qint64>> decodeSeenIds(const QJsonObject &object);

signals:
    // Sent on every recount, also when the total stays the same.
    void unreadCountChanged(int unreadCount);
    void unreadByPollChanged();

private:
    // Who is signed in, as the memory's key.
    QString accountKey() const;
    QMap<qint64, qint64> &seenOf(const QString &account);
    QCoro::Task<> checkPoll(PollSummary summary, QString account);
    void persist(const QString &account);
    void recomputeUnreadTotal();
    void notify(const PollVoteDTO &vote, const QString &pollTitle);

    int m_unreadCount = 0;
    QMap<qint64, int> m_unreadByPoll;
    ServerClient *m_server;
    AuthStore &m_auth;
    Preferences &m_preferences;
    DesktopNotifications &m_notifications;
    QHash<QString, QMap<qint64, qint64>> m_seen;
    bool m_authorized = false;
    // The account whose quiet first check has ended; none before the first check that got the list.
    std::optional<QString> m_primedAccount;
};
