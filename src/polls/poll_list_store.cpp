#include "polls/poll_list_store.h"

#include "backend/attempt.h"
#include "backend/server_client.h"

#include <algorithm>

PollListStore::PollListStore(const PollContext &context, QObject *parent)
    : QObject(parent), m_server(context.makeClient(this))
{
}

PollListStore::~PollListStore() = default;

void PollListStore::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void PollListStore::setSelectedPollId(std::optional<qint64> id)
{
    if (m_selectedPollId == id)
        return;
    m_selectedPollId = id;
    emit selectionChanged();
}

QString PollListStore::existingLabel() const
{
    return QStringLiteral("Existing (%1)").arg(m_polls.size());
}

QString PollListStore::summaryLine(const PollSummary &poll)
{
    return poll.identityLabel + QStringLiteral(" · ") + poll.status + QStringLiteral(" · ")
           + QString::number(poll.voteCount) + (poll.voteCount == 1 ? QStringLiteral(" vote") : QStringLiteral(" votes"));
}

QCoro::Task<> PollListStore::reload()
{
    // 1. Loading; an earlier error goes.
    m_loadingPolls = true;
    m_pollsError.reset();
    emit pollsChanged();
    // 2. Ask for the list.
    const auto alive = aliveGuard(this);
    auto result = co_await attempt(m_server->listPolls());
    if (!alive)
        co_return;
    // 3.-4. The list as returned, or the error over the previous list.
    if (result)
        m_polls = std::move(*result);
    else
        m_pollsError = result.error().text;
    m_loadingPolls = false;
    emit pollsChanged();
}

void PollListStore::pollDeleted(qint64 pollId)
{
    // Left selected, its page would ask for it again and again, with its actions still live.
    if (m_selectedPollId == pollId)
        setSelectedPollId(std::nullopt);
    reload();
}

QCoro::Task<> PollListStore::showCreated(QString url)
{
    const auto alive = aliveGuard(this);
    co_await reload();
    if (!alive)
        co_return;
    // The create reply names no id: the list does, under the same link (the first such entry).
    const auto found = std::find_if(m_polls.cbegin(), m_polls.cend(),
                                    [&url](const PollSummary &summary) { return summary.url == url; });
    if (found == m_polls.cend())
        co_return;
    setSelectedPollId(found->id);
    // Leaving the half would throw away the next poll the user began.
    if (m_mode == Mode::Create && m_createHalfInUse && m_createHalfInUse())
        co_return;
    setMode(Mode::Existing);
}
