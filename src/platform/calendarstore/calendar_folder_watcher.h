#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// Tells which folders of the calendar tree changed, through inotify: additions, removals, renames
// and writes of the entries inside each watched folder (a directory watch alone would miss a file
// rewritten in place). Events are read when the event loop gets to them, or at once by poll().
class CalendarFolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit CalendarFolderWatcher(QObject *parent = nullptr);
    ~CalendarFolderWatcher() override;

    // False when inotify is not available; the store then rescans every folder it reads.
    bool isActive() const { return m_fd >= 0; }

    // Watches exactly these folders from now on.
    void setFolders(const QStringList &folders);

    // Reads every event already waiting, without blocking.
    void poll();

signals:
    // Something in `folder` changed: the entry `name`, or the folder itself when `name` is empty.
    void folderChanged(const QString &folder, const QString &name);
    // The kernel dropped events: anything may have changed.
    void overflowed();

private:
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<QString, int> m_watchOf;
    QHash<int, QString> m_folderOf;
};
