/*
 * Gives the program its calendars and events, and takes changes to them. Each call first checks
 * access, then has the folder tree bring itself up to date, and only then reads folders or passes
 * a change to the journal. Queries merge what each folder's index finds with the files the journal
 * holds, which stand in for those on disk, and turn the hits into events that are kept for the
 * next query. Changes on disk and commits that wrote something both end in one delayed
 * storeChanged().
 */
#include "platform/calendarstore/calendar_store.h"

#include "core/preferences.h"
#include "platform/calendarstore/calendar_change_journal.h"
#include "platform/calendarstore/calendar_folder_tree.h"
#include "platform/calendarstore/ics_file.h"

#include <QDir>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace {

// One storeChanged() for a burst of file events: sent this long after the last event, and at the
// latest this long after the first.
constexpr int coalesceMs = 150;
constexpr int maxBurstMs = 1000;

} // namespace

CalendarStore::CalendarStore(QObject *parent) : CalendarStore(Options{}, parent) {}

// The journal works on the tree by reference, so the tree must exist before it.
CalendarStore::CalendarStore(Options options, QObject *parent)
    : QObject(parent)
    , m_preferences(options.preferences ? options.preferences : &Preferences::shared())
    , m_prompt(std::move(options.prompt))
    , m_tree(new CalendarFolderTree(options.rootPath.isEmpty() ? defaultRootPath() : QDir::cleanPath(options.rootPath),
                                    this))
    , m_journal(std::make_unique<CalendarChangeJournal>(*m_tree))
{
    m_changeTimer.setSingleShot(true);
    connect(&m_changeTimer, &QTimer::timeout, this, &CalendarStore::storeChanged);
    connect(m_tree, &CalendarFolderTree::changed, this, [this] {
        // Counts only the changes the tree reports. m_revision, raised in scheduleChanged(), also
        // counts this store's own commits.
        ++m_outsideRevision;
        scheduleChanged();
    });
    connect(m_tree, &CalendarFolderTree::unreadableFileFound, this, &CalendarStore::unreadableFileFound);
}

// The journal is a member and the tree a child object, so the journal is destroyed first and its
// reference to the tree holds to the end.
CalendarStore::~CalendarStore() = default;

QString CalendarStore::defaultRootPath()
{
    // The environment comes before the usual data folder, but a root given in the options comes
    // before both, as this function is then not called.
    const QString fromEnvironment = qEnvironmentVariable("QUORUMDESK_CALENDAR_ROOT");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/calendars");
}

const QString &CalendarStore::rootPath() const
{
    return m_tree->root();
}

QHash<QString, QString> CalendarStore::unreadableFiles() const
{
    return m_tree->unreadableFiles();
}

bool CalendarStore::hasPendingChanges() const
{
    return !m_journal->isEmpty();
}

// ---- access ---------------------------------------------------------------------------------------

CalendarStore::AuthorizationStatus CalendarStore::authorizationStatus() const
{
    // Checked before the stored answer, so a folder that cannot be read gives Restricted even
    // after access was granted. The answer stays stored and counts again once the folder is
    // usable.
    if (!m_tree->rootUsable())
        return AuthorizationStatus::Restricted;
    const std::optional<QString> answer = m_preferences->string(accessKey);
    if (answer == QLatin1String("granted"))
        return AuthorizationStatus::FullAccess;
    if (answer == QLatin1String("denied"))
        return AuthorizationStatus::Denied;
    // No answer, or a stored word other than the two above, counts as not asked yet.
    return AuthorizationStatus::NotDetermined;
}

// Only reports and never asks the user. Denied and not yet determined give the same message.
Result<void> CalendarStore::access() const
{
    switch (authorizationStatus()) {
    case AuthorizationStatus::FullAccess:
        return success();
    case AuthorizationStatus::Restricted:
        return Result<void>::failure(QStringLiteral("No calendar folder can be read at %1.").arg(rootPath()));
    default:
        return Result<void>::failure(QStringLiteral("Quorumdesk has no access to your calendars."));
    }
}

QCoro::Task<Result<bool>> CalendarStore::requestFullAccessToEvents()
{
    // The store may be destroyed while the question is open. After the co_await no member may be
    // touched until this guard has been checked.
    const auto alive = aliveGuard(this);
    const bool usable = m_tree->rootUsable();
    if (usable && authorizationStatus() == AuthorizationStatus::FullAccess)
        co_return true;
    const QString root = rootPath();
    const QString unusable = QStringLiteral("No calendar folder can be read at %1.").arg(root);
    // With nobody to ask, the result is false and nothing is stored, so the status stays
    // undetermined unless it was answered before.
    if (!m_prompt)
        co_return usable ? Result<bool>(false) : Result<bool>::failure(unusable);
    // Named rather than a temporary in the co_await: GCC 12 destroys a braced temporary of a
    // co_await expression twice.
    const AccessRequest request{root, usable};
    // The question is put even when the folder is unusable, and the request says so. In that case
    // the answer is not stored and the call fails.
    const std::optional<bool> answer = co_await m_prompt(request);
    if (!alive)
        co_return Result<bool>::failure(QStringLiteral("The calendar store is gone."));
    if (!usable)
        co_return Result<bool>::failure(unusable);
    // A question dismissed without an answer leaves the status as it was: it is asked again later.
    if (!answer)
        co_return authorizationStatus() == AuthorizationStatus::FullAccess;
    m_preferences->setString(accessKey, *answer ? QStringLiteral("granted") : QStringLiteral("denied"));
    if (*answer)
        m_tree->markEverythingDirty();
    co_return *answer;
}

// ---- reading --------------------------------------------------------------------------------------

void CalendarStore::scheduleChanged()
{
    // The revision rises at once, while the signal waits for the burst to end.
    ++m_revision;
    if (!m_changeTimer.isActive()) {
        m_burst.start();
        m_changeTimer.start(coalesceMs);
    } else if (m_burst.elapsed() < maxBurstMs) {
        // Each event puts the signal off by 150 ms, but not past one second after the first. An
        // event 900 ms into the burst starts the timer with min(150, 1000 - 900) = 100 ms. After a
        // full second the running timer is left alone, so a steady stream of events cannot hold
        // the signal back.
        m_changeTimer.start(std::min<qint64>(coalesceMs, maxBurstMs - m_burst.elapsed()));
    }
}

// No access gives an empty list, the same as no calendars; a caller that must tell them apart asks
// for the status.
QList<Calendar> CalendarStore::calendars()
{
    if (!access())
        return {};
    m_tree->ensureStructure();
    QList<Calendar> out;
    out.reserve(qsizetype(m_tree->folders().size()));
    for (const auto &folder : m_tree->folders())
        out.append(folder->info);
    return out;
}

std::optional<Calendar> CalendarStore::calendar(const QString &calendarIdentifier)
{
    if (!access())
        return std::nullopt;
    m_tree->ensureStructure();
    if (const CalendarFolder *folder = m_tree->folder(calendarIdentifier))
        return folder->info;
    return std::nullopt;
}

// The first folder marked as default wins. Without one there is no fallback to another calendar.
std::optional<Calendar> CalendarStore::defaultCalendarForNewEvents()
{
    if (!access())
        return std::nullopt;
    m_tree->ensureStructure();
    for (const auto &folder : m_tree->folders()) {
        if (folder->isDefault)
            return folder->info;
    }
    return std::nullopt;
}

namespace {

// A text of its own, next to the event that holds it. The texts a file's parse made lie wherever
// that parse left them; the events a query hands out are made in the order of their starts, so
// copies made with them sit together, and later queries and their callers (which read the titles
// and notes of every event in a span) walk memory in order instead of missing the cache at each.
QString ownCopy(const QString &text)
{
    // Plain assignment of a QString would share the parse's buffer; building from pointer and
    // length allocates a new one. An empty text is passed through, so a null string stays null.
    return text.isEmpty() ? text : QString(text.constData(), text.size());
}

std::optional<QString> ownCopy(const std::optional<QString> &text)
{
    return text ? std::optional<QString>(ownCopy(*text)) : std::nullopt;
}

} // namespace

// Works in two steps: it brings the event shared by all occurrences of the parsed data up to date,
// then copies it and sets what differs for this hit. `hit.data`, `hit.series` and `hit.calendar`
// must not be null; `hit.made` is not used.
CalendarEvent CalendarStore::occurrence(const CalendarQueryHit &hit, const HandedCalendar &calendar)
{
    // What every occurrence of the parsed event shares is made once per calendar revision.
    const IcsEventData &data = *hit.data;
    // All-day events are days on the local calendar, so they are given in local time; the rest are
    // in UTC.
    const Qt::TimeSpec zone = data.allDay ? Qt::LocalTime : Qt::UTC;
    IcsHandedOut &shared = *data.handedOut.get();
    if (shared.revision != calendar.revision) {
        CalendarEvent::Content &c = *shared.event.d;
        c.calendar = calendar.shared;
        c.title = ownCopy(data.title);
        c.location = ownCopy(data.location);
        c.notes = ownCopy(data.notes);
        c.url = data.url;
        c.availability = data.availability;
        c.allDay = data.allDay;
        c.uid = ownCopy(hit.series->uid);
        c.homeCalendarId = hit.calendar->calendarIdentifier;
        // These are the times in the file, not those of this hit, since the next hit may be
        // another occurrence of the same data.
        shared.event.m_start = QDateTime::fromMSecsSinceEpoch(data.startMs, zone);
        shared.event.m_end = QDateTime::fromMSecsSinceEpoch(data.endMs, zone);
        shared.revision = calendar.revision;
    }
    // A single event comes at the times it was made with; only the occurrences of a series need
    // times of their own (all-day ones in local time, which is dear to work out).
    CalendarEvent e = shared.event;
    if (hit.startMs != data.startMs)
        e.m_start = QDateTime::fromMSecsSinceEpoch(hit.startMs, zone);
    if (hit.endMs != data.endMs)
        e.m_end = QDateTime::fromMSecsSinceEpoch(hit.endMs, zone);
    e.m_recurring = hit.recurring;
    e.m_detached = hit.detached;
    if (hit.recurring) {
        const IcsSeries &series = *hit.series;
        // The key names the slot in the series, so a moved occurrence still tells which one it
        // replaces. The series decides the time zone, as a changed occurrence may differ from it
        // in being all-day.
        e.m_occurrenceDate =
            QDateTime::fromMSecsSinceEpoch(series.instantOfKey(hit.key), series.isAllDay() ? Qt::LocalTime : Qt::UTC);
    }
    return e;
}

// Gives a calendar's details with a revision number that changes when they do. Events made under
// an older number are then made again when next asked for, with no need to visit them now. All
// calendars draw from one counter, so a number is not used twice.
const CalendarStore::HandedCalendar &CalendarStore::handedCalendar(const CalendarFolder &folder)
{
    HandedCalendar &handed = m_handedCalendars[folder.info.calendarIdentifier];
    if (handed.revision == 0 || handed.info != folder.info)
        handed = {folder.info, ++m_lastRevision, std::make_shared<const std::optional<Calendar>>(folder.info)};
    return handed;
}

// Lists the occurrences of a series that were changed on their own, ordered by the slot they
// replace and not limited to a span. An event that does not repeat, has no UID or lies in an
// unknown calendar gives an empty list.
QList<CalendarEvent> CalendarStore::changedOccurrences(const CalendarEvent &event)
{
    if (!access() || !event.hasRecurrenceRules() || event.uid().isEmpty())
        return {};
    m_tree->ensureStructure();
    CalendarFolder *folder = m_tree->folder(event.homeCalendarId());
    if (!folder)
        return {};
    m_tree->ensureFiles({folder});

    // The series as queries see it: a held file stands in for its version on disk.
    const QString &id = folder->info.calendarIdentifier;
    const IcsSeries *series = nullptr;
    m_journal->forEachHeld(id, [&](const IcsFile &file) {
        if (!series)
            series = file.find(event.uid());
    });
    if (!series) {
        const QString fileName = folder->index.fileOfUid(event.uid());
        const auto file = folder->files.find(fileName);
        // If the file is held but the UID was not found there, the series is gone from the pending
        // version, and reading the disk would bring it back. The file may also be listed without a
        // parse.
        if (!fileName.isEmpty() && !m_journal->holds(id, fileName) && file != folder->files.end() && file->second.parsed)
            series = file->second.parsed->find(event.uid());
    }
    if (!series)
        return {};

    std::vector<const IcsEventData *> changed;
    for (const IcsEventData &data : series->overrides)
        changed.push_back(&data);
    std::sort(changed.begin(), changed.end(),
              [](const IcsEventData *a, const IcsEventData *b) { return a->recurrenceKey < b->recurrenceKey; });
    const HandedCalendar &calendar = handedCalendar(*folder);
    QList<CalendarEvent> out;
    out.reserve(qsizetype(changed.size()));
    // The start and end come from the changed occurrence and the key from its original slot: one
    // moved from Monday to Tuesday starts on Tuesday and has Monday as its occurrence date.
    for (const IcsEventData *data : changed)
        out.append(occurrence({data->startMs, data->endMs, data, series, &folder->info, nullptr, data->recurrenceKey, true, true},
                              calendar));
    return out;
}

QList<CalendarEvent> CalendarStore::events(const QDateTime &start, const QDateTime &end)
{
    return events(start, end, calendars());
}

QList<CalendarEvent> CalendarStore::events(const QDateTime &start, const QDateTime &end, const QList<Calendar> &wanted)
{
    // An empty list of calendars means none, not all; the overload without a list passes every
    // calendar.
    if (!access() || !start.isValid() || !end.isValid() || wanted.isEmpty())
        return {};
    m_tree->ensureStructure();
    // Only the identifiers of `wanted` are used. The other details come from the folders, so an
    // outdated Calendar still works, and unknown identifiers are ignored.
    QSet<QString> ids;
    for (const Calendar &c : wanted)
        ids.insert(c.calendarIdentifier);
    std::vector<CalendarFolder *> chosen;
    for (const auto &folder : m_tree->folders()) {
        if (ids.contains(folder->info.calendarIdentifier))
            chosen.push_back(folder.get());
    }
    m_tree->ensureFiles(chosen);

    const qint64 fromMs = start.toMSecsSinceEpoch();
    const qint64 toMs = end.toMSecsSinceEpoch();
    std::vector<std::pair<const Calendar *, HandedCalendar>> handedNow;
    // Kept from query to query: a sync cycle asks for thousands of occurrences a few times over.
    std::vector<CalendarQueryHit> &hits = m_queryHits;
    // Also drops the pointers of the last query, which may no longer be valid after the index has
    // changed.
    hits.clear();
    IcsBudget budget;
    size_t frequent = 0;
    // Frequent series are counted over all chosen calendars and held files before the first is
    // expanded, because they share one budget for the whole query.
    for (const CalendarFolder *folder : chosen) {
        frequent += folder->index.frequentCount();
        m_journal->forEachHeld(folder->info.calendarIdentifier, [&](const IcsFile &file) {
            for (const IcsSeries &series : file.series)
                frequent += series.isFrequent() ? 1 : 0;
        });
    }
    budget.share(frequent);
    for (CalendarFolder *folder : chosen) {
        handedNow.emplace_back(&folder->info, handedCalendar(*folder));

        // Held files stand in for their versions on disk.
        const QString &id = folder->info.calendarIdentifier;
        std::function<bool(const QString &)> held;
        // Left empty when the calendar has no held files, so that the index does not call it for
        // each event.
        if (m_journal->holdsAny(id))
            held = [this, &id](const QString &fileName) { return m_journal->holds(id, fileName); };
        QSet<QString> cutShort;
        folder->index.collect(fromMs, toMs, &folder->info, held, hits, cutShort, budget);
        for (const QString &name : std::as_const(cutShort))
            m_tree->reportNotFullyRead(*folder, name);
        m_journal->forEachHeld(id, [&](const IcsFile &file) {
            for (const IcsSeries &series : file.series)
                CalendarQueryIndex::collectSeries(series, fromMs, toMs, &folder->info, hits, &budget);
        });
    }
    // Stable, so events that start together keep the order of their calendars, and within a
    // calendar those from the index come before those from held files.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const CalendarQueryHit &a, const CalendarQueryHit &b) { return a.startMs < b.startMs; });

    QList<CalendarEvent> out;
    out.reserve(qsizetype(hits.size()));
    // Ask for the events a few steps ahead while this one is handed out: in a large store each is
    // a cache miss.
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < hits.size(); ++i) {
        if (i + ahead < hits.size() && hits[i + ahead].made && hits[i + ahead].made->event)
            __builtin_prefetch(hits[i + ahead].made->event->d.constData());
        const CalendarQueryHit &hit = hits[i];
        // Found by address: each hit carries the `info` of a chosen folder, and each of those was
        // added to handedNow, so the search does not come up empty.
        const HandedCalendar *calendar = nullptr;
        for (const auto &[info, handed] : handedNow) {
            if (info == hit.calendar)
                calendar = &handed;
        }
        // Held files are not in the index: what is made of them is made anew each time.
        if (!hit.made) {
            out.append(occurrence(hit, *calendar));
            continue;
        }
        CalendarQueryMade &made = *hit.made;
        // Only the calendar's revision has to be compared. When a file changes, its entries leave
        // the index and take their made events with them.
        if (!made.event || made.revision != calendar->revision) {
            made.event = occurrence(hit, *calendar);
            made.revision = calendar->revision;
        }
        out.append(*made.event);
    }
    return out;
}

// ---- writing --------------------------------------------------------------------------------------

Result<void> CalendarStore::save(CalendarEvent &event, Span span)
{
    if (Result<void> allowed = access(); !allowed)
        return allowed;
    m_tree->ensureStructure();
    return m_journal->save(event, span);
}

Result<void> CalendarStore::remove(const CalendarEvent &event, Span span)
{
    if (Result<void> allowed = access(); !allowed)
        return allowed;
    m_tree->ensureStructure();
    return m_journal->remove(event, span);
}

// Needs no access, so pending changes can be dropped even after the user has taken access away.
void CalendarStore::reset()
{
    m_journal->reset();
}

void CalendarStore::refreshSourcesIfNecessary()
{
    m_tree->markEverythingDirty();
}

Result<void> CalendarStore::commit()
{
    return commitWith(std::nullopt);
}

// An event without a UID passes an empty text, which is not the same as the nullopt that commits
// everything.
Result<void> CalendarStore::commit(const CalendarEvent &event)
{
    return commitWith(event.uid());
}

Result<void> CalendarStore::commitWith(const std::optional<QString> &uid)
{
    if (Result<void> allowed = access(); !allowed)
        return allowed;
    // Comes after the access check, so without access even an empty commit fails.
    if (m_journal->isEmpty())
        return success();
    m_tree->ensureStructure();
    const CalendarChangeJournal::Written written = m_journal->commit(uid);
    // A commit can succeed in part. If one file is written and another fails, the change is still
    // announced and the caller gets the failure, with all messages joined into one text.
    if (written.wrote)
        scheduleChanged();
    if (!written.failures.isEmpty())
        return Result<void>::failure(written.failures.join(QLatin1Char(' ')));
    return success();
}
