#include "polls/poll_vote_watcher.h"

#include "backend/attempt.h"
#include "backend/auth_store.h"
#include "core/preferences.h"

#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

PollVoteWatcher &PollVoteWatcher::shared()
{
    // Lives as long as the program; the sync cycle may still await a check at exit.
    static PollVoteWatcher *instance =
        new PollVoteWatcher(ServerClient::Options{}, Preferences::shared(), DesktopNotifications::shared());
    return *instance;
}

PollVoteWatcher::PollVoteWatcher(ServerClient::Options client, Preferences &preferences,
                                 DesktopNotifications &notifications, QObject *parent)
    : QObject(parent)
    , m_server(new ServerClient(client, this))
    , m_auth(client.authStore ? *client.authStore : AuthStore::shared())
    , m_preferences(preferences)
    , m_notifications(notifications)
{
}

PollVoteWatcher::~PollVoteWatcher() = default;

std::optional<QMap<qint64, qint64>> PollVoteWatcher::decodeSeenIds(const QJsonObject &object)
{
    QMap<qint64, qint64> out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Digits only: no sign, no blanks.
        const QString key = it.key();
        const bool digits = !key.isEmpty()
            && std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool ok = false;
        const qint64 pollId = key.toLongLong(&ok);
        if (!digits || !ok)
            return std::nullopt;
        const QJsonValue value = it.value();
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
            return std::nullopt;
        out.insert(pollId, qint64(number));
    }
    return out;
}

QString PollVoteWatcher::accountKey() const
{
    return m_auth.email().value_or(QString()).trimmed().toLower();
}

QMap<qint64, qint64> &PollVoteWatcher::seenOf(const QString &account)
{
    auto found = m_seen.find(account);
    if (found != m_seen.end())
        return *found;
    const QJsonObject all = m_preferences.jsonObject(seenByAccountKey);
    if (all.contains(account))
        return *m_seen.insert(account, decodeSeenIds(all.value(account).toObject()).value_or(QMap<qint64, qint64>()));
    if (m_preferences.contains(defaultsKey)) {
        // The one memory of an earlier version belonged to the account signed in then, which is
        // almost always the one checking first now.
        m_seen.insert(account, decodeSeenIds(m_preferences.jsonObject(defaultsKey)).value_or(QMap<qint64, qint64>()));
        persist(account);
        m_preferences.remove(defaultsKey);
        return m_seen[account];
    }
    return *m_seen.insert(account, {});
}

QCoro::Task<> PollVoteWatcher::check()
{
    const QString account = accountKey();
    const auto alive = aliveGuard(this);
    // Not signed in, offline, a refused or unreadable reply: nothing to look at this time, and the
    // quiet first check is still to come.
    const auto polls = co_await attempt(m_server->listPolls());
    if (!alive || !polls)
        co_return;

    seenOf(account);
    for (const PollSummary &summary : std::as_const(*polls)) {
        if (summary.status != QLatin1String("open") || summary.voteCount < 1)
            continue;
        co_await checkPoll(summary, account);
        if (!alive)
            co_return;
    }

    if (m_primedAccount != account) {
        // Votes that came while the app was not watching this account count as seen.
        m_primedAccount = account;
        m_unreadByPoll.clear();
        emit unreadByPollChanged();
        recomputeUnreadTotal();
    }
}

QCoro::Task<> PollVoteWatcher::checkPoll(PollSummary summary, QString account)
{
    const auto alive = aliveGuard(this);
    // A poll that fails to load waits for the next check; its votes stay new until then.
    const auto detail = co_await attempt(m_server->getPoll(summary.id));
    if (!alive || !detail)
        co_return;

    // Read after the detail has arrived: an overlapping check may have recorded some meanwhile.
    QMap<qint64, qint64> &seen = seenOf(account);
    const qint64 lastSeen = seen.value(summary.id, 0);
    QList<PollVoteDTO> fresh;
    qint64 highest = lastSeen;
    for (const PollVoteDTO &vote : std::as_const(detail->votes)) {
        if (vote.id > lastSeen) {
            fresh.append(vote);
            highest = std::max(highest, vote.id);
        }
    }
    if (fresh.isEmpty())
        co_return;

    seen.insert(summary.id, highest);
    persist(account);
    if (m_primedAccount != account)
        co_return;

    m_unreadByPoll[summary.id] += int(fresh.size());
    emit unreadByPollChanged();
    recomputeUnreadTotal();
    for (const PollVoteDTO &vote : std::as_const(fresh))
        notify(vote, summary.title);
}

void PollVoteWatcher::markRead(qint64 pollId)
{
    if (m_unreadByPoll.remove(pollId) == 0)
        return;
    emit unreadByPollChanged();
    recomputeUnreadTotal();
}

void PollVoteWatcher::persist(const QString &account)
{
    QJsonObject object;
    const QMap<qint64, qint64> &seen = m_seen[account];
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        object.insert(QString::number(it.key()), it.value());
    QJsonObject all = m_preferences.jsonObject(seenByAccountKey);
    all.insert(account, object);
    m_preferences.setJsonObject(seenByAccountKey, all);
}

void PollVoteWatcher::recomputeUnreadTotal()
{
    int total = 0;
    for (int count : std::as_const(m_unreadByPoll))
        total += count;
    m_unreadCount = total;
    emit unreadCountChanged(total);
}

DesktopNotifications::Notification PollVoteWatcher::notificationFor(const PollVoteDTO &vote, const QString &pollTitle)
{
    DesktopNotifications::Notification n;
    n.identifier = QStringLiteral("poll-vote-") + QString::number(vote.id);
    n.title = QStringLiteral("New poll vote: ") + pollTitle;
    const qsizetype yes = vote.yesSlots.size();
    if (yes > 0)
        n.body = vote.voterName + QStringLiteral(" said yes to ") + QString::number(yes) + QStringLiteral(" slot")
            + (yes == 1 ? QString() : QStringLiteral("s"));
    else
        n.body = vote.voterName + QStringLiteral(" responded \u2014 no slots available");
    n.playSound = true;
    return n;
}

void PollVoteWatcher::notify(const PollVoteDTO &vote, const QString &pollTitle)
{
    if (!m_authorized)
        return;
    // Posted at once; whether the server took it is not our concern.
    m_notifications.post(notificationFor(vote, pollTitle));
}
