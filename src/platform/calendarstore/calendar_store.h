#pragma once

#include "core/result.h"
#include "platform/calendarstore/calendar.h"
#include "platform/calendarstore/calendar_event.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CalendarChangeJournal;
class CalendarFolderTree;
struct CalendarFolder;
class Preferences;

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
// The work is shared by three parts: the folder tree (calendars, every file's parse, each
// calendar's query index), the change journal (held changes and their commit) and this facade,
// which checks access and turns what they hold into events.
//
// GUI thread only: every operation and everything it returns. Files are parsed on worker threads
// while the calling operation waits.
struct CalendarQueryHit;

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
    // Asks the user and gives their answer (true: allowed, false: refused); none when the user
    // dismissed the question without deciding. Without a usable root it only informs.
    using AccessPrompt = std::function<QCoro::Task<std::optional<bool>>(AccessRequest)>;

    struct Options {
        // Empty: defaultRootPath().
        QString rootPath;
        // Null: Preferences::shared().
        Preferences *preferences = nullptr;
        // How the user is asked; empty: nobody is asked and access is not granted.
        AccessPrompt prompt;
    };

    // Preferences key of the user's answer: "granted" or "denied".
    static inline const QString accessKey = QStringLiteral("calendarStoreAccess");

    explicit CalendarStore(QObject *parent = nullptr);
    explicit CalendarStore(Options options, QObject *parent = nullptr);
    ~CalendarStore() override;

    static QString defaultRootPath();
    const QString &rootPath() const;

    // Restricted while the root folder is missing or cannot be read; otherwise the user's answer.
    AuthorizationStatus authorizationStatus() const;
    // Asks the user unless access is already granted: whether it is granted. Fails without a usable
    // root (the prompt is then told the folder it looked for) or when the store is gone meanwhile.
    QCoro::Task<Result<bool>> requestFullAccessToEvents();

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

    // The occurrences of this event's series that were changed on their own, wherever they lie
    // (held changes included), in the order of their starts in the series; empty for a single event.
    QList<CalendarEvent> changedOccurrences(const CalendarEvent &event);

    // A new, unsaved event of this store.
    CalendarEvent newEvent() const { return {}; }

    // Stores the event (a new one gets its identifier), held until commit(). Fails without a
    // calendar, start or end, with an end before the start, or in a calendar that allows no
    // changes. Times are kept to the second.
    Result<void> save(CalendarEvent &event, Span span);
    // Removes a single event, one occurrence (ThisEvent) or an occurrence and every later one
    // (FutureEvents), held until commit(). Removing what is already gone succeeds.
    Result<void> remove(const CalendarEvent &event, Span span);
    // Writes every held change. A change that cannot be written stays held and is reported.
    Result<void> commit();
    // Writes the held changes of this event alone and reports their outcome only: a write of its
    // own is not failed by another change that could not be written.
    Result<void> commit(const CalendarEvent &event);
    // Drops every held change.
    void reset();
    bool hasPendingChanges() const;

    // Reads the folder tree again (files whose size and time are unchanged are not parsed again).
    void refreshSourcesIfNecessary();

    // Files skipped because they cannot be read, with the reason.
    QHash<QString, QString> unreadableFiles() const;

    // Counts the changes storeChanged() announces: every commit that wrote and every change by
    // another program; and the latter alone. A caller can tell from them whether an announcement
    // brings anything besides its own writes.
    quint64 revision() const { return m_revision; }
    quint64 outsideRevision() const { return m_outsideRevision; }

signals:
    // After a burst of changes (our own commits and other programs' changes alike).
    void storeChanged();
    // Once for each unreadable file (again only when the file changes and still cannot be read).
    void unreadableFileFound(const QString &path, const QString &reason);

private:
    Result<void> access() const;

    void scheduleChanged();
    Result<void> commitWith(const std::optional<QString> &uid);

    Preferences *m_preferences;
    AccessPrompt m_prompt;
    CalendarFolderTree *m_tree;
    std::unique_ptr<CalendarChangeJournal> m_journal;

    // The details of each calendar as events were last handed out with them, under a revision
    // that changes whenever they do (a new name or colour): events made under an older revision
    // are made anew.
    struct HandedCalendar {
        Calendar info;
        quint64 revision = 0;
        // The same details, as the events made under them share them.
        CalendarEvent::SharedCalendar shared;
    };
    QHash<QString, HandedCalendar> m_handedCalendars;
    // The details events of this calendar are handed out under now.
    const HandedCalendar &handedCalendar(const CalendarFolder &folder);
    // The event to hand out for one occurrence a query found, under its calendar's details.
    static CalendarEvent occurrence(const CalendarQueryHit &hit, const HandedCalendar &calendar);
    quint64 m_lastRevision = 0;
    // A query's occurrences, kept for the next query.
    std::vector<CalendarQueryHit> m_queryHits;

    QTimer m_changeTimer;
    QElapsedTimer m_burst;
    quint64 m_revision = 0;
    quint64 m_outsideRevision = 0;
};
