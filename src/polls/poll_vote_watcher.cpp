#include "polls/poll_vote_watcher.h"

#include "backend/attempt.h"
#include "core/preferences.h"

#include <QJsonObject>
#include <QJsonValue>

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
    , m_server(new ServerClient(std::move(client), this))
    , m_preferences(preferences)
    , m_notifications(notifications)
{
    m_lastSeenVoteIds = decodeSeenIds(m_preferences.jsonObject(defaultsKey)).value_or(QMap<qint64, qint64>());
}

PollVoteWatcher::~PollVoteWatcher() = default;

std::optional<QMap<qint64, qint64>> PollVoteWatcher::decodeSeenIds(const QJsonObject &object)
{
    QMap<qint64, qint64> out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        bool ok = false;
        const qint64 pollId = it.key().toLongLong(&ok);
        if (!ok)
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

QCoro::Task<> PollVoteWatcher::check()
{
    const auto alive = aliveGuard(this);
    // Not signed in, offline, a refused or unreadable reply: nothing to look at this time.
    const auto polls = co_await attempt(m_server->listPolls());
    if (!alive)
        co_return;

    if (polls) {
        for (const PollSummary &summary : std::as_const(*polls)) {
            if (summary.status != QLatin1String("open") || summary.voteCount < 1)
                continue;
            co_await checkPoll(summary);
            if (!alive)
                co_return;
        }
    }

    if (m_initialPrime) {
        // Votes that came while the app was not running count as seen, also when the list failed.
        m_initialPrime = false;
        m_unreadByPoll.clear();
        emit unreadByPollChanged();
        recomputeUnreadTotal();
    }
}

QCoro::Task<> PollVoteWatcher::checkPoll(PollSummary summary)
{
    const auto alive = aliveGuard(this);
    // A poll that fails to load waits for the next check; its votes stay new until then.
    const auto detail = co_await attempt(m_server->getPoll(summary.id));
    if (!alive || !detail)
        co_return;

    // Read after the detail has arrived: an overlapping check may have recorded some meanwhile.
    const qint64 lastSeen = m_lastSeenVoteIds.value(summary.id, 0);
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

    m_lastSeenVoteIds.insert(summary.id, highest);
    persist();
    if (m_initialPrime)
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

void PollVoteWatcher::persist()
{
    QJsonObject object;
    for (auto it = m_lastSeenVoteIds.cbegin(); it != m_lastSeenVoteIds.cend(); ++it)
        object.insert(QString::number(it.key()), it.value());
    m_preferences.setJsonObject(defaultsKey, object);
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
