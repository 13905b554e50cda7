/*
 * Turns inotify events for a set of folders into folderChanged and overflowed signals.
 * setFolders() brings the watches in line with a list; poll() drains the event queue, run by the
 * socket notifier or called directly by the tree. Both share two maps, path to watch descriptor
 * and back, which must change together.
 */
#include "platform/calendarstore/calendar_folder_watcher.h"

#include "platform/calendarstore/calendar_folder_tree.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

CalendarFolderWatcher::CalendarFolderWatcher(QObject *parent) : QObject(parent)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CalendarFolderWatcher::poll);
}

CalendarFolderWatcher::~CalendarFolderWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CalendarFolderWatcher::setFolders(const QStringList &folders)
{
    if (m_fd < 0)
        return;
    const QSet<QString> wanted(folders.cbegin(), folders.cend());
    for (auto it = m_watchOf.begin(); it != m_watchOf.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // The kernel answers a removal with IN_IGNORED; as the descriptor has left m_folderOf by
        // then, poll() drops that event instead of reporting a change.
        inotify_rm_watch(m_fd, it.value());
        m_folderOf.remove(it.value());
        it = m_watchOf.erase(it);
    }
    for (const QString &folder : folders) {
        if (m_watchOf.contains(folder))
            continue;
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), watchMask);
        // A folder that cannot be watched stays out of the maps, so the next setFolders() tries it
        // again.
        if (wd < 0)
            continue;
        m_watchOf.insert(folder, wd);
        m_folderOf.insert(wd, folder);
    }
}

void CalendarFolderWatcher::poll()
{
    if (m_fd < 0)
        return;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        // The descriptor is non-blocking: an empty queue gives -1 with EAGAIN, which ends the
        // loop.
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        for (ssize_t offset = 0; offset < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            // Records vary in length with the name; stepping on here lets every `continue` below
            // reach the next one.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            // An overflow event has descriptor -1, so the folder lookup below would drop it.
            if (event->mask & IN_Q_OVERFLOW) {
                emit overflowed();
                continue;
            }
            const QString folder = m_folderOf.value(event->wd);
            if (event->mask & IN_IGNORED) {
                // The folder is gone (or no longer watched).
                if (m_folderOf.remove(event->wd))
                    m_watchOf.remove(folder);
                if (!folder.isEmpty())
                    emit folderChanged(folder, QString());
                continue;
            }
            if (folder.isEmpty())
                continue;
            // Without a name the event concerns the folder itself, and the tree marks a calendar
            // folder's files and metadata dirty.
            const QString name = event->len ? CalendarFolderTree::decodeName(QByteArray(event->name)) : QString();
            emit folderChanged(folder, name);
        }
    }
}
