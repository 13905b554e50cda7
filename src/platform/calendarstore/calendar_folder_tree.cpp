#include "platform/calendarstore/calendar_folder_tree.h"

#include "platform/calendarstore/calendar_folder_watcher.h"
#include "platform/calendarstore/ics_file.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QThread>

#include <libical/ical.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files parsed per thread: each thread that joins costs its start and a core's caches warmed up
// for libical again, which a few hundred files repay; a small calendar is read by few threads.
constexpr size_t filesPerThread = 500;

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

// The files readMetadata() reads; anything else in a calendar folder (the temporary files of a
// replaced .ics file, for one) says nothing about the calendar.
bool isMetadataName(const QString &name)
{
    return name == QLatin1String("displayname") || name == QLatin1String("color")
        || name == QLatin1String(".read-only") || name == QLatin1String(".default");
}

QString stemOf(const QString &fileName)
{
    return fileName.left(fileName.size() - 4);
}

CalendarFileStat statOf(const struct stat &st)
{
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
}

std::optional<CalendarFileStat> statPath(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return statOf(st);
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

// Reads an open file to its end; `expectedSize` is what the folder said of it (the file may have
// changed since). When the file holds just that many bytes, the one read of them is enough: a read
// that returns less than it was asked for has met the end.
std::optional<QByteArray> readOpenFile(int fd, qint64 expectedSize)
{
    QByteArray data;
    data.resize(qsizetype(std::max<qint64>(expectedSize, 0)) + 1);
    qsizetype used = 0;
    for (;;) {
        if (used == data.size())
            data.resize(data.size() * 2);
        const qsizetype asked = data.size() - used;
        const ssize_t n = ::read(fd, data.data() + used, size_t(asked));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        used += n;
        if (n < asked && used == expectedSize)
            break;
    }
    data.truncate(used);
    return data;
}

// Reads a file without the path walk and size queries of QFile.
std::optional<QByteArray> readFile(const QByteArray &path, qint64 expectedSize)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> data = readOpenFile(fd, expectedSize);
    ::close(fd);
    return data;
}

std::shared_ptr<const IcsFile> failedFile(const QString &reason)
{
    auto failed = std::make_shared<IcsFile>();
    failed->error = reason;
    return failed;
}

} // namespace

struct CalendarFolderTree::ParseJob {
    CalendarFolder *folder;
    QString fileName;
    // As the folder was listed; a file seen for the first time is looked at once it is open.
    CalendarFileStat stat;
    std::shared_ptr<const IcsFile> result;
    bool statKnown = true;
    // The open folder and the name's bytes, when the folder was just listed: the file is opened
    // from there rather than by its whole path.
    int folderFd = -1;
    QByteArray rawName;
    // Where the result goes in the folder's fresh list of files.
    CalendarFolder::File *slot = nullptr;
};

CalendarFolderTree::CalendarFolderTree(QString root, QObject *parent)
    : QObject(parent), m_root(std::move(root)), m_watcher(new CalendarFolderWatcher(this))
{
    // libical's UTC zone is made on first use; make it here, before any worker thread can race for it.
    icaltimezone_get_utc_timezone();
    connect(m_watcher, &CalendarFolderWatcher::folderChanged, this, &CalendarFolderTree::onFolderChanged);
    connect(m_watcher, &CalendarFolderWatcher::overflowed, this, [this] {
        markEverythingDirty();
        emit changed();
    });
    // Parsing is bound by each core's caches and execution units: threads beyond half the logical
    // CPUs (the physical cores, where each runs two) made a cold open only a little faster, and
    // each file cost more CPU time.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2 - 1));
}

CalendarFolderTree::~CalendarFolderTree()
{
    m_pool.waitForDone();
}

bool CalendarFolderTree::rootUsable() const
{
    struct stat st;
    const QByteArray path = QFile::encodeName(m_root);
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.constData(), R_OK | X_OK) == 0;
}

CalendarFolder *CalendarFolderTree::folder(const QString &calendarIdentifier) const
{
    if (calendarIdentifier.isEmpty())
        return nullptr;
    return m_byId.value(calendarIdentifier);
}

QString CalendarFolderTree::decodeName(const QByteArray &bytes)
{
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = strict(bytes);
    if (!strict.hasError())
        return name;
    // Decode sequence by sequence; a byte that starts no valid sequence becomes its escape.
    name.clear();
    qsizetype i = 0;
    while (i < bytes.size()) {
        const uchar c = uchar(bytes[i]);
        const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length > 0 && i + length <= bytes.size()) {
            const QByteArrayView sequence = QByteArrayView(bytes).sliced(i, length);
            const QString piece = QString::fromUtf8(sequence);
            // Round-tripping rules out overlong forms, encoded surrogates and stray continuations.
            if (piece.toUtf8() == sequence) {
                name += piece;
                i += length;
                continue;
            }
        }
        name += QChar(ushort(0xDC00 | c));
        ++i;
    }
    return name;
}

QByteArray CalendarFolderTree::encodeName(const QString &name)
{
    bool escaped = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isLowSurrogate() && (i == 0 || !name[i - 1].isHighSurrogate())) {
            escaped = true;
            break;
        }
    }
    if (!escaped)
        return name.toUtf8();
    QByteArray out;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool lone = i < name.size() && name[i].isLowSurrogate() && (i == 0 || !name[i - 1].isHighSurrogate());
        if (i == name.size() || lone) {
            out += QStringView(name).sliced(runStart, i - runStart).toUtf8();
            if (lone)
                out += char(name[i].unicode() & 0xFF);
            runStart = i + 1;
        }
    }
    return out;
}

QByteArray CalendarFolderTree::pathOf(const CalendarFolder &folder, const QString &name)
{
    return QFile::encodeName(folder.path) + '/' + encodeName(name);
}

std::optional<QByteArray> CalendarFolderTree::read(const QByteArray &path)
{
    return readFile(path, 0);
}

// ---- what changed ---------------------------------------------------------------------------------

void CalendarFolderTree::pollWatcher()
{
    if (m_watcher->isActive())
        m_watcher->poll();
    else
        markEverythingDirty();
}

void CalendarFolderTree::onFolderChanged(const QString &folderPath, const QString &name)
{
    if (m_structureFolders.contains(folderPath)) {
        m_structureDirty = true;
    } else if (CalendarFolder *folder = m_byPath.value(folderPath)) {
        if (name.isEmpty()) {
            folder->metaDirty = true;
            folder->filesDirty = true;
        } else if (isIcsName(name)) {
            // Our own writes come back from the watcher as well: a file that is still as we last
            // wrote or removed it has not changed.
            if (isAsRecorded(*folder, name))
                return;
            folder->changedFiles.insert(name);
        } else if (isMetadataName(name)) {
            folder->metaDirty = true;
        } else {
            return;
        }
    } else {
        m_structureDirty = true;
    }
    emit changed();
}

bool CalendarFolderTree::isAsRecorded(const CalendarFolder &folder, const QString &name) const
{
    if (folder.filesDirty || folder.changedFiles.contains(name))
        return false;
    const auto known = folder.files.find(name);
    const std::optional<CalendarFileStat> now = statPath(pathOf(folder, name));
    if (!now)
        return known == folder.files.end();
    return known != folder.files.end() && known->second.stat == *now;
}

void CalendarFolderTree::markEverythingDirty()
{
    m_structureDirty = true;
    for (const auto &folder : m_folders) {
        folder->filesDirty = true;
        folder->metaDirty = true;
    }
}

// ---- the folders ----------------------------------------------------------------------------------

void CalendarFolderTree::readMetadata(CalendarFolder &folder)
{
    const QString &path = folder.path;
    const QString title = firstLine(path + QStringLiteral("/displayname"));
    folder.info.title = title.isEmpty() ? folder.folderName : title;
    folder.info.color = firstLine(path + QStringLiteral("/color"));
    const bool marked = QFile::exists(path + QStringLiteral("/.read-only"));
    const bool writable = ::access(QFile::encodeName(path).constData(), W_OK) == 0;
    folder.info.allowsContentModifications = writable && !marked;
    folder.isDefault = QFile::exists(path + QStringLiteral("/.default"));
    folder.metaDirty = false;
}

void CalendarFolderTree::ensureStructure()
{
    pollWatcher();
    if (!m_structureDirty) {
        for (const auto &folder : m_folders) {
            if (folder->metaDirty)
                readMetadata(*folder);
        }
        return;
    }
    m_structureDirty = false;

    std::vector<std::unique_ptr<CalendarFolder>> previous = std::move(m_folders);
    QHash<QString, CalendarFolder *> previousById = std::move(m_byId);
    m_folders.clear();
    m_byId.clear();
    m_byPath.clear();
    m_structureFolders.clear();

    auto take = [&](const QString &id, const QString &path, const QString &folderName,
                    const std::optional<CalendarSource> &source) {
        std::unique_ptr<CalendarFolder> state;
        if (CalendarFolder *old = previousById.value(id)) {
            for (auto &p : previous) {
                if (p.get() == old) {
                    state = std::move(p);
                    break;
                }
            }
        }
        if (!state)
            state = std::make_unique<CalendarFolder>();
        if (state->path != path)
            state->filesDirty = true;
        state->path = path;
        state->folderName = folderName;
        state->info.calendarIdentifier = id;
        state->info.source = source;
        readMetadata(*state);
        m_byId.insert(id, state.get());
        m_byPath.insert(path, state.get());
        m_folders.push_back(std::move(state));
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
            source.sourceType = CalendarSource::typeFromWord(firstLine(path + QStringLiteral("/.type")));
            for (const QString &folder : subfolders(path))
                take(name + QLatin1Char('/') + folder, path + QLatin1Char('/') + folder, folder, source);
        }
    }
    updateWatches();
}

void CalendarFolderTree::updateWatches()
{
    QStringList folders(m_structureFolders.cbegin(), m_structureFolders.cend());
    for (const auto &folder : m_folders)
        folders.append(folder->path);
    m_watcher->setFolders(folders);
}

// ---- the files ------------------------------------------------------------------------------------

void CalendarFolderTree::reportUnreadable(const QString &path, const CalendarFileStat &stat, const QString &reason)
{
    m_unreadable.insert(path, reason);
    const QString key = path + QLatin1Char('\n') + QString::number(stat.size) + QLatin1Char('\n')
        + QString::number(stat.mtimeNs);
    if (m_reported.contains(key))
        return;
    m_reported.insert(key);
    qWarning("Calendar file not read, or not fully: %s (%s)", qPrintable(path), qPrintable(reason));
    // Sent from the event loop, so that a slot may use the store.
    QMetaObject::invokeMethod(
        this, [this, path, reason] { emit unreadableFileFound(path, reason); }, Qt::QueuedConnection);
}

void CalendarFolderTree::reportNotFullyRead(const CalendarFolder &folder, const QString &name)
{
    const auto it = folder.files.find(name);
    if (it == folder.files.end())
        return;
    reportUnreadable(folder.path + QLatin1Char('/') + name, it->second.stat,
                     QStringLiteral("a repeat rule has more occurrences than are followed; some may be missing"));
}

void CalendarFolderTree::runInParallel(size_t count, size_t perThread, const std::function<void(size_t)> &task)
{
    const int helpers = std::min<int>(m_pool.maxThreadCount(), int(count / perThread) - 1);
    if (helpers <= 0) {
        for (size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    // Tasks are handed out a run at a time: the threads meet less often on the counter, and each
    // writes results next to its own.
    const size_t run = std::clamp<size_t>(count / (size_t(helpers + 1) * 8), 1, 32);
    std::atomic<size_t> next{0};
    auto work = [&task, &next, count, run] {
        for (size_t first = next.fetch_add(run); first < count; first = next.fetch_add(run)) {
            const size_t end = std::min(count, first + run);
            for (size_t i = first; i < end; ++i)
                task(i);
        }
    };
    for (int i = 0; i < helpers; ++i)
        m_pool.start(work);
    work();
    m_pool.waitForDone();
}

void CalendarFolderTree::parse(std::vector<ParseJob> &jobs)
{
    runInParallel(jobs.size(), filesPerThread, [&jobs](size_t i) {
        ParseJob &job = jobs[i];
        // Larger files are not read at all: no calendar needs them, and libical would take
        // minutes and gigabytes over them.
        const QString tooLarge = QStringLiteral("larger than %1 MiB");
        if (job.stat.size > IcsFile::maxFileBytes) {
            job.result = failedFile(tooLarge.arg(IcsFile::maxFileBytes >> 20));
            return;
        }
        const int fd = job.folderFd >= 0 ? ::openat(job.folderFd, job.rawName.constData(), O_RDONLY | O_CLOEXEC)
                                         : ::open(pathOf(*job.folder, job.fileName).constData(), O_RDONLY | O_CLOEXEC);
        std::optional<QByteArray> bytes;
        if (fd >= 0) {
            struct stat st;
            if (job.statKnown) {
                bytes = readOpenFile(fd, job.stat.size);
            } else if (::fstat(fd, &st) == 0) {
                job.stat = statOf(st);
                job.statKnown = true;
                if (job.stat.size > IcsFile::maxFileBytes) {
                    ::close(fd);
                    job.result = failedFile(tooLarge.arg(IcsFile::maxFileBytes >> 20));
                    return;
                }
                if (S_ISREG(st.st_mode))
                    bytes = readOpenFile(fd, job.stat.size);
            }
            ::close(fd);
        }
        job.result = bytes ? IcsFile::parse(*bytes, stemOf(job.fileName)) : failedFile(QStringLiteral("cannot be opened"));
    });
}

void CalendarFolderTree::settle(CalendarFolder &folder, const QString &name, const CalendarFileStat &stat,
                                std::shared_ptr<const IcsFile> parsed)
{
    const QString path = folder.path + QLatin1Char('/') + name;
    if (!parsed->error.isEmpty())
        reportUnreadable(path, stat, parsed->error);
    else if (!m_unreadable.isEmpty())
        m_unreadable.remove(path);
    auto [it, added] = folder.files.try_emplace(name);
    std::shared_ptr<const IcsFile> was = std::move(it->second.parsed);
    it->second.stat = stat;
    it->second.parsed = std::move(parsed);
    folder.index.replace(&it->first, was.get(), it->second.parsed.get(), [&folder](const QString &uid) {
        for (const auto &[other, entry] : folder.files) {
            if (entry.parsed && entry.parsed->error.isEmpty() && entry.parsed->find(uid))
                return other;
        }
        return QString();
    });
}

void CalendarFolderTree::reindex(CalendarFolder &folder)
{
    std::vector<std::pair<const QString *, const IcsFile *>> files;
    files.reserve(folder.files.size());
    for (const auto &[name, entry] : folder.files)
        files.emplace_back(&name, entry.parsed.get());
    folder.index.rebuild(files);
}

void CalendarFolderTree::ensureFiles(const std::vector<CalendarFolder *> &folders)
{
    std::vector<CalendarFolder *> relisted;
    std::vector<ParseJob> single;
    for (CalendarFolder *folder : folders) {
        if (folder->filesDirty) {
            relisted.push_back(folder);
            folder->changedFiles.clear();
            continue;
        }
        if (folder->changedFiles.isEmpty())
            continue;
        // Files the watcher named: each is looked at again on its own.
        for (const QString &name : std::as_const(folder->changedFiles)) {
            const auto known = folder->files.find(name);
            const std::optional<CalendarFileStat> now = statPath(pathOf(*folder, name));
            if (!now) {
                if (known != folder->files.end())
                    recordRemoved(*folder, name);
                continue;
            }
            if (known != folder->files.end() && known->second.stat == *now)
                continue;
            single.push_back({folder, name, *now, nullptr, true, -1, {}});
        }
        folder->changedFiles.clear();
    }
    if (!single.empty()) {
        parse(single);
        for (ParseJob &job : single)
            settle(*job.folder, job.fileName, job.stat, std::move(job.result));
    }
    if (relisted.empty())
        return;

    // Each folder is listed on its own thread; files whose size, time and inode are as before keep
    // what was read from them. A file the folder did not hold before is looked at only when it is
    // read. The folders stay open until their files are read.
    struct Scan {
        std::map<QString, CalendarFolder::File> fresh;
        std::vector<ParseJob> jobs;
        std::unique_ptr<DIR, int (*)(DIR *)> dir{nullptr, ::closedir};
    };
    std::vector<Scan> scans(relisted.size());
    runInParallel(relisted.size(), 2, [&](size_t i) {
        CalendarFolder *folder = relisted[i];
        Scan &scan = scans[i];
        scan.dir.reset(::opendir(QFile::encodeName(folder->path).constData()));
        DIR *dir = scan.dir.get();
        if (!dir)
            return;
        while (dirent *entry = ::readdir(dir)) {
            if (!isIcsName(entry->d_name))
                continue;
            QByteArray rawName(entry->d_name);
            const QString name = decodeName(rawName);
            const auto old = folder->files.find(name);
            const bool known = old != folder->files.end();
            CalendarFileStat now;
            if (known || entry->d_type != DT_REG) {
                struct stat st;
                if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                    continue;
                now = statOf(st);
            }
            CalendarFolder::File &slot = scan.fresh[name];
            slot.stat = now;
            if (known && old->second.stat == now)
                slot.parsed = old->second.parsed;
            else
                scan.jobs.push_back({folder, name, now, nullptr, known || entry->d_type != DT_REG, ::dirfd(dir),
                                     std::move(rawName), &slot});
        }
    });

    std::vector<ParseJob> jobs;
    for (size_t i = 0; i < relisted.size(); ++i) {
        CalendarFolder *folder = relisted[i];
        folder->filesDirty = false;
        for (const auto &[name, entry] : folder->files) {
            if (!scans[i].fresh.count(name))
                m_unreadable.remove(folder->path + QLatin1Char('/') + name);
        }
        folder->files = std::move(scans[i].fresh);
        std::move(scans[i].jobs.begin(), scans[i].jobs.end(), std::back_inserter(jobs));
    }
    parse(jobs);
    for (Scan &scan : scans)
        scan.dir.reset();
    for (ParseJob &job : jobs) {
        if (!job.result->error.isEmpty())
            reportUnreadable(job.folder->path + QLatin1Char('/') + job.fileName, job.stat, job.result->error);
        else if (!m_unreadable.isEmpty())
            m_unreadable.remove(job.folder->path + QLatin1Char('/') + job.fileName);
        // The fresh lists' entries moved into the folders as they are.
        job.slot->stat = job.stat;
        job.slot->parsed = std::move(job.result);
    }
    for (CalendarFolder *folder : relisted)
        reindex(*folder);
}

void CalendarFolderTree::recordWritten(CalendarFolder &folder, const QString &name, std::shared_ptr<const IcsFile> parsed)
{
    const std::optional<CalendarFileStat> stat = statPath(pathOf(folder, name));
    settle(folder, name, stat.value_or(CalendarFileStat{}), std::move(parsed));
}

void CalendarFolderTree::recordRemoved(CalendarFolder &folder, const QString &name)
{
    const auto it = folder.files.find(name);
    if (it == folder.files.end())
        return;
    const std::shared_ptr<const IcsFile> was = std::move(it->second.parsed);
    m_unreadable.remove(folder.path + QLatin1Char('/') + name);
    folder.index.replace(&it->first, was.get(), nullptr, [&folder, &name](const QString &uid) {
        for (const auto &[other, entry] : folder.files) {
            if (other != name && entry.parsed && entry.parsed->error.isEmpty() && entry.parsed->find(uid))
                return other;
        }
        return QString();
    });
    folder.files.erase(it);
}
