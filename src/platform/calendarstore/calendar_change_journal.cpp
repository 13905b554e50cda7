/*
 * Keeps changes to .ics files in memory, keyed by calendar and file name, until a commit puts them
 * on disk. A save or removal finds the event's file, takes its current text (held before disk),
 * lets IcsWriter produce the new text and stores that as the file's outcome, so later changes
 * build on earlier ones. The commit compares each file on disk with the text it had when first
 * held, and repeats the recorded changes if the two differ. Entries leave the journal once nothing
 * remains to be written for them.
 */
#include "platform/calendarstore/calendar_change_journal.h"

#include "platform/calendarstore/calendar_folder_tree.h"
#include "platform/calendarstore/ics_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Cuts the four characters of ".ics", so "A1.ics" gives "A1"; the name must end in such an
// extension.
QString stemOf(const QString &fileName)
{
    return fileName.left(fileName.size() - 4);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Replaces the file at `path` with `bytes` through a new file in the same folder renamed over it,
// so a crash leaves the old text or the new one, never half of it. The file keeps its permissions.
// Empty on success, else the reason.
QString writeAtomically(const QByteArray &path, const QByteArray &bytes)
{
    // Follows the existing file only to learn its permissions; a failed stat means the new file
    // keeps those it was created with.
    struct stat old;
    const bool existed = ::stat(path.constData(), &old) == 0;
    QByteArray temporary;
    int fd = -1;
    // O_EXCL refuses a name that is already taken, and only that error is worth another random
    // name. Other errors end the loop at once, and after eight collisions the caller gets the
    // EEXIST text.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = path + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return systemError(errno);
    // The callers pass errno as an argument, so it is read before close and unlink can overwrite
    // it.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return systemError(error);
    };
    // The temporary file was created with 0666 less the umask; the mask 07777 takes the permission
    // bits of the old mode without its file type bits.
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail(errno);
    qsizetype done = 0;
    // write may take fewer bytes than offered: if 4096 of 10000 go through, the next round offers
    // the remaining 5904 from offset 4096. A call interrupted by a signal is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        done += n;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0)
        return fail(errno);
    // After a failed close the descriptor must not be closed again, so this path does its own
    // cleanup instead of calling fail.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemError(error);
    }
    // The rename replaces the old file in one step, which works because both names are in the same
    // folder and so on one file system.
    if (::rename(temporary.constData(), path.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemError(error);
    }
    return {};
}

} // namespace

// One held change, kept as the input to IcsWriter and not as its result, so that write can apply
// it again to a different text.
struct CalendarChangeJournal::Op {
    enum class Kind { Save, Remove };
    Kind kind;
    IcsWriter::Target target;
    CalendarEvent event;
    Span span;
    // The fields this change wrote: made again on a file changed meanwhile, only these are
    // written, so the other program's changes to the rest stay.
    unsigned fields = IcsWriter::AllFields;
};

// One file with held changes. It carries two states: the base, which write compares with the disk,
// and the outcome, which queries read and a commit writes.
struct CalendarChangeJournal::HeldFile {
    QString calendarId;
    QString fileName;
    // The file as it was when the first change was held.
    bool baseExists = false;
    // Empty when baseExists is false, so an absent file and an empty one are told apart by the
    // flag alone.
    QByteArray baseBytes;
    // In the order they were made, which is also the order of a replay. Creating a file adds none,
    // as a file without a base is never replayed.
    std::vector<Op> ops;
    // A file that must be written before this one may be (the new home of a moved event).
    std::optional<Key> requires_;
    // The events whose changes this file holds.
    QSet<QString> uids;
    // The outcome as queries see it.
    bool deleteFile = false;
    // Set together with deleteFile and parsed by setOutcome; for a removal the text is empty and
    // parsed is null.
    QByteArray bytes;
    std::shared_ptr<const IcsFile> parsed;
};

CalendarChangeJournal::CalendarChangeJournal(CalendarFolderTree &tree) : m_tree(tree) {}

// Defined here because destroying the map's unique_ptrs needs the complete HeldFile, which the
// header only declares.
CalendarChangeJournal::~CalendarChangeJournal() = default;

void CalendarChangeJournal::reset()
{
    m_held.clear();
}

// Keys sort by calendar and then by file name, and the empty name sorts first, so lower_bound
// lands on the calendar's first entry if it has one. Files held for removal count too.
bool CalendarChangeJournal::holdsAny(const QString &calendarId) const
{
    const auto it = m_held.lower_bound({calendarId, QString()});
    return it != m_held.end() && it->first.first == calendarId;
}

// Walks the neighbouring keys of one calendar. The visitor must not drop entries from the journal,
// as that could invalidate the iterator.
void CalendarChangeJournal::forEachHeld(const QString &calendarId, const std::function<void(const IcsFile &)> &visit) const
{
    for (auto it = m_held.lower_bound({calendarId, QString()}); it != m_held.end() && it->first.first == calendarId; ++it) {
        if (!it->second->deleteFile && it->second->parsed)
            visit(*it->second->parsed);
    }
}

QString CalendarChangeJournal::fileOfUid(CalendarFolder &folder, const QString &uid)
{
    m_tree.ensureFiles({&folder});
    const QString &id = folder.info.calendarIdentifier;
    for (auto it = m_held.lower_bound({id, QString()}); it != m_held.end() && it->first.first == id; ++it) {
        const HeldFile &p = *it->second;
        if (!p.deleteFile && p.parsed && p.parsed->find(uid))
            return p.fileName;
    }
    const QString onDisk = folder.index.fileOfUid(uid);
    // If the file on disk is held, the loop above has already looked through its held text without
    // finding the UID, so a held change took the event out and the index entry no longer applies.
    if (onDisk.isEmpty() || m_held.count({id, onDisk}))
        return {};
    return onDisk;
}

// A held removal gives the same answer as a missing file, so callers need not tell them apart.
std::optional<QByteArray> CalendarChangeJournal::currentBytes(CalendarFolder &folder, const QString &fileName)
{
    const auto it = m_held.find({folder.info.calendarIdentifier, fileName});
    if (it != m_held.end()) {
        if (it->second->deleteFile)
            return std::nullopt;
        return it->second->bytes;
    }
    return CalendarFolderTree::read(CalendarFolderTree::pathOf(folder, fileName));
}

// Finds the entry of a file or creates it from the disk. The base is read only on creation: later
// changes must not refresh it, or write would miss what another program did in between. A new
// entry has no parsed text until setOutcome succeeds.
CalendarChangeJournal::HeldFile &CalendarChangeJournal::heldFor(CalendarFolder &folder, const QString &fileName)
{
    const Key key{folder.info.calendarIdentifier, fileName};
    auto it = m_held.find(key);
    if (it == m_held.end()) {
        auto p = std::make_unique<HeldFile>();
        p->calendarId = key.first;
        p->fileName = fileName;
        const std::optional<QByteArray> base = CalendarFolderTree::read(CalendarFolderTree::pathOf(folder, fileName));
        p->baseExists = base.has_value();
        p->baseBytes = base.value_or(QByteArray());
        p->deleteFile = !p->baseExists;
        p->bytes = p->baseBytes;
        it = m_held.emplace(key, std::move(p)).first;
    }
    return *it->second;
}

Result<void> CalendarChangeJournal::setOutcome(HeldFile &held, bool deleteFile, const QByteArray &bytes)
{
    std::shared_ptr<const IcsFile> parsed;
    // The new text is parsed before any field is touched, so a text that cannot be read back
    // leaves the earlier outcome in place.
    if (!deleteFile) {
        parsed = IcsFile::parse(bytes, stemOf(held.fileName));
        if (!parsed->error.isEmpty())
            return Result<void>::failure(
                QStringLiteral("The change could not be written as a readable event (%1).").arg(parsed->error));
    }
    held.deleteFile = deleteFile;
    held.bytes = deleteFile ? QByteArray() : bytes;
    held.parsed = std::move(parsed);
    return success();
}

// Takes one of three paths: a new event gets a file of its own, an event whose calendar differs
// from its home is moved, and anything else is changed in place. Nothing reaches the disk here.
// The event is taken by reference because a first save or a move updates its identity.
Result<void> CalendarChangeJournal::save(CalendarEvent &event, Span span)
{
    using Fail = Result<void>;
    if (!event.calendar())
        return Fail::failure(QStringLiteral("The event has no calendar."));
    CalendarFolder *target = m_tree.folder(event.calendar()->calendarIdentifier);
    if (!target)
        return Fail::failure(QStringLiteral("The calendar “%1” no longer exists.").arg(event.calendar()->title));
    if (!target->info.allowsContentModifications)
        return Fail::failure(QStringLiteral("The calendar “%1” is read-only.").arg(target->info.title));
    if (!event.startDate().isValid())
        return Fail::failure(QStringLiteral("The event has no start."));
    if (!event.endDate().isValid())
        return Fail::failure(QStringLiteral("The event has no end."));
    // Equal times pass, so an event may have zero length.
    if (event.endDate() < event.startDate())
        return Fail::failure(QStringLiteral("The event's end is before its start."));
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // An empty UID marks an event that was never saved. The generated UID also names its file.
    if (event.d->uid.isEmpty()) {
        const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString fileName = uid + QStringLiteral(".ics");
        m_tree.ensureFiles({target});
        HeldFile &held = heldFor(*target, fileName);
        if (Result<void> set = setOutcome(held, false, IcsWriter::newFile(event, uid, now)); !set)
            return set;
        held.uids.insert(uid);
        // The identity is set only after the text was accepted, so a failed save leaves the event
        // as new. Clearing the recurrence fields makes the next save address it as a single event.
        event.d->uid = uid;
        event.d->homeCalendarId = target->info.calendarIdentifier;
        event.m_recurring = false;
        event.m_detached = false;
        event.m_occurrenceDate = QDateTime();
        event.setCalendar(target->info);
        return success();
    }

    // homeCalendarId says where the event is stored, calendar() where the caller wants it; when
    // they differ, the save is a move.
    CalendarFolder *home = m_tree.folder(event.d->homeCalendarId);
    if (!home)
        return Fail::failure(QStringLiteral("The event no longer exists."));
    const QString fileName = fileOfUid(*home, event.d->uid);
    const std::optional<QByteArray> bytes = fileName.isEmpty() ? std::nullopt : currentBytes(*home, fileName);
    if (!bytes)
        return Fail::failure(QStringLiteral("The event no longer exists."));
    // An occurrence is addressed by its original start in milliseconds since the epoch, with 0
    // when there is none.
    IcsWriter::Target where{event.d->uid, stemOf(fileName), event.m_recurring,
                            event.m_occurrenceDate.isValid() ? event.m_occurrenceDate.toMSecsSinceEpoch() : 0};

    if (home != target) {
        if (event.m_recurring)
            return Fail::failure(QStringLiteral("A repeating event cannot be moved to another calendar."));
        if (!home->info.allowsContentModifications)
            return Fail::failure(QStringLiteral("The calendar “%1” is read-only.").arg(home->info.title));
        // The move keeps the file name, so both the UID and the name must be free in the target,
        // on disk as well as in the journal.
        if (!fileOfUid(*target, event.d->uid).isEmpty() || holds(target->info.calendarIdentifier, fileName)
            || target->files.count(fileName))
            return Fail::failure(QStringLiteral("The calendar “%1” already holds this event.").arg(target->info.title));
        // Both halves of the move are worked out before either is held, so a failure in IcsWriter
        // leaves the journal unchanged.
        const IcsWriter::Result moved = IcsWriter::extract(*bytes, where, event, now);
        if (moved.kind == IcsWriter::Result::Kind::Failed)
            return Fail::failure(moved.error);
        IcsWriter::Target whole = where;
        whole.recurring = false;
        const IcsWriter::Result left = IcsWriter::remove(*bytes, whole, Span::ThisEvent);
        if (left.kind == IcsWriter::Result::Kind::Failed)
            return Fail::failure(left.error);

        HeldFile &in = heldFor(*target, fileName);
        if (Result<void> set = setOutcome(in, false, moved.bytes); !set) {
            // The check above made sure this file was not held before, so the erase drops only the
            // entry just created.
            m_held.erase({target->info.calendarIdentifier, fileName});
            return set;
        }
        in.uids.insert(event.d->uid);
        HeldFile &out = heldFor(*home, fileName);
        out.ops.push_back({Op::Kind::Remove, whole, event, Span::ThisEvent});
        // Keeps a commit from taking the event out of its old file while the new one is still
        // unwritten.
        out.requires_ = Key(target->info.calendarIdentifier, fileName);
        out.uids.insert(event.d->uid);
        if (Result<void> set = setOutcome(out, left.kind == IcsWriter::Result::Kind::Delete, left.bytes); !set)
            return set;
        event.d->homeCalendarId = target->info.calendarIdentifier;
        return success();
    }

    const IcsWriter::Result result = IcsWriter::save(*bytes, where, event, span, now);
    switch (result.kind) {
    case IcsWriter::Result::Kind::Failed:
        return Fail::failure(result.error);
    case IcsWriter::Result::Kind::Unchanged:
        break;
    case IcsWriter::Result::Kind::Rewrite:
    case IcsWriter::Result::Kind::Delete: {
        HeldFile &held = heldFor(*home, fileName);
        if (Result<void> set = setOutcome(held, result.kind == IcsWriter::Result::Kind::Delete, result.bytes); !set)
            return set;
        // Recorded only after setOutcome accepted the text, so a rejected change is never
        // replayed.
        held.ops.push_back({Op::Kind::Save, where, event, span, result.changedFields});
        held.uids.insert(event.d->uid);
        break;
    }
    }
    return success();
}

Result<void> CalendarChangeJournal::remove(const CalendarEvent &event, Span span)
{
    using Fail = Result<void>;
    if (event.d->uid.isEmpty())
        return Fail::failure(QStringLiteral("The event has not been saved."));
    CalendarFolder *home = m_tree.folder(event.d->homeCalendarId);
    if (!home)
        return Fail::failure(QStringLiteral("The calendar of the event no longer exists."));
    if (!home->info.allowsContentModifications)
        return Fail::failure(QStringLiteral("The calendar “%1” is read-only.").arg(home->info.title));
    const QString fileName = fileOfUid(*home, event.d->uid);
    const std::optional<QByteArray> bytes = fileName.isEmpty() ? std::nullopt : currentBytes(*home, fileName);
    // An event that is already gone counts as removed.
    if (!bytes)
        return success();

    const IcsWriter::Target where{event.d->uid, stemOf(fileName), event.m_recurring,
                                  event.m_occurrenceDate.isValid() ? event.m_occurrenceDate.toMSecsSinceEpoch() : 0};
    const IcsWriter::Result result = IcsWriter::remove(*bytes, where, span);
    switch (result.kind) {
    case IcsWriter::Result::Kind::Failed:
        return Fail::failure(result.error);
    case IcsWriter::Result::Kind::Unchanged:
        break;
    case IcsWriter::Result::Kind::Rewrite:
    case IcsWriter::Result::Kind::Delete: {
        const Key key{home->info.calendarIdentifier, fileName};
        HeldFile &held = heldFor(*home, fileName);
        if (Result<void> set = setOutcome(held, result.kind == IcsWriter::Result::Kind::Delete, result.bytes); !set)
            return set;
        if (!held.baseExists && held.deleteFile) {
            // A new event removed before it was ever written: nothing is left to write.
            m_held.erase(key);
            // The erase destroyed held, so it must not be used after this point.
            break;
        }
        held.ops.push_back({Op::Kind::Remove, where, event, span});
        held.uids.insert(event.d->uid);
        break;
    }
    }
    return success();
}

// True means the entry can be dropped, even if nothing had to be written; written.wrote is set
// only when the disk was changed.
bool CalendarChangeJournal::write(HeldFile &p, const QDateTime &now, Written &written)
{
    CalendarFolder *folder = m_tree.folder(p.calendarId);
    if (!folder) {
        written.failures << QStringLiteral("The calendar of a changed event no longer exists.");
        return false;
    }
    const QByteArray systemPath = CalendarFolderTree::pathOf(*folder, p.fileName);
    const QString path = folder->path + QLatin1Char('/') + p.fileName;
    const std::optional<QByteArray> onDisk = CalendarFolderTree::read(systemPath);
    // Works on copies, so a failed replay or write leaves the held outcome as it was for the next
    // commit.
    bool deleteFile = p.deleteFile;
    QByteArray bytes = p.bytes;
    std::shared_ptr<const IcsFile> parsed = p.parsed;

    if (onDisk.has_value() != p.baseExists || onDisk.value_or(QByteArray()) != p.baseBytes) {
        // Another program changed the file since: make the held changes again on its new text.
        if (!p.baseExists) {
            written.failures << QStringLiteral("Another program created %1 meanwhile.").arg(path);
            return false;
        }
        if (!onDisk) {
            // With the file gone, held removals have nothing left to do, but a save among them
            // would be lost and is reported.
            const bool onlyRemovals = std::all_of(p.ops.cbegin(), p.ops.cend(),
                                                  [](const Op &op) { return op.kind == Op::Kind::Remove; });
            if (!onlyRemovals) {
                written.failures << QStringLiteral("Another program removed %1 meanwhile.").arg(path);
                return false;
            }
            return true;
        }
        QByteArray current = *onDisk;
        bool removed = false;
        // Each change applies to the result of the one before. A Delete ends the loop, as no text
        // is left to change; Unchanged keeps the current text.
        for (const Op &op : p.ops) {
            const IcsWriter::Result r = op.kind == Op::Kind::Save
                ? IcsWriter::save(current, op.target, op.event, op.span, now, op.fields)
                : IcsWriter::remove(current, op.target, op.span);
            if (r.kind == IcsWriter::Result::Kind::Failed) {
                written.failures << r.error;
                return false;
            }
            if (r.kind == IcsWriter::Result::Kind::Delete) {
                removed = true;
                break;
            }
            if (r.kind == IcsWriter::Result::Kind::Rewrite)
                current = r.bytes;
        }
        // The other program's text already contains the held changes, so there is nothing to
        // write.
        if (!removed && current == *onDisk)
            return true;
        deleteFile = removed;
        bytes = current;
        parsed = removed ? nullptr : IcsFile::parse(bytes, stemOf(p.fileName));
    }

    if (deleteFile) {
        // ENOENT means the file vanished after it was read, which is the wanted result anyway.
        if (onDisk && ::unlink(systemPath.constData()) != 0 && errno != ENOENT) {
            written.failures << QStringLiteral("%1 could not be removed.").arg(path);
            return false;
        }
        m_tree.recordRemoved(*folder, p.fileName);
    } else {
        const QString error = writeAtomically(systemPath, bytes);
        if (!error.isEmpty()) {
            written.failures << QStringLiteral("%1 could not be written: %2").arg(path, error);
            return false;
        }
        // The tree learns of the new text only once it is on disk, as with the removal above.
        m_tree.recordWritten(*folder, p.fileName, std::move(parsed));
    }
    written.wrote = true;
    return true;
}

CalendarChangeJournal::Written CalendarChangeJournal::commit(const std::optional<QString> &uid)
{
    Written written;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // New files first, so that a moved event is written in its new calendar before it leaves the old one.
    for (const bool creations : {true, false}) {
        for (auto it = m_held.begin(); it != m_held.end();) {
            HeldFile &p = *it->second;
            // The first pass skips files that had a base and the second those that had none, so
            // each entry belongs to exactly one pass.
            if (p.baseExists == creations || (uid && !p.uids.contains(*uid))) {
                ++it;
                continue;
            }
            // A successful write erases its entry, so a required file that is still held has not
            // been written.
            if (p.requires_ && m_held.count(*p.requires_)) {
                written.failures << QStringLiteral("An event was not moved, as its new calendar could not be written.");
                ++it;
                continue;
            }
            if (write(p, now, written))
                it = m_held.erase(it);
            else
                ++it;
        }
    }
    return written;
}
