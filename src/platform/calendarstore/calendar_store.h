#pragma once

#include "platform/calendarstore/calendar.h"
#include "platform/calendarstore/calendar_event.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CalendarFolderWatcher;
class Preferences;
struct IcsFile;

// The user's calendars: a folder tree of iCalendar files (the vdir layout that calendar sync tools
// keep up to date), read and written with libical.
//
//   <root>/<source>/<calendar>/<uid>.ics     root: $QUORUMDESK_CALENDAR_ROOT, else
//   <root>/<calendar>/<uid>.ics              $XDG_DATA_HOME/calendars
//
// A folder under the root that holds .ics files is a calendar without a source; any other folder
// there is a source (account) whose folders are its calendars. Hidden files carry our metadata
// (".displayname" and ".type" of a source, ".read-only" and ".default" of a calendar) so that
// other calendar tools are not confused; "displayname" and "color" are the vdir metadata files.
//
// Saves and removals are held until commit(); queries already see them. Every write replaces a
// whole file through a temporary file in the same folder. A file that cannot be read is skipped,
// reported once, and never rewritten or deleted. Changes by other programs are seen through a
// folder watcher and announced, like our own commits, by one storeChanged() per burst.
//
// GUI thread only: every operation and everything it returns. Files are parsed on worker threads
// while the calling operation waits.
class CalendarStore : public QObject {
    Q_OBJECT
public:
    enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, FullAccess = 3, WriteOnly = 4 };
    using Span = CalendarSpan;

    // What the access dialog is asked: the folder it is about, and whether it is there to be read.
    struct AccessRequest {
        QString rootPath;
        bool rootAvailable = false;
    };
    // Asks the user and gives their answer (true: allowed). Without a usable root it only informs.
    using AccessPrompt = std::function<QCoro::Task<bool>(AccessRequest)>;

    struct AccessResult {
        bool granted = false;
        std::optional<QString> error;
    };

    struct Options {
        // Empty: defaultRootPath().
        QString rootPath;
        // Null: Preferences::shared().
        Preferences *preferences = nullptr;
        // Empty: the calendar access dialog.
        AccessPrompt prompt;
    };

    // Preferences key of the user's answer: "granted" or "denied".
    static inline const QString accessKey = QStringLiteral("calendarStoreAccess");

    explicit CalendarStore(QObject *parent = nullptr);
    explicit CalendarStore(Options options, QObject *parent = nullptr);
    ~CalendarStore() override;

    static QString defaultRootPath();
    const QString &rootPath() const { return m_root; }

    // Restricted while the root folder is missing or cannot be read; otherwise the user's answer.
    AuthorizationStatus authorizationStatus() const;
    // Asks the user unless access is already granted. Without a usable root the dialog names the
    // folder it looked for and the result carries an error.
    QCoro::Task<AccessResult> requestFullAccessToEvents();

    // Every calendar, by source folder then calendar folder name; empty without access.
    QList<Calendar> calendars();
    std::optional<Calendar> calendar(const QString &calendarIdentifier);
    // The calendar whose folder holds ".default", if any.
    std::optional<Calendar> defaultCalendarForNewEvents();

    // Every event of these calendars that overlaps [start, end), each occurrence of a repeating
    // event on its own, ordered by start. An event of no length counts when it lies in the span.
    QList<CalendarEvent> events(const QDateTime &start, const QDateTime &end, const QList<Calendar> &calendars);
    // The same over every calendar.
    QList<CalendarEvent> events(const QDateTime &start, const QDateTime &end);

    // A new, unsaved event of this store.
    CalendarEvent newEvent() const { return {}; }

    // Stores the event (a new one gets its identifier), held until commit() unless `commit`.
    // Fails without a calendar, start or end, with an end before the start, or in a calendar that
    // allows no changes. Times are kept to the second.
    bool save(CalendarEvent &event, Span span, bool commit, QString *error = nullptr);
    // Removes a single event, one occurrence (ThisEvent) or an occurrence and every later one
    // (FutureEvents). Removing what is already gone succeeds.
    bool remove(const CalendarEvent &event, Span span, bool commit, QString *error = nullptr);
    // Writes every held change. A change that cannot be written stays held and is reported.
    bool commit(QString *error = nullptr);
    // Drops every held change.
    void reset();
    bool hasPendingChanges() const { return !m_pending.empty(); }

    // Reads the folder tree again (files whose size and time are unchanged are not parsed again).
    void refreshSourcesIfNecessary();

    // Files skipped because they cannot be read, with the reason.
    QHash<QString, QString> unreadableFiles() const { return m_unreadable; }

signals:
    void storeChanged();
    // Once for each unreadable file (again only when the file changes and still cannot be read).
    void unreadableFileFound(const QString &path, const QString &reason);

private:
    struct FileEntry;
    struct CalendarState;
    struct PendingOp;
    struct PendingFile;
    struct ParseJob;
    struct Hit;

    bool hasAccess(QString *error) const;
    bool rootUsable() const;

    void pollWatcher();
    void onFolderChanged(const QString &folder, const QString &name);
    void markEverythingDirty();
    void scheduleChanged();

    void ensureStructure();
    void readCalendarMetadata(CalendarState &calendar);
    void ensureFiles(const std::vector<CalendarState *> &calendars);
    // Runs task(0) … task(count - 1) on the worker threads and this one; alone below the threshold.
    void runInParallel(size_t count, size_t threshold, const std::function<void(size_t)> &task);
    void reportUnreadable(const QString &path, qint64 size, qint64 mtime, const QString &reason);
    void updateWatches();

    CalendarState *stateOf(const QString &calendarIdentifier);
    // The file of a UID in a calendar as queries see it (held changes included), or empty.
    QString fileOfUid(CalendarState &calendar, const QString &uid);
    // The text of a file as queries see it; false when it is not there.
    bool currentBytes(CalendarState &calendar, const QString &fileName, QByteArray *bytes);
    PendingFile &pendingFor(CalendarState &calendar, const QString &fileName);
    bool setPendingResult(PendingFile &pending, bool deleteFile, const QByteArray &bytes, QString *error);

    void collect(CalendarState &calendar, qint64 fromMs, qint64 toMs, std::vector<Hit> &out);

    QString m_root;
    Preferences *m_preferences;
    AccessPrompt m_prompt;

    std::vector<std::unique_ptr<CalendarState>> m_calendars;
    QHash<QString, CalendarState *> m_calendarById;
    QSet<QString> m_structureFolders;
    QHash<QString, QString> m_calendarByPath;
    bool m_structureDirty = true;

    // Held changes by calendar identifier and file name.
    std::map<std::pair<QString, QString>, std::unique_ptr<PendingFile>> m_pending;

    CalendarFolderWatcher *m_watcher;
    QTimer m_changeTimer;
    QElapsedTimer m_burst;
    QThreadPool m_pool;

    QHash<QString, QString> m_unreadable;
    QSet<QString> m_reported;
};
