#pragma once

#include "platform/calendarstore/calendar.h"
#include "platform/calendarstore/calendar_query_index.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CalendarFolderWatcher;
struct IcsFile;

// Size, time and inode of a file: a file whose three are unchanged is not read again.
struct CalendarFileStat {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;

    friend bool operator==(const CalendarFileStat &, const CalendarFileStat &) = default;
};

// One calendar folder: what it says about itself, its .ics files as last read, and their index.
struct CalendarFolder {
    struct File {
        CalendarFileStat stat;
        std::shared_ptr<const IcsFile> parsed;
    };

    Calendar info;
    QString path;
    QString folderName;
    bool isDefault = false;
    std::map<QString, File> files;
    CalendarQueryIndex index;

    // The whole folder must be listed again / its metadata files read again.
    bool filesDirty = true;
    bool metaDirty = true;
    // Files the watcher named since they were last read.
    QSet<QString> changedFiles;
};

// The calendar root as folders of calendars, with every file's parse kept (by size, time and inode)
// and each calendar's query index in step with it. A changed file named by the folder watcher is
// read again on its own; only a change to the folder structure, or a watcher that lost events,
// lists folders again. Files are parsed on worker threads while the calling operation waits.
class CalendarFolderTree : public QObject {
    Q_OBJECT
public:
    explicit CalendarFolderTree(QString root, QObject *parent = nullptr);
    ~CalendarFolderTree() override;

    const QString &root() const { return m_root; }
    // Whether the root folder is there and may be read.
    bool rootUsable() const;

    // Brings the list of calendars and their metadata up to date.
    void ensureStructure();
    // Brings the files of these calendars, and their indexes, up to date.
    void ensureFiles(const std::vector<CalendarFolder *> &folders);

    const std::vector<std::unique_ptr<CalendarFolder>> &folders() const { return m_folders; }
    CalendarFolder *folder(const QString &calendarIdentifier) const;

    // Everything may have changed: list and read again on the next use.
    void markEverythingDirty();

    // Our own writes: the folder's file `name` now holds `parsed` / is gone.
    void recordWritten(CalendarFolder &folder, const QString &name, std::shared_ptr<const IcsFile> parsed);
    void recordRemoved(CalendarFolder &folder, const QString &name);

    // A file with a repeat rule too long for a query to follow: listed with the unreadable files,
    // as not fully read, while the occurrences found are still shown.
    void reportNotFullyRead(const CalendarFolder &folder, const QString &name);

    // Files skipped because they cannot be read (or not fully read), with the reason.
    const QHash<QString, QString> &unreadableFiles() const { return m_unreadable; }

    // A file name as the folder lists it, and back: bytes that are not UTF-8 are kept as escapes
    // (lone surrogates U+DC80-U+DCFF), so every name reaches its file again.
    static QString decodeName(const QByteArray &bytes);
    static QByteArray encodeName(const QString &name);
    // The path of a folder's file, as the system spells it.
    static QByteArray pathOf(const CalendarFolder &folder, const QString &name);
    // The whole text of a file; nullopt when it cannot be read.
    static std::optional<QByteArray> read(const QByteArray &path);

signals:
    // Something under the root changed (seen by the watcher).
    void changed();
    // Once for each unreadable file (again only when the file changes and still cannot be read).
    void unreadableFileFound(const QString &path, const QString &reason);

private:
    struct ParseJob;

    void pollWatcher();
    void onFolderChanged(const QString &folder, const QString &name);
    // Whether the folder's file is (still) what was last read or written there, or is gone as
    // recorded.
    bool isAsRecorded(const CalendarFolder &folder, const QString &name) const;
    void readMetadata(CalendarFolder &folder);
    void updateWatches();
    void parse(std::vector<ParseJob> &jobs);
    void settle(CalendarFolder &folder, const QString &name, const CalendarFileStat &stat,
                std::shared_ptr<const IcsFile> parsed);
    void reindex(CalendarFolder &folder);
    void reportUnreadable(const QString &path, const CalendarFileStat &stat, const QString &reason);
    // Runs task(0) … task(count - 1) on this thread and as many worker threads as give each thread
    // at least `perThread` tasks.
    void runInParallel(size_t count, size_t perThread, const std::function<void(size_t)> &task);

    QString m_root;
    std::vector<std::unique_ptr<CalendarFolder>> m_folders;
    QHash<QString, CalendarFolder *> m_byId;
    QHash<QString, CalendarFolder *> m_byPath;
    QSet<QString> m_structureFolders;
    bool m_structureDirty = true;

    CalendarFolderWatcher *m_watcher;
    QThreadPool m_pool;

    QHash<QString, QString> m_unreadable;
    QSet<QString> m_reported;
};
