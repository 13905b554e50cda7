#pragma once

#include "platform/calendarstore/calendar_event.h"
#include "platform/calendarstore/ics_zone.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

struct icalcomponent_impl;
struct icalproperty_impl;
struct icalrecurrencetype;

// A DATE or DATE-TIME value as read from a property, with the clock it is read on.
struct IcsTime {
    bool valid = false;
    bool isDate = false;
    QDate date;
    QTime time;
    // UTC, local (floating and DATE values) or the zone of the TZID.
    std::shared_ptr<const IcsZone> zone;
    // The instant; for a DATE, local midnight of that day.
    qint64 ms = 0;

    static IcsTime read(icalproperty_impl *property, IcsZoneTable &zones);
};

// Which revision of its event a VEVENT without RECURRENCE-ID is: a file may hold an event and its
// later revisions, of which the highest SEQUENCE holds (on a tie the latest DTSTAMP, then the later
// one in the file). The reader shows that one and the writer changes that one.
struct IcsRevision {
    int sequence = 0;
    qint64 stampMs = std::numeric_limits<qint64>::min();

    // From the VEVENT's SEQUENCE and DTSTAMP (either may be null).
    static IcsRevision read(icalproperty_impl *sequence, icalproperty_impl *dtstamp, IcsZoneTable &zones);
    // Whether this revision, met later in the file, holds over `other`.
    bool supersedes(const IcsRevision &other) const
    {
        return sequence != other.sequence ? sequence > other.sequence : stampMs >= other.stampMs;
    }
};

// What the store last made of one parsed event for its queries, shared by every occurrence it
// hands out (see CalendarEvent), and the store's revision of the calendar's details it was made
// under (0: not made yet). Made on the first query, on the GUI thread.
struct IcsHandedOut {
    CalendarEvent event;
    quint64 revision = 0;
};

// Owns a parsed event's IcsHandedOut. A copy of the event starts without one: what was made from
// the original says nothing of what the copy may become.
class IcsHandedOutSlot {
public:
    IcsHandedOutSlot() = default;
    IcsHandedOutSlot(const IcsHandedOutSlot &) {}
    IcsHandedOutSlot(IcsHandedOutSlot &&other) noexcept : m_made(std::move(other.m_made)) {}
    IcsHandedOutSlot &operator=(const IcsHandedOutSlot &other)
    {
        if (this != &other)
            m_made.reset();
        return *this;
    }
    IcsHandedOutSlot &operator=(IcsHandedOutSlot &&other) noexcept
    {
        m_made = std::move(other.m_made);
        return *this;
    }

    // The record, made empty on first use.
    IcsHandedOut *get()
    {
        if (!m_made)
            m_made = std::make_unique<IcsHandedOut>();
        return m_made.get();
    }

private:
    std::unique_ptr<IcsHandedOut> m_made;
};

// The fields of one VEVENT (a single event, the master of a series, or one changed occurrence).
struct IcsEventData {
    std::optional<QString> title;
    std::optional<QString> location;
    std::optional<QString> notes;
    std::optional<QUrl> url;
    CalendarEvent::Availability availability = CalendarEvent::Availability::Busy;
    bool allDay = false;
    qint64 startMs = 0;
    qint64 endMs = 0;
    // All-day events: the first day and the day after the last one.
    QDate startDate;
    QDate endDate;
    // A changed occurrence: the key of the occurrence it replaces (see IcsSeries::keyOf).
    bool isOverride = false;
    // RECURRENCE-ID;RANGE=THISANDFUTURE: the change also holds for every later occurrence.
    bool thisAndFuture = false;
    qint64 recurrenceKey = 0;
    qint64 recurrenceMs = 0;
    QDate recurrenceDate;
    // Of a changed occurrence: which revision of it this is, as a file may hold several.
    IcsRevision revision;

    // What the store last made of this event for its queries; see IcsHandedOut.
    mutable IcsHandedOutSlot handedOut;

    // Reads a VEVENT. On failure returns nullopt and says why; texts the file leaves empty
    // ("SUMMARY:") read as present and empty.
    static std::optional<IcsEventData> read(icalcomponent_impl *vevent, IcsZoneTable &zones, QString *error);
};

// What one query may spend on following repeat rules, so that no file (nor many) holds it for
// long. An ordinary series takes its first few thousand steps freely and the rest out of the
// query's steps; a series by the minute or second takes every step out of them, and no more than
// its share, so that each such file shows its first occurrences. A series whose steps run out is
// cut short there and reported as not fully read; what it found is shown.
struct IcsBudget {
    // Steps an ordinary series takes freely in one expansion: such series never need more.
    static constexpr qint64 freeSteps = 2'000;
    // The steps one query, or one window of occurrences, may take beyond those.
    static constexpr qint64 perQuery = 120'000;
    qint64 left = perQuery;
    // The share of each frequent series (see IcsSeries::isFrequent).
    qint64 perFrequentSeries = perQuery;

    // Shares the steps between this many frequent series.
    void share(size_t frequentSeries) { perFrequentSeries = perQuery / qint64(std::max<size_t>(1, frequentSeries)); }
};

// Every VEVENT of one UID in a file: a single event, or a repeating one with its changed occurrences.
class IcsSeries {
public:
    struct Occurrence {
        qint64 startMs;
        qint64 endMs;
        const IcsEventData *data;
        // The occurrence's key in its series, and whether it belongs to one.
        qint64 key;
        bool recurring;
        bool detached;
    };

    IcsSeries();
    ~IcsSeries();
    IcsSeries(IcsSeries &&) noexcept;
    IcsSeries &operator=(IcsSeries &&) noexcept;

    QString uid;
    std::optional<IcsEventData> master;
    QList<IcsEventData> overrides;

    bool isRecurring() const { return m_recurring || !overrides.isEmpty(); }
    bool isAllDay() const;

    // The key of an occurrence starting (before any move) at this instant or on this day: the
    // Julian day for all-day series, else milliseconds since the epoch.
    qint64 keyOf(qint64 ms, QDate date) const { return isAllDay() ? date.toJulianDay() : ms; }
    // The instant of an occurrence key (all-day: local midnight of the day).
    qint64 instantOfKey(qint64 key) const;

    // Every occurrence that overlaps [fromMs, toMs), changed occurrences in place of the ones they
    // replace, in no particular order. A zero-length occurrence counts when it lies in the span.
    // False when a rule has more occurrences before or in the span than are followed, and so some
    // may be missing.
    // Steps past a series' free ones come out of `budget` (null: only the caps of each rule hold).
    bool occurrences(qint64 fromMs, qint64 toMs, QList<Occurrence> &out, IcsBudget *budget = nullptr) const;
    // Whether a rule repeats by the minute or the second: such a series is expanded for each span
    // asked, as a window around the span would hold too many of its occurrences.
    bool isFrequent() const { return m_frequent; }

    // Bounds of every occurrence: none starts before the first or ends after the second (which
    // is the largest qint64 for a series without end). Set when the file is parsed.
    qint64 earliestStartMs() const { return m_earliestStartMs; }
    qint64 latestEndMs() const { return m_latestEndMs; }
    void computeBounds();

    // Whether the occurrence with this key is (still) part of the series.
    bool hasOccurrence(qint64 key) const;

    // Reads the recurrence of the master, whose start is given as read; false with a reason when a
    // rule cannot be used.
    bool readRecurrence(icalcomponent_impl *vevent, const IcsTime &start, IcsZoneTable &zones, QString *error);

private:
    struct Cached {
        qint64 startMs;
        qint64 endMs;
        qint64 key;
    };
    // Gives the instant up to which the occurrences are complete: `toMs`, or earlier where a rule
    // was left for having too many.
    qint64 expand(qint64 fromMs, qint64 toMs, std::vector<Cached> &out, IcsBudget *budget) const;

    bool m_recurring = false;
    bool m_frequent = false;
    // Every repeat rule is by the hour, minute or second: their steps follow the wall clock, so a
    // few hours before a span are enough to start from.
    bool m_subDailyOnly = false;
    // A repeat rule with what it points to (its RSCALE name) kept alongside it.
    struct Rule;
    std::vector<std::unique_ptr<Rule>> m_rules;
    // DTSTART of the master as written.
    QDate m_wallDate;
    QTime m_wallTime;
    std::shared_ptr<const IcsZone> m_zone;
    qint64 m_durationMs = 0;
    qint64 m_durationDays = 0;
    // RDATEs: start instant (or Julian day) and, for PERIOD values, the end instant (else -1).
    std::vector<std::pair<qint64, qint64>> m_rdates;
    QSet<qint64> m_exdateKeys;
    // DATE exclusions of a timed series remove every occurrence starting on that day.
    QSet<qint64> m_exdateDays;

    // The keys of the changed occurrences, sorted, and whether one holds for later ones too.
    std::vector<qint64> m_overrideKeys;
    bool m_hasRangeOverrides = false;
    qint64 m_earliestStartMs = std::numeric_limits<qint64>::min();
    qint64 m_latestEndMs = std::numeric_limits<qint64>::max();

    // The occurrences of [m_cacheFrom, m_cacheTo) by start, and the longest of them: a query reads
    // only those near its span, so a short span costs little in a long series.
    mutable qint64 m_cacheFrom = 0;
    mutable qint64 m_cacheTo = -1;
    mutable qint64 m_cacheLongestMs = 0;
    mutable std::vector<Cached> m_cache;
};

// One parsed .ics file of a calendar folder.
struct IcsFile {
    // Larger files, and files with a longer line, are skipped unread: libical's time grows with
    // the square of a line's length, and no calendar needs either.
    static constexpr qint64 maxFileBytes = 64LL << 20;
    static constexpr qint64 maxLineBytes = 1LL << 20;
    // Files that nest components deeper are skipped too: real ones nest four levels at most, and
    // libical frees a parsed file by recursion, so a deep enough one would overflow the stack.
    static constexpr int maxNesting = 64;

    std::vector<IcsSeries> series;
    // Non-empty when the file cannot be read; it is then skipped and never written.
    QString error;

    static std::shared_ptr<const IcsFile> parse(const QByteArray &bytes, const QString &fileStem);

    const IcsSeries *find(const QString &uid) const;
};

// A VTIMEZONE as its file has it, and how many of the calendar's other components come before it.
struct IcsZoneBlock {
    QByteArray text;
    int componentsBefore = 0;
};

// The libical part of the parser, also used by the writer: the text without a byte-order mark,
// parsed to a VCALENDAR, or null with a reason. With `zonesApart`, the calendar's VTIMEZONEs are
// parsed on their own and handed there (the caller frees them) instead of into the calendar, and
// with `zoneTexts` also their text, both in the file's order.
icalcomponent_impl *parseCalendarText(const QByteArray &bytes, QString *error,
                                      std::vector<icalcomponent_impl *> *zonesApart = nullptr,
                                      std::vector<IcsZoneBlock> *zoneTexts = nullptr);
// The identity of each VEVENT of a file, met in the order of the file: its UID, or for an event
// without one a name made of the file's and its place among the file's events without a UID (the
// first takes the file name without ".ics", the n-th "<name>#n"). Each event without a UID is an
// event of its own; a changed occurrence without one belongs to the last such event before it (the
// first when none came yet). The reader and the writer both name events this way, so that a write
// reaches the event a query handed out.
class IcsIdentities {
public:
    explicit IcsIdentities(QString fileStem) : m_fileStem(std::move(fileStem)) {}
    QString next(icalcomponent_impl *vevent);
    // With the VEVENT's UID and RECURRENCE-ID properties already found (either may be null).
    QString next(icalproperty_impl *uid, bool isOverride);

private:
    QString m_fileStem;
    int m_withoutUid = 0;
};
