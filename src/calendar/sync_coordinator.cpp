/*
 * Runs the recurring calendar work as coroutines on the event loop. start() queues a source push,
 * a sync loop and a poll loop, and accepted store changes add further cycles through a timer.
 * Cycles go through syncNow(), which awaits the backend steps one after the other and then runs
 * the two calendar-writing steps without a wait. Outcomes land in fields whose setters store the
 * value and then emit. A generation counter ends replaced loops, and store revisions tell a
 * cycle's own writes from other changes.
 */
#include "calendar/sync_coordinator.h"

#include "backend/attempt.h"
#include "backend/auth_store.h"
#include "calendar/auto_delete.h"
#include "calendar/blocker_sync.h"
#include "calendar/booking_import.h"
#include "calendar/calendar_selection_store.h"
#include "calendar/free_busy.h"
#include "calendar/work_calendar_mirror.h"
#include "core/preferences.h"
#include "platform/calendarstore/calendar_store.h"

#include <QCoroSignal>
#include <QHash>
#include <QTimer>

#include <algorithm>

namespace {

// "+2 ~0 −1": created, updated and deleted, the last with a real minus sign.
QString countsText(qint64 created, qint64 updated, qint64 deleted)
{
    return QStringLiteral("+") + QString::number(created) + QStringLiteral(" ~") + QString::number(updated)
        + QStringLiteral(" \u2212") + QString::number(deleted);
}

// Now, and the same wall-clock time `days` calendar days later (now again when that cannot be had).
std::pair<QDateTime, QDateTime> horizonFromNow(int days)
{
    const QDateTime start = QDateTime::currentDateTime();
    // The clock is read once, so both ends belong together. Adding days keeps the wall-clock time:
    // 14 days across a daylight-saving change span 335 or 337 hours, not 336.
    const QDateTime end = start.addDays(days);
    return {start, end.isValid() ? end : start};
}

QList<Calendar> writableCalendars(CalendarStore &store)
{
    QList<Calendar> out;
    for (const Calendar &calendar : store.calendars()) {
        if (calendar.allowsContentModifications)
            out.append(calendar);
    }
    return out;
}

std::chrono::milliseconds steadyNow()
{
    // A steady clock has no meaningful zero, but it does not jump when the system time is set, and
    // the change observer uses only differences.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

SyncCoordinator::SyncCoordinator(CalendarStore &store, CalendarSelectionStore &calendarSelection, QObject *parent)
    : SyncCoordinator(store, calendarSelection, Options{}, parent)
{
}

SyncCoordinator::SyncCoordinator(CalendarStore &store, CalendarSelectionStore &calendarSelection, Options options,
                                 QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_calendarSelection(calendarSelection)
    , m_preferences(options.preferences ? *options.preferences : Preferences::shared())
    , m_timing(options.timing)
    , m_clock(options.clock ? std::move(options.clock) : std::function<std::chrono::milliseconds()>(steadyNow))
    , m_client(nullptr)
    , m_bookings(nullptr)
{
    // Must be read before the next statement moves options.client away; both the client and the
    // booking import depend on this order.
    AuthStore &auth = options.client.authStore ? *options.client.authStore : AuthStore::shared();
    m_client = new ServerClient(std::move(options.client), this);
    m_bookings = new BookingImport(m_store, *m_client, auth, m_preferences, this);
    // The poll properties have no fields here: their getters ask the import, and its signals are
    // passed on as this object's own.
    connect(m_bookings, &BookingImport::lastPollAtChanged, this, &SyncCoordinator::lastPollAtChanged);
    connect(m_bookings, &BookingImport::importedCountChanged, this, &SyncCoordinator::importedCountChanged);
    connect(m_bookings, &BookingImport::lastPollErrorChanged, this, &SyncCoordinator::lastPollErrorChanged);
}

SyncCoordinator::~SyncCoordinator() = default;

const std::optional<QDateTime> &SyncCoordinator::lastPollAt() const
{
    return m_bookings->lastPollAt();
}

int SyncCoordinator::importedCount() const
{
    return m_bookings->importedCount();
}

const std::optional<QString> &SyncCoordinator::lastPollError() const
{
    return m_bookings->lastPollError();
}

// Start and loops.

void SyncCoordinator::start()
{
    // Loops cannot be cancelled from outside: a loop of an earlier start sees the newer generation
    // at its next turn and ends; its sleep is cut short so it does not linger.
    const quint64 generation = ++m_generation;
    // Comes after the increment, so that a loop woken by it already finds its own generation
    // outdated and ends instead of running another turn.
    emit loopsReplaced();

    observeEventKitChanges();

    // The new work begins once start() has returned, as tasks on the event loop.
    QTimer::singleShot(0, this, [this] { pushSources(); });
    QTimer::singleShot(0, this, [this, generation] { syncLoop(generation); });
    QTimer::singleShot(0, this, [this, generation] { pollLoop(generation); });
}

QCoro::Task<> SyncCoordinator::loopSleep(std::chrono::milliseconds interval)
{
    // Ends after the interval or when start() replaces the loops; if the coordinator goes away
    // meanwhile the wait simply never ends.
    co_await qCoro(this, &SyncCoordinator::loopsReplaced, interval);
}

QCoro::Task<> SyncCoordinator::syncLoop(quint64 generation)
{
    // The coroutine can outlive this object while it is suspended. The guard is a local of the
    // coroutine, so it can still be asked after a wait when no member may be touched any more.
    const auto alive = aliveGuard(this);
    while (generation == m_generation) {
        co_await syncNow();
        // The order matters: m_generation is a member and may be read only once the guard has
        // confirmed that the object exists.
        if (!alive || generation != m_generation)
            co_return;
        co_await loopSleep(m_timing.syncInterval);
        // The generation needs no test here, as the loop condition makes it next.
        if (!alive)
            co_return;
    }
}

QCoro::Task<> SyncCoordinator::pollLoop(quint64 generation)
{
    const auto alive = aliveGuard(this);
    while (generation == m_generation) {
        co_await m_bookings->poll();
        if (!alive || generation != m_generation)
            co_return;
        // The pause begins when the poll has ended, so a slow poll delays the next one and the
        // loop never overlaps itself.
        co_await loopSleep(m_timing.pollInterval);
        if (!alive)
            co_return;
    }
}

void SyncCoordinator::observeEventKitChanges()
{
    // A repeated start() would otherwise connect the signal a second time, and each change would
    // be handled twice.
    if (m_observing)
        return;
    m_observing = true;
    // The baseline for the test in syncNow(): changes made before observing began do not count as
    // waiting to be announced.
    m_noticedRevision = m_store.revision();
    connect(&m_store, &CalendarStore::storeChanged, this, &SyncCoordinator::onStoreChanged);
}

void SyncCoordinator::onStoreChanged()
{
    // A cycle's own writes start no cycle: the next one would find nothing to do, unless it makes
    // again what this one removed, and a long cycle would start one after the other for good.
    const quint64 revision = m_store.revision();
    // An empty optional equals no revision, so without a note from syncNow() the change is treated
    // as coming from elsewhere.
    const bool ownWritesOnly = m_ownWritesRevision == revision;
    m_noticedRevision = revision;
    // The note serves for one announcement only; a later one must not be dropped because of it.
    m_ownWritesRevision.reset();
    if (ownWritesOnly)
        return;

    // A burst of changes (the booking import's writes included) runs one cycle: the first change
    // is accepted and every change in the window after it is dropped without moving the stamp.
    const std::chrono::milliseconds now = m_clock();
    // With the default timing, changes at 0 s, 1 s and 3 s start cycles at 1.5 s and 4.5 s: the
    // one at 1 s is dropped, while the one at 3 s is no longer inside the window.
    if (m_lastChangeNotify && now - *m_lastChangeNotify < m_timing.changeWindow)
        return;
    m_lastChangeNotify = now;
    // The returned task is dropped, which does not cancel it: a QCoro task starts at the call and
    // runs on by itself.
    QTimer::singleShot(m_timing.changeDelay, this, [this] { syncNow(); });
}

// The cycle.

bool SyncCoordinator::hasCalendarAccess() const
{
    // Any status other than full access counts as no access.
    return m_store.authorizationStatus() == CalendarStore::AuthorizationStatus::FullAccess;
}

QCoro::Task<> SyncCoordinator::syncNow()
{
    const auto alive = aliveGuard(this);
    // Every caller (the loop, the change observer, the buttons) comes through here, so the
    // guard holds for all of them.
    if (hasCalendarAccess()) {
        // Comes first, so that the steps below read the refreshed sources.
        m_store.refreshSourcesIfNecessary();
        co_await pushSources();
        if (!alive)
            co_return;
        co_await pushSync();
        if (!alive)
            co_return;
        co_await reconcileBlockers();
        if (!alive)
            co_return;
        // Taken after the last backend wait, so changes that arrived during the waits are not
        // mistaken for the cycle's own. Say the revision is 41, also the last one noticed, and the
        // writes raise it to 43: 43 is noted and its announcement dropped. Had only 40 been
        // noticed, a foreign change would still be pending, so nothing is noted and the
        // announcement counts.
        const quint64 revision = m_store.revision();
        const quint64 outside = m_store.outsideRevision();
        purgeAutoDelete();
        reconcileWorkMirror();
        // The change these writes bring is the cycle's own only when nothing else is waiting to
        // be announced with it.
        if (m_store.revision() != revision)
            m_ownWritesRevision = revision == m_noticedRevision && m_store.outsideRevision() == outside
                ? std::optional<quint64>(m_store.revision())
                : std::nullopt;
    } else {
        setLastSyncError(noAccessText);
    }
    // Runs with or without calendar access; an unset hook is skipped.
    if (m_voteCheck) {
        // The check keeps its own failures; none may end the cycle's caller.
        const Result<void> checked = co_await attempt(m_voteCheck());
        Q_UNUSED(checked);
    }
}

void SyncCoordinator::catchUp()
{
    // Only errors flagged as unauthorized are cleared early. Others, such as a network failure,
    // stay until a later cycle replaces them.
    if (m_lastSyncErrorUnauthorized)
        setLastSyncError(std::nullopt);
    if (m_blockerErrorUnauthorized)
        setBlockerError(std::nullopt);
    m_bookings->dropUnauthorizedError();
    // Both calls run to their first wait and then return, so neither holds up the other.
    syncNow();
    m_bookings->poll();
}

QCoro::Task<> SyncCoordinator::pushSources()
{
    // Also reached from start(): without access the store lists no calendars, and an empty list
    // would tell the backend the user has no calendar accounts.
    if (!hasCalendarAccess())
        co_return;
    const auto alive = aliveGuard(this);
    QList<SourceDTO> sources;
    QSet<QString> seen;
    for (const Calendar &calendar : m_store.calendars()) {
        if (!calendar.source)
            continue;
        const CalendarSource &source = *calendar.source;
        // Several calendars can share an account; the first one met adds it and the rest are
        // skipped, so each identifier is sent once.
        if (seen.contains(source.sourceIdentifier))
            continue;
        seen.insert(source.sourceIdentifier);
        sources.append(SourceDTO{source.sourceIdentifier, source.title, CalendarSource::typeWord(source.sourceType)});
    }
    // Counted before the list is moved into the request; the number is published only if the push
    // succeeds.
    const int count = int(sources.size());

    const Result<void> pushed = co_await attempt(m_client->postSources(std::move(sources)));
    if (!alive)
        co_return;
    if (!pushed) {
        setLastSyncError(QStringLiteral("sources push: ") + defaultText(pushed.error().exception));
        // Must follow the setter, which resets the flag to false. catchUp() relies on it to find
        // refusals that a new session settles.
        m_lastSyncErrorUnauthorized = isUnauthorized(pushed.error().exception);
    } else {
        setSourcesPushed(count);
    }
}

QCoro::Task<> SyncCoordinator::pushSync()
{
    const auto alive = aliveGuard(this);
    const auto [start, end] = horizonFromNow(horizonDays);
    QList<FreeBusy::Window> windows =
        FreeBusy::computeFreeWindows(m_store, m_calendarSelection.enabledCalendars(), start, end);
    // Taken now because the windows are moved away in the next statement.
    const int count = int(windows.size());

    const Result<void> pushed = co_await attempt(m_client->postSync(std::move(windows)));
    if (!alive)
        co_return;
    if (!pushed) {
        // The time and window count of the last successful push stay as they are next to the new
        // error.
        setLastSyncError(defaultText(pushed.error().exception));
        m_lastSyncErrorUnauthorized = isUnauthorized(pushed.error().exception);
        co_return;
    }
    setLastSyncAt(QDateTime::currentDateTimeUtc());
    setLastSyncWindowCount(count);
    setLastSyncError(std::nullopt);
}

QCoro::Task<> SyncCoordinator::reconcileBlockers()
{
    const auto alive = aliveGuard(this);
    // Read once before the waits, so the request and the summary agree even if the user flips the
    // switch meanwhile. Switching it off does not skip the step: the backend is still called, with
    // the switch handed to desiredBlockers().
    const bool enabled = m_preferences.boolValue(blockersEnabledKey);

    const Result<QList<IdentityDTO>> identities = co_await attempt(m_client->fetchIdentities());
    if (!alive)
        co_return;
    if (!identities) {
        setBlockerError(QStringLiteral("blocker sync: ") + defaultText(identities.error().exception));
        m_blockerErrorUnauthorized = isUnauthorized(identities.error().exception);
        // Without the identities no blockers are sent at all, so a failed fetch is never passed
        // off as an empty wish list.
        co_return;
    }

    QSet<QString> enabledIds;
    // Collected after the wait, so a calendar ticked or unticked during the fetch is already taken
    // into account.
    for (const Calendar &calendar : m_calendarSelection.enabledCalendars())
        enabledIds.insert(calendar.calendarIdentifier);
    QList<DesiredBlocker> blockers = BlockerSync::desiredBlockers(m_store, *identities, enabledIds, horizonDays, enabled);
    const Result<BlockersResult> synced = co_await attempt(m_client->syncBlockers(std::move(blockers)));
    if (!alive)
        co_return;
    if (!synced) {
        setBlockerError(QStringLiteral("blocker sync: ") + defaultText(synced.error().exception));
        m_blockerErrorUnauthorized = isUnauthorized(synced.error().exception);
        co_return;
    }
    const BlockersResult &result = *synced;
    // With no changes, the summary reads "up to date" if the switch is on and vanishes if it is
    // off. Changes are reported either way, so deletions after switching off still show.
    if (result.created <= 0 && result.updated <= 0 && result.deleted <= 0)
        setBlockerSummary(enabled ? std::optional<QString>(QStringLiteral("blockers: up to date")) : std::nullopt);
    else
        setBlockerSummary(QStringLiteral("blockers: ") + countsText(result.created, result.updated, result.deleted));
    setBlockerError(std::nullopt);
}

void SyncCoordinator::purgeAutoDelete()
{
    const auto [start, end] = horizonFromNow(horizonDays);
    const QList<Calendar> writable = writableCalendars(m_store);
    // No writable calendar means nothing to delete, and texts from an earlier pass must not
    // linger.
    if (writable.isEmpty()) {
        setAutoDeleteSummary(std::nullopt);
        setAutoDeleteError(std::nullopt);
        return;
    }

    const QList<CalendarEvent> events = m_store.events(start, end, writable);
    int removed = 0;
    int failed = 0;
    for (const auto &[event, span] : AutoDelete::removals(m_store, events)) {
        // A failed removal is counted and the pass goes on, so one stubborn event does not keep
        // the others.
        if (m_store.remove(*event, span))
            ++removed;
        else
            ++failed;
    }
    // One commit covers the whole pass; it is left out when there was nothing to remove.
    if (removed > 0 || failed > 0)
        (void)m_store.commit();

    // The two texts are set independently: three removals and one failure give both "3 … events"
    // in the summary and a count of 1 in the error.
    if (removed == 0)
        setAutoDeleteSummary(std::nullopt);
    else
        setAutoDeleteSummary(QStringLiteral("auto-deleted ") + QString::number(removed)
                             + QStringLiteral(" \u201CDNS -\u201D event") + (removed == 1 ? QString() : QStringLiteral("s")));
    if (failed == 0)
        setAutoDeleteError(std::nullopt);
    else
        setAutoDeleteError(QString::number(failed) + QStringLiteral(" DNS - deletion(s) failed"));
}

void SyncCoordinator::reconcileWorkMirror()
{
    // Returns before any calendar is touched, so switching the mirror off leaves copies already
    // made where they are.
    if (!m_preferences.boolValue(workMirrorEnabledKey)) {
        setWorkMirrorSummary(std::nullopt);
        setWorkMirrorError(std::nullopt);
        return;
    }
    const std::optional<Calendar> work = m_calendarSelection.workCalendar();
    // Covers both no choice and a chosen calendar that no longer exists, since workCalendar()
    // returns nothing for either.
    if (!work) {
        setWorkMirrorError(QStringLiteral("no Work Calendar selected"));
        setWorkMirrorSummary(std::nullopt);
        return;
    }
    // Checked on every run, because a calendar that was writable when chosen can become read-only
    // later.
    if (!work->allowsContentModifications) {
        setWorkMirrorError(QStringLiteral("Work Calendar is read-only"));
        setWorkMirrorSummary(std::nullopt);
        return;
    }

    const Result<WorkCalendarMirror::Reconciled> result =
        WorkCalendarMirror::reconcile(m_store, m_calendarSelection.enabledCalendars(), *work, horizonDays);
    if (!result) {
        // Only the error changes here; the summary of the previous run stays.
        setWorkMirrorError(QStringLiteral("work mirror: ") + result.error().text);
        return;
    }
    if (result->created <= 0 && result->updated <= 0 && result->deleted <= 0)
        setWorkMirrorSummary(QStringLiteral("work mirror: up to date"));
    else
        setWorkMirrorSummary(QStringLiteral("work mirror: ") + countsText(result->created, result->updated, result->deleted));
    setWorkMirrorError(std::nullopt);
}

// Published properties: every assignment is announced, also when the value stays the same.

void SyncCoordinator::setLastSyncAt(const QDateTime &value)
{
    m_lastSyncAt = value;
    emit lastSyncAtChanged();
}

void SyncCoordinator::setLastSyncWindowCount(int value)
{
    m_lastSyncWindowCount = value;
    emit lastSyncWindowCountChanged();
}

void SyncCoordinator::setLastSyncError(const std::optional<QString> &value)
{
    // Reset on every assignment, so the flag cannot outlast the error it belongs to. A caller
    // reporting a refusal sets it again afterwards, which means that receivers of the signal still
    // run with it false.
    m_lastSyncErrorUnauthorized = false;
    m_lastSyncError = value;
    emit lastSyncErrorChanged();
}

void SyncCoordinator::setSourcesPushed(int value)
{
    m_sourcesPushed = value;
    emit sourcesPushedChanged();
}

void SyncCoordinator::setBlockerSummary(const std::optional<QString> &value)
{
    m_blockerSummary = value;
    emit blockerSummaryChanged();
}

void SyncCoordinator::setBlockerError(const std::optional<QString> &value)
{
    // Same rule as in setLastSyncError(): the flag is raised only after this call.
    m_blockerErrorUnauthorized = false;
    m_blockerError = value;
    emit blockerErrorChanged();
}

void SyncCoordinator::setWorkMirrorSummary(const std::optional<QString> &value)
{
    m_workMirrorSummary = value;
    emit workMirrorSummaryChanged();
}

void SyncCoordinator::setWorkMirrorError(const std::optional<QString> &value)
{
    // Carries no unauthorized flag, so catchUp() does not clear it early; it stays until the
    // mirror step runs again.
    m_workMirrorError = value;
    emit workMirrorErrorChanged();
}

void SyncCoordinator::setAutoDeleteSummary(const std::optional<QString> &value)
{
    m_autoDeleteSummary = value;
    emit autoDeleteSummaryChanged();
}

void SyncCoordinator::setAutoDeleteError(const std::optional<QString> &value)
{
    m_autoDeleteError = value;
    emit autoDeleteErrorChanged();
}
