/*
 * Holds the state of one poll and runs its backend requests as coroutines, emitting `changed` so
 * that a view can redraw from the accessors. A change request sets its busy flag, takes an alive
 * guard, awaits the server through `attempt`, and then touches members only if the guard still
 * holds. A saved edit or added slots lead to a reload, which replaces the whole detail, and to
 * `tellList`, which works even when the store is gone. While the detail is on screen, a
 * single-shot timer and a generation counter keep one chain going: load, wait, load again.
 */
#include "polls/poll_detail_store.h"

#include "backend/attempt.h"
#include "backend/server_client.h"
#include "polls/poll_list_store.h"
#include "polls/poll_tally.h"
#include "polls/poll_vote_watcher.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

constexpr std::chrono::milliseconds copyConfirmationDuration{2000};

} // namespace

PollDetailStore::PollDetailStore(qint64 pollId, const PollContext &context, QObject *parent)
    : QObject(parent),
      m_pollId(pollId),
      m_context(context),
      m_server(context.makeClient(this)),
      m_watcher(context.voteWatcher ? context.voteWatcher : &PollVoteWatcher::shared())
{
    // The loop waits its interval after each load ends, not between the starts of two loads.
    m_reloadTimer.setSingleShot(true);
    // Qt's default coarse timer may be off by up to 5 percent of the interval.
    m_reloadTimer.setTimerType(Qt::PreciseTimer);
    m_reloadTimer.setInterval(context.detailReloadInterval);
    // The sheet's grid edits the selection directly, so its signal is passed on as the store's
    // own.
    connect(&m_newSlots, &SlotSelection::changed, this, &PollDetailStore::changed);
    connect(&m_reloadTimer, &QTimer::timeout, this, [this] {
        const quint64 generation = m_loopGeneration;
        const auto alive = aliveGuard(this);
        // The lambda captures nothing: a coroutine's parameters live in its frame, while captures
        // would vanish with the temporary lambda at the first suspension.
        [](PollDetailStore *store, QPointer<PollDetailStore> guard, quint64 generation) -> QCoro::Task<> {
            co_await store->reload(true);
            if (guard && guard->m_onScreen && guard->m_loopGeneration == generation)
                guard->m_reloadTimer.start();
        }(this, alive, generation);
    });
}

PollDetailStore::~PollDetailStore() = default;

void PollDetailStore::setOnScreen(bool onScreen)
{
    // A repeated call would otherwise start a second load and cut off the loop already running.
    if (m_onScreen == onScreen)
        return;
    m_onScreen = onScreen;
    // The flag alone cannot tell two appearances apart. Shown, hidden and shown again during one
    // slow load gives generations 1, 2 and 3: the first load ends with 1 against 3 and arms no
    // timer, so just the newest loop goes on.
    ++m_loopGeneration;
    m_reloadTimer.stop();
    if (onScreen)
        loadLoop();
}

void PollDetailStore::loadLoop()
{
    const quint64 generation = m_loopGeneration;
    [](QPointer<PollDetailStore> store, quint64 generation) -> QCoro::Task<> {
        co_await store->reload(false);
        if (store && store->m_onScreen && store->m_loopGeneration == generation)
            store->m_reloadTimer.start();
    }(aliveGuard(this), generation);
}

QCoro::Task<> PollDetailStore::reload(bool quiet)
{
    // 1. Show the indicator unless this is the loop's quiet load.
    if (!quiet && !m_loading) {
        // The flag starts out true, so the very first load finds the indicator on and skips this
        // announcement.
        m_loading = true;
        emit changed();
    }
    // 2. Ask for the poll.
    const auto alive = aliveGuard(this);
    auto result = co_await attempt(m_server->getPoll(m_pollId));
    // The store may have been deleted during the request, and its members with it.
    if (!alive)
        co_return;
    // 4. A failure keeps what is shown and reports itself.
    if (!result) {
        m_actionError = result.error().text;
        // A quiet load did not set the flag, and a loud one running beside it may still need it.
        if (!quiet)
            m_loading = false;
        emit changed();
        co_return;
    }
    // 3. Show the poll; pick the leading slot once; its votes are now read.
    m_detail = std::move(*result);
    ++m_detailVersion;
    // A pick that exists survives every reload, so the periodic load cannot undo the user's
    // choice.
    if (PollTally::isOpen(m_detail->poll) && !m_winningPick)
        m_winningPick = PollTally::defaultPick(m_detail->tally);
    m_watcher->markRead(m_pollId);
    if (!quiet) {
        m_actionError.reset();
        m_loading = false;
    }
    emit changed();
}

void PollDetailStore::pick(const QString &slot)
{
    if (!m_detail || !PollTally::isOpen(m_detail->poll) || m_winningPick == slot)
        return;
    m_winningPick = slot;
    emit changed();
}

void PollDetailStore::startEditing()
{
    if (!m_detail)
        return;
    const PollDetail::PollFields &poll = m_detail->poll;
    m_draft = Draft{};
    m_draft.title = poll.title;
    m_draft.description = poll.description.value_or(QString());
    m_draft.durationMin = poll.durationMin;
    m_draft.useMeet = poll.useMeet;
    // An absent list means anyone may vote, while a list that is present but empty means a
    // restricted poll with nobody on it yet.
    m_draft.openToAnyone = !poll.invitees.has_value();
    m_draft.invitees = poll.invitees.value_or(QList<PollInviteeDTO>());
    m_editing = true;
    emit changed();
}

void PollDetailStore::cancelEditing()
{
    // A save in progress decides by itself whether the form closes or stays open.
    if (m_savingEdit)
        return;
    m_editing = false;
    emit changed();
}

bool PollDetailStore::canAddDraftInvitee() const
{
    return !m_draft.inviteeName.isEmpty() && m_draft.inviteeEmail.contains(QLatin1Char('@'));
}

void PollDetailStore::addDraftInvitee()
{
    const QString email = m_draft.inviteeEmail.toLower();
    const bool listed = std::any_of(m_draft.invitees.cbegin(), m_draft.invitees.cend(),
                                    [&email](const PollInviteeDTO &invitee) { return invitee.email == email; });
    if (!listed)
        m_draft.invitees.append(PollInviteeDTO{m_draft.inviteeName, email});
    m_draft.inviteeName.clear();
    m_draft.inviteeEmail.clear();
    emit changed();
}

void PollDetailStore::removeDraftInvitee(const QString &email)
{
    m_draft.invitees.removeIf([&email](const PollInviteeDTO &invitee) { return invitee.email == email; });
    emit changed();
}

QCoro::Task<> PollDetailStore::saveEdit()
{
    if (!m_detail)
        co_return;
    // 1.-2. The drafts as typed; the invitee list goes along even when the form hid it.
    m_savingEdit = true;
    emit changed();
    PollPatch patch;
    patch.title = m_draft.title;
    patch.description = m_draft.description;
    patch.durationMin = m_draft.durationMin;
    patch.useMeet = m_draft.useMeet;
    patch.openToAnyone = m_draft.openToAnyone;
    patch.invitees = m_draft.invitees;
    // 3. Save.
    const QPointer<PollListStore> list = m_context.pollList;
    // The list pointer and the guard are both taken before the await, because `m_context` cannot
    // be read once the store is gone.
    const auto alive = aliveGuard(this);
    auto result = co_await attempt(m_server->patchPoll(m_detail->poll.id, std::move(patch)));
    if (!alive) {
        if (result)
            tellList(alive, list);
        co_return;
    }
    // 5. A failure keeps the form open for another try.
    if (!result) {
        m_actionError = result.error().text;
        m_savingEdit = false;
        emit changed();
        co_return;
    }
    // 4. Close the form, show the saved poll, tell the list.
    m_editing = false;
    emit changed();
    // `m_savingEdit` stays set during this load, so `canSaveEdit` remains false until the reload
    // has ended.
    co_await reload(false);
    tellList(alive, list);
    if (!alive)
        co_return;
    m_savingEdit = false;
    emit changed();
}

QString PollDetailStore::invitesSentText(qint64 sent)
{
    // Just 1 takes the singular: 1 gives "1 recipient.", 0 gives "0 recipients."
    return QStringLiteral("Sent invite email to %1 recipient%2.").arg(sent).arg(sent == 1 ? "" : "s");
}

QCoro::Task<> PollDetailStore::sendInvites()
{
    if (!m_detail)
        co_return;
    m_sendingInvites = true;
    m_sendInvitesMessage.reset();
    m_actionError.reset();
    emit changed();
    const auto alive = aliveGuard(this);
    auto result = co_await attempt(m_server->sendPollInvites(m_detail->poll.id));
    if (!alive)
        co_return;
    // Success and failure share this one line; `actionError` stays clear of both.
    m_sendInvitesMessage = result ? invitesSentText(*result) : QStringLiteral("Send failed: ") + result.error().text;
    m_sendingInvites = false;
    emit changed();
}

void PollDetailStore::copyLink(const QString &url)
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(url);
    m_copyConfirmation = QStringLiteral("Link copied");
    emit changed();
    // Every copy clears the note 2 s later, whatever it shows then.
    QTimer::singleShot(copyConfirmationDuration, Qt::PreciseTimer, this, [this] {
        // With copies at 0 s and 1.5 s, the note goes at 2 s and the second timer finds it empty
        // at 3.5 s.
        m_copyConfirmation.reset();
        emit changed();
    });
}

void PollDetailStore::beginAddingSlots()
{
    m_newSlots.clear();
}

void PollDetailStore::setNewSlots(const QSet<QDateTime> &starts)
{
    m_newSlots.setStarts(starts);
}

PollPatch PollDetailStore::patchOf(const PollDetail::PollFields &poll)
{
    PollPatch patch;
    patch.title = poll.title;
    patch.description = poll.description.value_or(QString());
    patch.durationMin = poll.durationMin;
    patch.useMeet = poll.useMeet;
    patch.openToAnyone = !poll.invitees.has_value();
    patch.invitees = poll.invitees.value_or(QList<PollInviteeDTO>());
    return patch;
}

QCoro::Task<> PollDetailStore::saveNewSlots()
{
    // 1. Nothing picked, nothing to do.
    if (!m_detail || m_newSlots.isEmpty())
        co_return;
    // 2.-3. The poll as loaded, plus the new starts.
    m_addingSlots = true;
    m_actionError.reset();
    emit changed();
    const qint64 id = m_detail->poll.id;
    PollPatch patch = patchOf(m_detail->poll);
    // The set's own order, not sorted.
    QList<QDateTime> starts(m_newSlots.starts().cbegin(), m_newSlots.starts().cend());
    // 4. Save.
    const QPointer<PollListStore> list = m_context.pollList;
    const auto alive = aliveGuard(this);
    auto result = co_await attempt(m_server->addPollSlots(id, std::move(starts), std::move(patch)));
    if (!alive) {
        if (result)
            tellList(alive, list);
        co_return;
    }
    // 6. A failure leaves the sheet open with its picks.
    if (!result) {
        m_actionError = result.error().text;
        m_addingSlots = false;
        emit changed();
        co_return;
    }
    // 5. Close the sheet, show the poll with its new slots, tell the list.
    emit addSlotsSaved();
    co_await reload(false);
    tellList(alive, list);
    if (!alive)
        co_return;
    m_addingSlots = false;
    emit changed();
}

QCoro::Task<> PollDetailStore::deletePoll()
{
    m_closing = true;
    m_actionError.reset();
    emit changed();
    const qint64 id = m_pollId;
    const QPointer<PollListStore> list = m_context.pollList;
    const auto alive = aliveGuard(this);
    auto result = co_await attempt(m_server->deletePoll(id));
    if (result) {
        // The list lets go of the deleted poll, and this page with it.
        if (list)
            list->pollDeleted(id);
        if (alive)
            emit pollChanged();
    }
    // Tested again here, since telling the list or emitting the signal may have ended the store.
    if (!alive)
        co_return;
    if (!result)
        m_actionError = result.error().text;
    m_closing = false;
    emit changed();
}

QCoro::Task<> PollDetailStore::reloadAfterSend()
{
    const QPointer<PollListStore> list = m_context.pollList;
    const auto alive = aliveGuard(this);
    co_await reload(false);
    tellList(alive, list);
}

void PollDetailStore::reloadAndTellList()
{
    // The returned task can be dropped: a QCoro task starts at once and runs on without anyone
    // awaiting it.
    reload(false);
    tellList(this, m_context.pollList);
}

void PollDetailStore::tellList(const QPointer<PollDetailStore> &store, const QPointer<PollListStore> &list)
{
    // Either pointer may be null by now. The list comes first, so it is already loading when
    // `pollChanged` goes out.
    if (list)
        list->reload();
    if (store)
        emit store->pollChanged();
}
