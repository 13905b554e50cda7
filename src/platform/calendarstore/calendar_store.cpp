#include "platform/calendarstore/calendar_store.h"

#include "core/preferences.h"
#include "platform/calendarstore/calendar_access_dialog.h"
#include "platform/calendarstore/calendar_folder_watcher.h"
#include "platform/calendarstore/ics_file.h"
#include "platform/calendarstore/ics_writer.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QUuid>

#include <libical/ical.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One storeChanged() for a burst of file events: sent this long after the last event, and at the
// latest this long after the first.
constexpr int coalesceMs = 150;
constexpr int maxBurstMs = 1000;
// Fewer files than this are parsed on the calling thread alone.
constexpr size_t parallelThreshold = 24;

struct FileStat {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
};

bool isIcsName(const char *name)
{
    if (name[0] == '.')
        return false;
    const size_t n = strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".ics") == 0;
}

bool isIcsName(const QString &name)
{
    return !name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive);
}

QString stemOf(const QString &fileName)
{
    return fileName.left(fileName.size() - 4);
}

std::optional<FileStat> statPath(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStat{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                    quint64(st.st_ino)};
}

// Names of the non-hidden folders in a folder, in byte order of their names.
QStringList subfolders(const QString &path)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return names;
    while (dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool holdsIcsFiles(const QString &path)
{
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    bool found = false;
    while (dirent *entry = ::readdir(dir)) {
        if (isIcsName(entry->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The first line of a small metadata file, trimmed; empty when there is none.
QString firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(4096);
    QString text = QString::fromUtf8(head);
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    if (newline >= 0)
        text.truncate(newline);
    return text.trimmed();
}

CalendarSource::Type sourceTypeFromWord(const QString &word)
{
    using T = CalendarSource::Type;
    const QString w = word.toLower();
    if (w.isEmpty() || w == QLatin1String("local"))
        return T::Local;
    if (w == QLatin1String("exchange"))
        return T::Exchange;
    if (w == QLatin1String("caldav"))
        return T::CalDAV;
    if (w == QLatin1String("mobileme"))
        return T::MobileMe;
    if (w == QLatin1String("subscribed"))
        return T::Subscribed;
    if (w == QLatin1String("birthdays"))
        return T::Birthdays;
    return T::Unknown;
}

// Reads a file of a folder without the path walk and size queries of QFile; `expectedSize` is
// what the folder listing said (the file may have changed since).
bool readFile(const QString &folder, const QString &name, qint64 expectedSize, QByteArray *bytes)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const int fd = ::openat(dir, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    ::close(dir);
    if (fd < 0)
        return false;
    QByteArray data;
    data.resize(qsizetype(std::max<qint64>(expectedSize, 0)) + 1);
    qsizetype used = 0;
    for (;;) {
        if (used == data.size())
            data.resize(data.size() * 2);
        const ssize_t n = ::read(fd, data.data() + used, size_t(data.size() - used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        used += n;
    }
    ::close(fd);
    data.truncate(used);
    *bytes = std::move(data);
    return true;
}

bool readWhole(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

} // namespace

struct CalendarStore::FileEntry {
    FileStat stat;
    std::shared_ptr<const IcsFile> parsed;
};

struct CalendarStore::CalendarState {
    Calendar info;
    QString path;
    QString folderName;
    bool isDefault = false;
    std::map<QString, FileEntry> files;
    QHash<QString, QString> fileOfUid;
    bool filesDirty = true;
    bool metaDirty = true;

    // What queries walk: single events by start (the longest one bounds how far back a span must
    // look), and the repeating ones, each with the name of its file.
    struct Single {
        qint64 startMs;
        qint64 endMs;
        const IcsSeries *series;
        const QString *fileName;
    };
    std::vector<Single> singles;
    qint64 longestSingleMs = 0;
    std::vector<std::pair<const IcsSeries *, const QString *>> repeating;

    void rebuildIndex()
    {
        fileOfUid.clear();
        singles.clear();
        repeating.clear();
        longestSingleMs = 0;
        for (const auto &[name, entry] : files) {
            if (!entry.parsed || !entry.parsed->error.isEmpty())
                continue;
            for (const IcsSeries &s : entry.parsed->series) {
                if (!fileOfUid.contains(s.uid))
                    fileOfUid.insert(s.uid, name);
                if (s.master && !s.isRecurring()) {
                    singles.push_back({s.master->startMs, s.master->endMs, &s, &name});
                    longestSingleMs = std::max(longestSingleMs, s.master->endMs - s.master->startMs);
                } else {
                    repeating.emplace_back(&s, &name);
                }
            }
        }
        std::stable_sort(singles.begin(), singles.end(),
                         [](const Single &a, const Single &b) { return a.startMs < b.startMs; });
    }
};

struct CalendarStore::PendingOp {
    enum class Kind { Save, Remove };
    Kind kind;
    IcsWriter::Target target;
    CalendarEvent event;
    Span span;
    // The fields this change wrote: made again on a file changed meanwhile, only these are
    // written, so the other program's changes to the rest stay.
    unsigned fields = IcsWriter::AllFields;
};

struct CalendarStore::PendingFile {
    QString calendarId;
    QString fileName;
    // The file as it was when the first change was held; a file that changed since then gets the
    // held changes made again on its new text.
    bool baseExists = false;
    QByteArray baseBytes;
    std::vector<PendingOp> ops;
    // A file that must be written before this one may be (the new home of a moved event).
    std::optional<std::pair<QString, QString>> requires_;
    // The outcome as queries see it.
    bool deleteFile = false;
    QByteArray bytes;
    std::shared_ptr<const IcsFile> parsed;
};

struct CalendarStore::Hit {
    qint64 startMs;
    qint64 endMs;
    const IcsEventData *data;
    const IcsSeries *series;
    const CalendarState *calendar;
    qint64 key;
    bool recurring;
    bool detached;
};

struct CalendarStore::ParseJob {
    CalendarState *calendar;
    QString fileName;
    FileStat stat;
    std::shared_ptr<const IcsFile> result;
};

CalendarStore::CalendarStore(QObject *parent) : CalendarStore(Options{}, parent) {}

CalendarStore::CalendarStore(Options options, QObject *parent)
    : QObject(parent)
    , m_root(options.rootPath.isEmpty() ? defaultRootPath() : QDir::cleanPath(options.rootPath))
    , m_preferences(options.preferences ? options.preferences : &Preferences::shared())
    , m_prompt(options.prompt ? std::move(options.prompt) : AccessPrompt(&CalendarAccessDialog::ask))
    , m_watcher(new CalendarFolderWatcher(this))
{
    // libical's UTC zone is made on first use; make it here, before any worker thread can race for it.
    icaltimezone_get_utc_timezone();

    m_changeTimer.setSingleShot(true);
    connect(&m_changeTimer, &QTimer::timeout, this, &CalendarStore::storeChanged);
    connect(m_watcher, &CalendarFolderWatcher::folderChanged, this, &CalendarStore::onFolderChanged);
    connect(m_watcher, &CalendarFolderWatcher::overflowed, this, [this] {
        markEverythingDirty();
        scheduleChanged();
    });
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

CalendarStore::~CalendarStore()
{
    m_pool.waitForDone();
}

QString CalendarStore::defaultRootPath()
{
    const QString fromEnvironment = qEnvironmentVariable("QUORUMDESK_CALENDAR_ROOT");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/calendars");
}

bool CalendarStore::rootUsable() const
{
    struct stat st;
    const QByteArray path = QFile::encodeName(m_root);
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.constData(), R_OK | X_OK) == 0;
}

CalendarStore::AuthorizationStatus CalendarStore::authorizationStatus() const
{
    if (!rootUsable())
        return AuthorizationStatus::Restricted;
    const std::optional<QString> answer = m_preferences->string(accessKey);
    if (answer == QLatin1String("granted"))
        return AuthorizationStatus::FullAccess;
    if (answer == QLatin1String("denied"))
        return AuthorizationStatus::Denied;
    return AuthorizationStatus::NotDetermined;
}

bool CalendarStore::hasAccess(QString *error) const
{
    switch (authorizationStatus()) {
    case AuthorizationStatus::FullAccess:
        return true;
    case AuthorizationStatus::Restricted:
        *error = QStringLiteral("No calendar folder can be read at %1.").arg(m_root);
        return false;
    default:
        *error = QStringLiteral("Quorumdesk has no access to your calendars.");
        return false;
    }
}

QCoro::Task<CalendarStore::AccessResult> CalendarStore::requestFullAccessToEvents()
{
    QPointer<CalendarStore> self(this);
    const bool usable = rootUsable();
    if (usable && authorizationStatus() == AuthorizationStatus::FullAccess)
        co_return AccessResult{true, std::nullopt};
    const QString root = m_root;
    // Named rather than a temporary in the co_await: GCC 12 destroys a braced temporary of a
    // co_await expression twice.
    const AccessRequest request{root, usable};
    const bool granted = co_await m_prompt(request);
    if (!self)
        co_return AccessResult{false, QStringLiteral("The calendar store is gone.")};
    if (!usable)
        co_return AccessResult{false, QStringLiteral("No calendar folder can be read at %1.").arg(root)};
    m_preferences->setString(accessKey, granted ? QStringLiteral("granted") : QStringLiteral("denied"));
    if (granted)
        markEverythingDirty();
    co_return AccessResult{granted, std::nullopt};
}

// ---- the folder tree ----------------------------------------------------------------------------

void CalendarStore::pollWatcher()
{
    if (m_watcher->isActive())
        m_watcher->poll();
    else
        markEverythingDirty();
}

void CalendarStore::onFolderChanged(const QString &folder, const QString &name)
{
    if (m_structureFolders.contains(folder)) {
        m_structureDirty = true;
    } else if (CalendarState *calendar = stateOf(m_calendarByPath.value(folder))) {
        if (name.isEmpty()) {
            calendar->metaDirty = true;
            calendar->filesDirty = true;
        } else if (isIcsName(name)) {
            calendar->filesDirty = true;
        } else {
            calendar->metaDirty = true;
        }
    } else {
        m_structureDirty = true;
    }
    scheduleChanged();
}

void CalendarStore::markEverythingDirty()
{
    m_structureDirty = true;
    for (const auto &calendar : m_calendars) {
        calendar->filesDirty = true;
        calendar->metaDirty = true;
    }
}

void CalendarStore::scheduleChanged()
{
    if (!m_changeTimer.isActive()) {
        m_burst.start();
        m_changeTimer.start(coalesceMs);
    } else if (m_burst.elapsed() < maxBurstMs) {
        m_changeTimer.start(std::min<qint64>(coalesceMs, maxBurstMs - m_burst.elapsed()));
    }
}

CalendarStore::CalendarState *CalendarStore::stateOf(const QString &calendarIdentifier)
{
    if (calendarIdentifier.isEmpty())
        return nullptr;
    return m_calendarById.value(calendarIdentifier);
}

void CalendarStore::readCalendarMetadata(CalendarState &calendar)
{
    const QString &path = calendar.path;
    const QString title = firstLine(path + QStringLiteral("/displayname"));
    calendar.info.title = title.isEmpty() ? calendar.folderName : title;
    calendar.info.color = firstLine(path + QStringLiteral("/color"));
    const bool marked = QFile::exists(path + QStringLiteral("/.read-only"));
    const bool writable = ::access(QFile::encodeName(path).constData(), W_OK) == 0;
    calendar.info.allowsContentModifications = writable && !marked;
    calendar.isDefault = QFile::exists(path + QStringLiteral("/.default"));
    calendar.metaDirty = false;
}

void CalendarStore::ensureStructure()
{
    pollWatcher();
    if (!m_structureDirty) {
        for (const auto &calendar : m_calendars) {
            if (calendar->metaDirty)
                readCalendarMetadata(*calendar);
        }
        return;
    }
    m_structureDirty = false;

    std::vector<std::unique_ptr<CalendarState>> previous = std::move(m_calendars);
    QHash<QString, CalendarState *> previousById = std::move(m_calendarById);
    m_calendars.clear();
    m_calendarById.clear();
    m_calendarByPath.clear();
    m_structureFolders.clear();

    auto take = [&](const QString &id, const QString &path, const QString &folderName,
                    const std::optional<CalendarSource> &source) {
        std::unique_ptr<CalendarState> state;
        if (CalendarState *old = previousById.value(id)) {
            for (auto &p : previous) {
                if (p.get() == old) {
                    state = std::move(p);
                    break;
                }
            }
        }
        if (!state)
            state = std::make_unique<CalendarState>();
        if (state->path != path)
            state->filesDirty = true;
        state->path = path;
        state->folderName = folderName;
        state->info.calendarIdentifier = id;
        state->info.source = source;
        readCalendarMetadata(*state);
        m_calendarById.insert(id, state.get());
        m_calendarByPath.insert(path, id);
        m_calendars.push_back(std::move(state));
    };

    if (rootUsable()) {
        m_structureFolders.insert(m_root);
        for (const QString &name : subfolders(m_root)) {
            const QString path = m_root + QLatin1Char('/') + name;
            if (holdsIcsFiles(path)) {
                take(name, path, name, std::nullopt);
                continue;
            }
            m_structureFolders.insert(path);
            CalendarSource source;
            source.sourceIdentifier = name;
            const QString title = firstLine(path + QStringLiteral("/.displayname"));
            source.title = title.isEmpty() ? name : title;
            source.sourceType = sourceTypeFromWord(firstLine(path + QStringLiteral("/.type")));
            for (const QString &folder : subfolders(path))
                take(name + QLatin1Char('/') + folder, path + QLatin1Char('/') + folder, folder, source);
        }
    }
    updateWatches();
}

void CalendarStore::updateWatches()
{
    QStringList folders(m_structureFolders.cbegin(), m_structureFolders.cend());
    for (const auto &calendar : m_calendars)
        folders.append(calendar->path);
    m_watcher->setFolders(folders);
}

void CalendarStore::reportUnreadable(const QString &path, qint64 size, qint64 mtime, const QString &reason)
{
    m_unreadable.insert(path, reason);
    const QString key = path + QLatin1Char('\n') + QString::number(size) + QLatin1Char('\n') + QString::number(mtime);
    if (m_reported.contains(key))
        return;
    m_reported.insert(key);
    qWarning("Calendar file skipped, it cannot be read: %s (%s)", qPrintable(path), qPrintable(reason));
    // Sent from the event loop, so that a slot may use the store.
    QMetaObject::invokeMethod(
        this, [this, path, reason] { emit unreadableFileFound(path, reason); }, Qt::QueuedConnection);
}

void CalendarStore::runInParallel(size_t count, size_t threshold, const std::function<void(size_t)> &task)
{
    std::atomic<size_t> next{0};
    auto work = [&task, &next, count] {
        for (size_t i = next++; i < count; i = next++)
            task(i);
    };
    if (count >= threshold) {
        const int helpers = std::min<int>(m_pool.maxThreadCount(), int(count / threshold));
        for (int i = 0; i < helpers; ++i)
            m_pool.start(work);
        work();
        m_pool.waitForDone();
    } else {
        work();
    }
}

void CalendarStore::ensureFiles(const std::vector<CalendarState *> &calendars)
{
    std::vector<CalendarState *> rescanned;
    for (CalendarState *calendar : calendars) {
        if (calendar->filesDirty)
            rescanned.push_back(calendar);
    }
    if (rescanned.empty())
        return;

    // Each folder is listed on its own thread; files whose size, time and inode are as before keep
    // what was read from them.
    struct Scan {
        std::map<QString, FileEntry> fresh;
        std::vector<ParseJob> jobs;
    };
    std::vector<Scan> scans(rescanned.size());
    runInParallel(rescanned.size(), 2, [&](size_t i) {
        CalendarState *calendar = rescanned[i];
        Scan &scan = scans[i];
        DIR *dir = ::opendir(QFile::encodeName(calendar->path).constData());
        if (!dir)
            return;
        while (dirent *entry = ::readdir(dir)) {
            if (!isIcsName(entry->d_name))
                continue;
            struct stat st;
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            const FileStat now{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                               quint64(st.st_ino)};
            const QString name = QFile::decodeName(entry->d_name);
            FileEntry &slot = scan.fresh[name];
            slot.stat = now;
            const auto old = calendar->files.find(name);
            if (old != calendar->files.end() && old->second.stat.size == now.size
                && old->second.stat.mtimeNs == now.mtimeNs && old->second.stat.inode == now.inode)
                slot.parsed = old->second.parsed;
            else
                scan.jobs.push_back({calendar, name, now, nullptr});
        }
        ::closedir(dir);
    });

    std::vector<ParseJob> jobs;
    for (size_t i = 0; i < rescanned.size(); ++i) {
        CalendarState *calendar = rescanned[i];
        calendar->filesDirty = false;
        for (const auto &[name, entry] : calendar->files) {
            if (!scans[i].fresh.count(name))
                m_unreadable.remove(calendar->path + QLatin1Char('/') + name);
        }
        calendar->files = std::move(scans[i].fresh);
        std::move(scans[i].jobs.begin(), scans[i].jobs.end(), std::back_inserter(jobs));
    }

    runInParallel(jobs.size(), parallelThreshold, [&jobs](size_t i) {
        ParseJob &job = jobs[i];
        QByteArray bytes;
        if (!readFile(job.calendar->path, job.fileName, job.stat.size, &bytes)) {
            auto failed = std::make_shared<IcsFile>();
            failed->error = QStringLiteral("cannot be opened");
            job.result = std::move(failed);
            return;
        }
        job.result = IcsFile::parse(bytes, stemOf(job.fileName));
    });
    for (ParseJob &job : jobs) {
        job.calendar->files[job.fileName].parsed = job.result;
        if (!job.result->error.isEmpty())
            reportUnreadable(job.calendar->path + QLatin1Char('/') + job.fileName, job.stat.size, job.stat.mtimeNs,
                             job.result->error);
        else if (!m_unreadable.isEmpty())
            m_unreadable.remove(job.calendar->path + QLatin1Char('/') + job.fileName);
    }
    for (CalendarState *calendar : rescanned)
        calendar->rebuildIndex();
}

// ---- reading --------------------------------------------------------------------------------------

QList<Calendar> CalendarStore::calendars()
{
    QString error;
    if (!hasAccess(&error))
        return {};
    ensureStructure();
    QList<Calendar> out;
    out.reserve(qsizetype(m_calendars.size()));
    for (const auto &calendar : m_calendars)
        out.append(calendar->info);
    return out;
}

std::optional<Calendar> CalendarStore::calendar(const QString &calendarIdentifier)
{
    QString error;
    if (!hasAccess(&error))
        return std::nullopt;
    ensureStructure();
    if (CalendarState *state = stateOf(calendarIdentifier))
        return state->info;
    return std::nullopt;
}

std::optional<Calendar> CalendarStore::defaultCalendarForNewEvents()
{
    QString error;
    if (!hasAccess(&error))
        return std::nullopt;
    ensureStructure();
    for (const auto &calendar : m_calendars) {
        if (calendar->isDefault)
            return calendar->info;
    }
    return std::nullopt;
}

QList<CalendarEvent> CalendarStore::events(const QDateTime &start, const QDateTime &end)
{
    return events(start, end, calendars());
}

QList<CalendarEvent> CalendarStore::events(const QDateTime &start, const QDateTime &end,
                                           const QList<Calendar> &wanted)
{
    QString error;
    if (!hasAccess(&error) || !start.isValid() || !end.isValid() || wanted.isEmpty())
        return {};
    ensureStructure();
    QSet<QString> ids;
    for (const Calendar &c : wanted)
        ids.insert(c.calendarIdentifier);
    std::vector<CalendarState *> chosen;
    for (const auto &calendar : m_calendars) {
        if (ids.contains(calendar->info.calendarIdentifier))
            chosen.push_back(calendar.get());
    }
    ensureFiles(chosen);

    const qint64 fromMs = start.toMSecsSinceEpoch();
    const qint64 toMs = end.toMSecsSinceEpoch();
    std::vector<Hit> hits;
    for (CalendarState *calendar : chosen)
        collect(*calendar, fromMs, toMs, hits);
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.startMs < b.startMs; });

    QList<CalendarEvent> out;
    out.reserve(qsizetype(hits.size()));
    for (const Hit &hit : hits) {
        const IcsEventData &d = *hit.data;
        const IcsSeries &series = *hit.series;
        CalendarEvent e;
        e.m_calendar = hit.calendar->info;
        e.m_title = d.title;
        e.m_location = d.location;
        e.m_notes = d.notes;
        e.m_url = d.url;
        e.m_availability = d.availability;
        e.m_allDay = d.allDay;
        const Qt::TimeSpec zone = d.allDay ? Qt::LocalTime : Qt::UTC;
        e.m_start = QDateTime::fromMSecsSinceEpoch(hit.startMs, zone);
        e.m_end = QDateTime::fromMSecsSinceEpoch(hit.endMs, zone);
        e.m_uid = series.uid;
        e.m_homeCalendarId = hit.calendar->info.calendarIdentifier;
        e.m_recurring = hit.recurring;
        e.m_detached = hit.detached;
        if (hit.recurring)
            e.m_occurrenceDate =
                QDateTime::fromMSecsSinceEpoch(series.instantOfKey(hit.key), series.isAllDay() ? Qt::LocalTime : Qt::UTC);
        out.append(std::move(e));
    }
    return out;
}

void CalendarStore::collect(CalendarState &calendar, qint64 fromMs, qint64 toMs, std::vector<Hit> &out)
{
    QList<IcsSeries::Occurrence> occurrences;
    auto addSeries = [&](const IcsSeries &series) {
        occurrences.clear();
        series.occurrences(fromMs, toMs, occurrences);
        for (const IcsSeries::Occurrence &o : occurrences)
            out.push_back({o.startMs, o.endMs, o.data, &series, &calendar, o.key, o.recurring, o.detached});
    };

    // Held files stand in for their versions on disk.
    const QString &id = calendar.info.calendarIdentifier;
    const auto pendingBegin = m_pending.lower_bound({id, QString()});
    auto pendingEnd = pendingBegin;
    QSet<QString> held;
    for (; pendingEnd != m_pending.end() && pendingEnd->first.first == id; ++pendingEnd)
        held.insert(pendingEnd->first.second);
    auto isHeld = [&held](const QString *fileName) { return !held.isEmpty() && held.contains(*fileName); };

    // Singles that can overlap the span start at most the longest single's length before it.
    const qint64 earliest = fromMs - calendar.longestSingleMs;
    auto it = std::lower_bound(calendar.singles.cbegin(), calendar.singles.cend(), earliest,
                               [](const CalendarState::Single &s, qint64 ms) { return s.startMs < ms; });
    for (; it != calendar.singles.cend() && it->startMs <= toMs; ++it) {
        if (isHeld(it->fileName))
            continue;
        const bool overlaps = it->startMs < toMs
            && (it->endMs > fromMs || (it->startMs == it->endMs && it->startMs >= fromMs));
        if (overlaps)
            out.push_back({it->startMs, it->endMs, &*it->series->master, it->series, &calendar, it->startMs, false, false});
    }
    for (const auto &[series, fileName] : calendar.repeating) {
        if (!isHeld(fileName))
            addSeries(*series);
    }
    for (auto p = pendingBegin; p != pendingEnd; ++p) {
        if (!p->second->deleteFile && p->second->parsed) {
            for (const IcsSeries &series : p->second->parsed->series)
                addSeries(series);
        }
    }
}

// ---- writing --------------------------------------------------------------------------------------

QString CalendarStore::fileOfUid(CalendarState &calendar, const QString &uid)
{
    ensureFiles({&calendar});
    const QString &id = calendar.info.calendarIdentifier;
    for (auto it = m_pending.lower_bound({id, QString()}); it != m_pending.end() && it->first.first == id; ++it) {
        const PendingFile &p = *it->second;
        if (!p.deleteFile && p.parsed && p.parsed->find(uid))
            return p.fileName;
    }
    const QString onDisk = calendar.fileOfUid.value(uid);
    if (onDisk.isEmpty() || m_pending.count({id, onDisk}))
        return {};
    return onDisk;
}

bool CalendarStore::currentBytes(CalendarState &calendar, const QString &fileName, QByteArray *bytes)
{
    const auto it = m_pending.find({calendar.info.calendarIdentifier, fileName});
    if (it != m_pending.end()) {
        if (it->second->deleteFile)
            return false;
        *bytes = it->second->bytes;
        return true;
    }
    return readWhole(calendar.path + QLatin1Char('/') + fileName, bytes);
}

CalendarStore::PendingFile &CalendarStore::pendingFor(CalendarState &calendar, const QString &fileName)
{
    const std::pair<QString, QString> key{calendar.info.calendarIdentifier, fileName};
    auto it = m_pending.find(key);
    if (it == m_pending.end()) {
        auto p = std::make_unique<PendingFile>();
        p->calendarId = key.first;
        p->fileName = fileName;
        p->baseExists = readWhole(calendar.path + QLatin1Char('/') + fileName, &p->baseBytes);
        p->deleteFile = !p->baseExists;
        p->bytes = p->baseBytes;
        it = m_pending.emplace(key, std::move(p)).first;
    }
    return *it->second;
}

bool CalendarStore::setPendingResult(PendingFile &pending, bool deleteFile, const QByteArray &bytes, QString *error)
{
    std::shared_ptr<const IcsFile> parsed;
    if (!deleteFile) {
        parsed = IcsFile::parse(bytes, stemOf(pending.fileName));
        if (!parsed->error.isEmpty()) {
            *error = QStringLiteral("The change could not be written as a readable event (%1).").arg(parsed->error);
            return false;
        }
    }
    pending.deleteFile = deleteFile;
    pending.bytes = deleteFile ? QByteArray() : bytes;
    pending.parsed = std::move(parsed);
    return true;
}

bool CalendarStore::save(CalendarEvent &event, Span span, bool commitNow, QString *errorOut)
{
    QString error;
    auto fail = [&](const QString &text) {
        if (errorOut)
            *errorOut = text;
        return false;
    };
    if (!hasAccess(&error))
        return fail(error);
    if (!event.m_calendar)
        return fail(QStringLiteral("The event has no calendar."));
    ensureStructure();
    CalendarState *target = stateOf(event.m_calendar->calendarIdentifier);
    if (!target)
        return fail(QStringLiteral("The calendar “%1” no longer exists.").arg(event.m_calendar->title));
    if (!target->info.allowsContentModifications)
        return fail(QStringLiteral("The calendar “%1” is read-only.").arg(target->info.title));
    if (!event.startDate().isValid())
        return fail(QStringLiteral("The event has no start."));
    if (!event.endDate().isValid())
        return fail(QStringLiteral("The event has no end."));
    if (event.endDate() < event.startDate())
        return fail(QStringLiteral("The event's end is before its start."));
    const QDateTime now = QDateTime::currentDateTimeUtc();

    if (event.m_uid.isEmpty()) {
        const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString fileName = uid + QStringLiteral(".ics");
        ensureFiles({target});
        PendingFile &pending = pendingFor(*target, fileName);
        if (!setPendingResult(pending, false, IcsWriter::newFile(event, uid, now), &error))
            return fail(error);
        event.m_uid = uid;
        event.m_homeCalendarId = target->info.calendarIdentifier;
        event.m_recurring = false;
        event.m_detached = false;
        event.m_occurrenceDate = QDateTime();
        event.m_calendar = target->info;
        return commitNow ? commit(errorOut) : true;
    }

    CalendarState *home = stateOf(event.m_homeCalendarId);
    if (!home)
        return fail(QStringLiteral("The event no longer exists."));
    const QString fileName = fileOfUid(*home, event.m_uid);
    QByteArray bytes;
    if (fileName.isEmpty() || !currentBytes(*home, fileName, &bytes))
        return fail(QStringLiteral("The event no longer exists."));
    IcsWriter::Target where{event.m_uid, stemOf(fileName), event.m_recurring,
                            event.m_occurrenceDate.isValid() ? event.m_occurrenceDate.toMSecsSinceEpoch() : 0};

    if (home != target) {
        if (event.m_recurring)
            return fail(QStringLiteral("A repeating event cannot be moved to another calendar."));
        if (!home->info.allowsContentModifications)
            return fail(QStringLiteral("The calendar “%1” is read-only.").arg(home->info.title));
        if (!fileOfUid(*target, event.m_uid).isEmpty() || m_pending.count({target->info.calendarIdentifier, fileName})
            || target->files.count(fileName))
            return fail(QStringLiteral("The calendar “%1” already holds this event.").arg(target->info.title));
        const IcsWriter::Result moved = IcsWriter::extract(bytes, where, event, now);
        if (moved.kind == IcsWriter::Result::Kind::Failed)
            return fail(moved.error);
        IcsWriter::Target whole = where;
        whole.recurring = false;
        const IcsWriter::Result left = IcsWriter::remove(bytes, whole, Span::ThisEvent);
        if (left.kind == IcsWriter::Result::Kind::Failed)
            return fail(left.error);

        PendingFile &in = pendingFor(*target, fileName);
        if (!setPendingResult(in, false, moved.bytes, &error)) {
            m_pending.erase({target->info.calendarIdentifier, fileName});
            return fail(error);
        }
        PendingFile &out = pendingFor(*home, fileName);
        out.ops.push_back({PendingOp::Kind::Remove, whole, event, Span::ThisEvent});
        out.requires_ = std::make_pair(target->info.calendarIdentifier, fileName);
        if (!setPendingResult(out, left.kind == IcsWriter::Result::Kind::Delete, left.bytes, &error))
            return fail(error);
        event.m_homeCalendarId = target->info.calendarIdentifier;
        return commitNow ? commit(errorOut) : true;
    }

    const IcsWriter::Result result = IcsWriter::save(bytes, where, event, span, now);
    switch (result.kind) {
    case IcsWriter::Result::Kind::Failed:
        return fail(result.error);
    case IcsWriter::Result::Kind::Unchanged:
        break;
    case IcsWriter::Result::Kind::Rewrite:
    case IcsWriter::Result::Kind::Delete: {
        PendingFile &pending = pendingFor(*home, fileName);
        if (!setPendingResult(pending, result.kind == IcsWriter::Result::Kind::Delete, result.bytes, &error))
            return fail(error);
        pending.ops.push_back({PendingOp::Kind::Save, where, event, span, result.changedFields});
        break;
    }
    }
    return commitNow ? commit(errorOut) : true;
}

bool CalendarStore::remove(const CalendarEvent &event, Span span, bool commitNow, QString *errorOut)
{
    QString error;
    auto fail = [&](const QString &text) {
        if (errorOut)
            *errorOut = text;
        return false;
    };
    if (!hasAccess(&error))
        return fail(error);
    if (event.m_uid.isEmpty())
        return fail(QStringLiteral("The event has not been saved."));
    ensureStructure();
    CalendarState *home = stateOf(event.m_homeCalendarId);
    if (!home)
        return fail(QStringLiteral("The calendar of the event no longer exists."));
    if (!home->info.allowsContentModifications)
        return fail(QStringLiteral("The calendar “%1” is read-only.").arg(home->info.title));
    const QString fileName = fileOfUid(*home, event.m_uid);
    QByteArray bytes;
    if (fileName.isEmpty() || !currentBytes(*home, fileName, &bytes))
        return commitNow ? commit(errorOut) : true;

    const IcsWriter::Target where{event.m_uid, stemOf(fileName), event.m_recurring,
                                  event.m_occurrenceDate.isValid() ? event.m_occurrenceDate.toMSecsSinceEpoch() : 0};
    const IcsWriter::Result result = IcsWriter::remove(bytes, where, span);
    switch (result.kind) {
    case IcsWriter::Result::Kind::Failed:
        return fail(result.error);
    case IcsWriter::Result::Kind::Unchanged:
        break;
    case IcsWriter::Result::Kind::Rewrite:
    case IcsWriter::Result::Kind::Delete: {
        const std::pair<QString, QString> key{home->info.calendarIdentifier, fileName};
        PendingFile &pending = pendingFor(*home, fileName);
        if (!setPendingResult(pending, result.kind == IcsWriter::Result::Kind::Delete, result.bytes, &error))
            return fail(error);
        if (!pending.baseExists && pending.deleteFile) {
            // A new event removed before it was ever written: nothing is left to write.
            m_pending.erase(key);
            break;
        }
        pending.ops.push_back({PendingOp::Kind::Remove, where, event, span});
        break;
    }
    }
    return commitNow ? commit(errorOut) : true;
}

void CalendarStore::reset()
{
    m_pending.clear();
}

void CalendarStore::refreshSourcesIfNecessary()
{
    markEverythingDirty();
}

bool CalendarStore::commit(QString *errorOut)
{
    QString error;
    if (!hasAccess(&error)) {
        if (errorOut)
            *errorOut = error;
        return false;
    }
    if (m_pending.empty())
        return true;
    ensureStructure();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList failures;
    bool wrote = false;
    std::set<CalendarState *> touched;

    auto writeOne = [&](PendingFile &p) -> bool {
        CalendarState *calendar = stateOf(p.calendarId);
        if (!calendar) {
            failures << QStringLiteral("The calendar of a changed event no longer exists.");
            return false;
        }
        const QString path = calendar->path + QLatin1Char('/') + p.fileName;
        QByteArray onDisk;
        const bool exists = readWhole(path, &onDisk);
        bool deleteFile = p.deleteFile;
        QByteArray bytes = p.bytes;
        std::shared_ptr<const IcsFile> parsed = p.parsed;

        if (exists != p.baseExists || onDisk != p.baseBytes) {
            // Another program changed the file since: make the held changes again on its new text.
            if (!p.baseExists) {
                failures << QStringLiteral("Another program created %1 meanwhile.").arg(path);
                return false;
            }
            if (!exists) {
                const bool onlyRemovals = std::all_of(p.ops.cbegin(), p.ops.cend(),
                                                      [](const PendingOp &op) { return op.kind == PendingOp::Kind::Remove; });
                if (!onlyRemovals) {
                    failures << QStringLiteral("Another program removed %1 meanwhile.").arg(path);
                    return false;
                }
                return true;
            }
            QByteArray current = onDisk;
            bool removed = false;
            for (const PendingOp &op : p.ops) {
                const IcsWriter::Result r = op.kind == PendingOp::Kind::Save
                    ? IcsWriter::save(current, op.target, op.event, op.span, now, op.fields)
                    : IcsWriter::remove(current, op.target, op.span);
                if (r.kind == IcsWriter::Result::Kind::Failed) {
                    failures << r.error;
                    return false;
                }
                if (r.kind == IcsWriter::Result::Kind::Delete) {
                    removed = true;
                    break;
                }
                if (r.kind == IcsWriter::Result::Kind::Rewrite)
                    current = r.bytes;
            }
            if (!removed && current == onDisk)
                return true;
            deleteFile = removed;
            bytes = current;
            parsed = removed ? nullptr : IcsFile::parse(bytes, stemOf(p.fileName));
        }

        if (deleteFile) {
            if (exists && !QFile::remove(path)) {
                failures << QStringLiteral("%1 could not be removed.").arg(path);
                return false;
            }
            calendar->files.erase(p.fileName);
        } else {
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                failures << QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
                return false;
            }
            FileEntry entry;
            if (const std::optional<FileStat> st = statPath(path))
                entry.stat = *st;
            entry.parsed = parsed;
            calendar->files[p.fileName] = std::move(entry);
        }
        touched.insert(calendar);
        wrote = true;
        return true;
    };

    // New files first, so that a moved event is written in its new calendar before it leaves the old one.
    for (const bool creations : {true, false}) {
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            PendingFile &p = *it->second;
            if (p.baseExists == creations) {
                ++it;
                continue;
            }
            if (p.requires_ && m_pending.count(*p.requires_)) {
                failures << QStringLiteral("An event was not moved, as its new calendar could not be written.");
                ++it;
                continue;
            }
            if (writeOne(p))
                it = m_pending.erase(it);
            else
                ++it;
        }
    }
    for (CalendarState *calendar : touched)
        calendar->rebuildIndex();
    if (wrote)
        scheduleChanged();
    if (!failures.isEmpty()) {
        if (errorOut)
            *errorOut = failures.join(QLatin1Char(' '));
        return false;
    }
    return true;
}
