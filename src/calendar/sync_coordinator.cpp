#include "calendar/sync_coordinator.h"

#include "backend/server_error.h"
#include "calendar/blocker_sync.h"
#include "calendar/calendar_selection_store.h"
#include "calendar/free_busy.h"
#include "calendar/work_calendar_mirror.h"
#include "core/iso_date.h"
#include "core/preferences.h"
#include "platform/calendarstore/calendar_store.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

// The lower bound of the very first booking fetch: nothing is older.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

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
    , m_client(new ServerClient(std::move(options.client), this))
    , m_sinceCursor(distantPast())
{
    loadBookingMemory();
}

SyncCoordinator::~SyncCoordinator() = default;

// Start and loops.

void SyncCoordinator::start()
{
    // Loops cannot be cancelled from outside: a loop of an earlier start sees the newer generation
    // at its next turn and ends; its sleep is cut short so it does not linger.
    const quint64 generation = ++m_generation;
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
    QPointer<SyncCoordinator> self(this);
    while (generation == m_generation) {
        co_await syncNow();
        if (!self || generation != m_generation)
            co_return;
        co_await loopSleep(m_timing.syncInterval);
        if (!self)
            co_return;
    }
}

QCoro::Task<> SyncCoordinator::pollLoop(quint64 generation)
{
    QPointer<SyncCoordinator> self(this);
    while (generation == m_generation) {
        co_await pollBookings();
        if (!self || generation != m_generation)
            co_return;
        co_await loopSleep(m_timing.pollInterval);
        if (!self)
            co_return;
    }
}

void SyncCoordinator::observeEventKitChanges()
{
    if (m_observing)
        return;
    m_observing = true;
    connect(&m_store, &CalendarStore::storeChanged, this, &SyncCoordinator::onStoreChanged);
}

void SyncCoordinator::onStoreChanged()
{
    // A burst of changes (our own writes included) runs one cycle: the first change is accepted
    // and every change in the window after it is dropped without moving the stamp.
    const std::chrono::milliseconds now = m_clock();
    if (m_lastChangeNotify && now - *m_lastChangeNotify < m_timing.changeWindow)
        return;
    m_lastChangeNotify = now;
    QTimer::singleShot(m_timing.changeDelay, this, [this] { syncNow(); });
}

// The cycle.

QCoro::Task<> SyncCoordinator::syncNow()
{
    QPointer<SyncCoordinator> self(this);
    m_store.refreshSourcesIfNecessary();
    co_await pushSources();
    if (!self)
        co_return;
    co_await pushSync();
    if (!self)
        co_return;
    co_await reconcileBlockers();
    if (!self)
        co_return;
    purgeAutoDelete();
    reconcileWorkMirror();
    if (m_voteCheck) {
        try {
            co_await m_voteCheck();
        } catch (...) {
            // The check keeps its own failures; none may end the cycle's caller.
        }
    }
}

QCoro::Task<> SyncCoordinator::pushSources()
{
    QPointer<SyncCoordinator> self(this);
    QList<SourceDTO> sources;
    QSet<QString> seen;
    for (const Calendar &calendar : m_store.calendars()) {
        if (!calendar.source)
            continue;
        const CalendarSource &source = *calendar.source;
        if (seen.contains(source.sourceIdentifier))
            continue;
        seen.insert(source.sourceIdentifier);
        sources.append(SourceDTO{source.sourceIdentifier, source.title, CalendarSource::typeWord(source.sourceType)});
    }
    const int count = int(sources.size());

    std::exception_ptr failure;
    try {
        co_await m_client->postSources(std::move(sources));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setLastSyncError(QStringLiteral("sources push: ") + defaultText(failure));
    else
        setSourcesPushed(count);
}

QCoro::Task<> SyncCoordinator::pushSync()
{
    QPointer<SyncCoordinator> self(this);
    const auto [start, end] = horizonFromNow(horizonDays);
    QList<FreeBusy::Window> windows =
        FreeBusy::computeFreeWindows(m_store, m_calendarSelection.enabledCalendars(), start, end);
    const int count = int(windows.size());

    std::exception_ptr failure;
    try {
        co_await m_client->postSync(std::move(windows));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setLastSyncError(defaultText(failure));
        co_return;
    }
    setLastSyncAt(QDateTime::currentDateTimeUtc());
    setLastSyncWindowCount(count);
    setLastSyncError(std::nullopt);
}

QCoro::Task<> SyncCoordinator::reconcileBlockers()
{
    QPointer<SyncCoordinator> self(this);
    const bool enabled = m_preferences.boolValue(blockersEnabledKey);

    std::exception_ptr failure;
    QList<IdentityDTO> identities;
    try {
        identities = co_await m_client->fetchIdentities();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    BlockersResult result;
    if (!failure) {
        QSet<QString> enabledIds;
        for (const Calendar &calendar : m_calendarSelection.enabledCalendars())
            enabledIds.insert(calendar.calendarIdentifier);
        QList<DesiredBlocker> blockers =
            BlockerSync::desiredBlockers(m_store, identities, enabledIds, horizonDays, enabled);
        try {
            result = co_await m_client->syncBlockers(std::move(blockers));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }

    if (failure) {
        setBlockerError(QStringLiteral("blocker sync: ") + defaultText(failure));
        co_return;
    }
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
    if (writable.isEmpty()) {
        setAutoDeleteSummary(std::nullopt);
        setAutoDeleteError(std::nullopt);
        return;
    }

    int removed = 0;
    int failed = 0;
    for (const CalendarEvent &event : m_store.events(start, end, writable)) {
        if (!event.title() || !event.title()->contains(QLatin1String("DNS -"), Qt::CaseInsensitive))
            continue;
        if (m_store.remove(event, CalendarSpan::FutureEvents))
            ++removed;
        else
            ++failed;
    }
    if (removed > 0 || failed > 0)
        (void)m_store.commit();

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
    if (!m_preferences.boolValue(workMirrorEnabledKey)) {
        setWorkMirrorSummary(std::nullopt);
        setWorkMirrorError(std::nullopt);
        return;
    }
    const std::optional<Calendar> work = m_calendarSelection.workCalendar();
    if (!work) {
        setWorkMirrorError(QStringLiteral("no Work Calendar selected"));
        setWorkMirrorSummary(std::nullopt);
        return;
    }
    if (!work->allowsContentModifications) {
        setWorkMirrorError(QStringLiteral("Work Calendar is read-only"));
        setWorkMirrorSummary(std::nullopt);
        return;
    }

    const Result<WorkCalendarMirror::Reconciled> result =
        WorkCalendarMirror::reconcile(m_store, m_calendarSelection.enabledCalendars(), *work, horizonDays);
    if (!result) {
        setWorkMirrorError(QStringLiteral("work mirror: ") + result.error().text);
        return;
    }
    if (result->created <= 0 && result->updated <= 0 && result->deleted <= 0)
        setWorkMirrorSummary(QStringLiteral("work mirror: up to date"));
    else
        setWorkMirrorSummary(QStringLiteral("work mirror: ") + countsText(result->created, result->updated, result->deleted));
    setWorkMirrorError(std::nullopt);
}

// Booking import.

void SyncCoordinator::loadBookingMemory()
{
    if (const std::optional<QString> cursor = m_preferences.string(bookingCursorKey)) {
        if (const std::optional<QDateTime> parsed = IsoDate::parse(*cursor, IsoDate::Fraction::Required))
            m_sinceCursor = *parsed;
    }
    for (const QString &text : m_preferences.stringList(bookingSeenIdsKey)) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        if (ok)
            m_seenBookingIds.insert(id);
    }
}

void SyncCoordinator::saveBookingMemory()
{
    QList<qint64> ids(m_seenBookingIds.cbegin(), m_seenBookingIds.cend());
    std::sort(ids.begin(), ids.end());
    QStringList texts;
    texts.reserve(ids.size());
    for (qint64 id : std::as_const(ids))
        texts.append(QString::number(id));
    m_preferences.setStringList(bookingSeenIdsKey, texts);
    m_preferences.setString(bookingCursorKey, IsoDate::withMilliseconds(m_sinceCursor));
    // The events are already committed; the memory of them must not wait for a later flush.
    m_preferences.sync();
}

QCoro::Task<> SyncCoordinator::pollBookings()
{
    QPointer<SyncCoordinator> self(this);
    std::exception_ptr failure;
    QList<BookingDTO> bookings;
    try {
        bookings = co_await m_client->fetchBookings(m_sinceCursor);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setLastPollError(defaultText(failure));
        co_return;
    }
    setLastPollAt(QDateTime::currentDateTimeUtc());
    setLastPollError(std::nullopt);

    std::stable_sort(bookings.begin(), bookings.end(),
                     [](const BookingDTO &a, const BookingDTO &b) { return a.id < b.id; });

    // Nothing below waits, so an overlapping poll cannot take in what this one takes in.
    bool tookIn = false;
    for (const BookingDTO &booking : std::as_const(bookings)) {
        if (m_seenBookingIds.contains(booking.id))
            continue;
        if (booking.status != QLatin1String("confirmed"))
            continue;
        const std::optional<QDateTime> start =
            IsoDate::parse(booking.startTs, IsoDate::Fraction::Required, IsoDate::Zone::UtcOrOffset);
        if (!start)
            continue;
        const std::optional<QDateTime> end =
            IsoDate::parse(booking.endTs, IsoDate::Fraction::Required, IsoDate::Zone::UtcOrOffset);
        if (!end)
            continue;

        // Present: the backend already placed the booking in a calendar.
        if (!booking.calendarEventId)
            writeBookingToCalendar(booking, *start, *end);
        m_seenBookingIds.insert(booking.id);
        tookIn = true;
        setImportedCount(m_importedCount + 1);
        const std::optional<QDateTime> created =
            IsoDate::parse(booking.createdAt, IsoDate::Fraction::Required, IsoDate::Zone::UtcOrOffset);
        if (created && *created > m_sinceCursor)
            m_sinceCursor = *created;
    }
    if (tookIn)
        saveBookingMemory();
}

void SyncCoordinator::writeBookingToCalendar(const BookingDTO &booking, const QDateTime &start, const QDateTime &end)
{
    const std::optional<Calendar> calendar = pickCalendar(booking.ekSourceIdentifier);
    if (!calendar) {
        setLastPollError(QStringLiteral("no writable calendar for ") + booking.identityLabel);
        return;
    }
    CalendarEvent event = m_store.newEvent();
    event.setTitle(QStringLiteral("[") + booking.identityLabel + QStringLiteral("] ") + booking.eventTypeName
                   + QStringLiteral(" with ") + booking.inviteeName);
    event.setStartDate(start);
    event.setEndDate(end);
    QString notes = booking.inviteeEmail;
    if (booking.notes)
        notes += QStringLiteral("\n\n") + *booking.notes;
    event.setNotes(notes);
    event.setCalendar(*calendar);

    // The write reports its own outcome: a held change of another event that cannot be written
    // is not this booking's failure.
    Result<void> written = m_store.save(event, CalendarSpan::ThisEvent);
    if (written)
        written = m_store.commit(event);
    if (!written)
        setLastPollError(QStringLiteral("calendar write: ") + written.error().text);
}

std::optional<Calendar> SyncCoordinator::pickCalendar(const std::optional<QString> &sourceIdentifier)
{
    const QList<Calendar> writable = writableCalendars(m_store);
    if (sourceIdentifier) {
        for (const Calendar &calendar : writable) {
            if (calendar.source && calendar.source->sourceIdentifier == *sourceIdentifier)
                return calendar;
        }
    }
    if (std::optional<Calendar> fallback = m_store.defaultCalendarForNewEvents())
        return fallback;
    if (!writable.isEmpty())
        return writable.constFirst();
    return std::nullopt;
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
    m_lastSyncError = value;
    emit lastSyncErrorChanged();
}

void SyncCoordinator::setLastPollAt(const QDateTime &value)
{
    m_lastPollAt = value;
    emit lastPollAtChanged();
}

void SyncCoordinator::setImportedCount(int value)
{
    m_importedCount = value;
    emit importedCountChanged();
}

void SyncCoordinator::setLastPollError(const std::optional<QString> &value)
{
    m_lastPollError = value;
    emit lastPollErrorChanged();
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
