#pragma once

#include "platform/calendarstore/calendar.h"
#include "platform/calendarstore/calendar_event.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class IcsSeries;
struct IcsBudget;
struct IcsEventData;
struct IcsFile;

// The event a query last handed out for one occurrence, and the store's revision of the calendar's
// details it was made under. The index keeps it with the occurrence: the index lies in
// order of start and the parsed events all over the heap, so a query hands out what it made before
// without reaching into the parse, which in a large store is a cache miss at every event.
struct CalendarQueryMade {
    std::optional<CalendarEvent> event;
    quint64 revision = 0;
};

// One occurrence a query found, with what the event is made from and where the index keeps what
// was made of it (null: the index keeps nothing for it).
struct CalendarQueryHit {
    qint64 startMs;
    qint64 endMs;
    const IcsEventData *data;
    const IcsSeries *series;
    const Calendar *calendar;
    CalendarQueryMade *made;
    qint64 key;
    bool recurring;
    bool detached;
};

// What queries of one calendar walk: its single events by start (the longest one bounds how far
// back a span must look), its repeating ones, and the file of each UID. Kept in step with the
// calendar's files one file at a time, so a changed file costs the same in a small calendar and a
// large one. Entries point into the parsed files and at the file names the caller keeps; the
// caller removes a file's entries before it lets go of either.
class CalendarQueryIndex {
public:
    // Files by name, as the folder tree holds them.
    using Files = std::map<QString, std::shared_ptr<const IcsFile>>;

    // Indexes every file anew.
    void rebuild(const std::vector<std::pair<const QString *, const IcsFile *>> &files);
    // Takes out the entries of the file `name` (its old parse `was`) and adds those of `now`
    // (null: the file is gone). `lookup` finds another file of a UID this file held, by the order
    // of file names, when UIDs are shared between files.
    void replace(const QString *name, const IcsFile *was, const IcsFile *now,
                 const std::function<QString(const QString &uid)> &lookup);

    // The file that holds this UID on disk (the first by name when several do), or empty.
    QString fileOfUid(const QString &uid) const { return m_fileOfUid.value(uid); }

    // Every occurrence in [fromMs, toMs) of the files `skip` does not reject (held files stand in
    // for theirs), in no particular order. The files with a rule too long to follow through the
    // span, or past what the query's budget allows, are added to `cutShort`.
    void collect(qint64 fromMs, qint64 toMs, const Calendar *calendar,
                 const std::function<bool(const QString &fileName)> &skip, std::vector<CalendarQueryHit> &out,
                 QSet<QString> &cutShort, IcsBudget &budget) const;
    // Every occurrence of one series in [fromMs, toMs); false when a rule was too long to follow.
    static bool collectSeries(const IcsSeries &series, qint64 fromMs, qint64 toMs, const Calendar *calendar,
                              std::vector<CalendarQueryHit> &out, IcsBudget *budget = nullptr);

    size_t singleCount() const { return m_singles.size(); }
    // How many series repeat by the minute or second.
    size_t frequentCount() const { return m_frequentCount; }

private:
    struct Single {
        qint64 startMs;
        qint64 endMs;
        const IcsSeries *series;
        const QString *fileName;
        mutable CalendarQueryMade made = {};
    };
    struct Repeating {
        // The series' bounds, kept here so that a query passes over series outside its span
        // without reaching into each one.
        qint64 earliestStartMs;
        qint64 latestEndMs;
        const IcsSeries *series;
        const QString *fileName;
        // Expanded for each span asked instead of kept in the window: a frequent series, or one
        // the window could not hold.
        mutable bool perSpan = false;
    };

    // An occurrence of a repeating series in the window; `calendar` is filled in by collect().
    struct WindowEntry {
        CalendarQueryHit hit;
        const QString *fileName;
        mutable CalendarQueryMade made = {};
    };

    void add(const QString *name, const IcsFile &file, bool sorted);
    void remove(const QString *name, const IcsFile &file, const std::function<QString(const QString &uid)> &lookup);
    // Expands every repeating series over [fromMs, toMs) anew.
    void fillWindow(qint64 fromMs, qint64 toMs) const;
    // Puts the occurrences of one series (just added) in the window, in query order.
    void addToWindow(const Repeating &repeating);

    std::vector<Single> m_singles;
    // The length of the longest single event ever indexed here; only a bound, so it never shrinks.
    qint64 m_longestSingleMs = 0;
    std::vector<Repeating> m_repeating;
    // The occurrences of the repeating series over a stretch of time around the last queries, by
    // start (ties in the order of m_repeating), kept in step with each file: a query reads only
    // what lies in its span instead of asking every series.
    mutable std::vector<WindowEntry> m_window;
    mutable qint64 m_windowFromMs = 0;
    mutable qint64 m_windowToMs = -1;
    mutable qint64 m_windowLongestMs = 0;
    QHash<QString, QString> m_fileOfUid;
    // Whether some UID was found in more than one file: removals then look for the next holder.
    bool m_sharedUids = false;
    size_t m_frequentCount = 0;
};
