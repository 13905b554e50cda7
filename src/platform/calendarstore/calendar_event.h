#pragma once

#include "platform/calendarstore/calendar.h"

#include <QDateTime>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// How far a change to an occurrence of a repeating event reaches.
enum class CalendarSpan { ThisEvent, FutureEvents };

// One event as the store hands it out: a single event, or one occurrence of a repeating one.
// A value: change a copy and give it to CalendarStore::save to write the change.
//
// Times are instants. Timed events come in UTC; all-day events start at local midnight of their
// first day and end at local midnight after their last day.
//
// What every occurrence of an event shares (calendar, texts, identity) is held once and shared
// between copies until one of them changes it: a query hands out thousands of events, and a copy
// then costs one reference instead of a dozen strings.
class CalendarEvent {
public:
    enum class Availability { NotSupported = -1, Busy = 0, Free = 1, Tentative = 2, Unavailable = 3 };

    // A new, unsaved event (no identifier, no calendar, busy).
    CalendarEvent();

    // The calendar's identifier + "/" + the event's UID; the same for every occurrence of a series.
    // Absent until the event is saved.
    std::optional<QString> eventIdentifier() const;

    const std::optional<Calendar> &calendar() const { return *d->calendar; }
    void setCalendar(const Calendar &calendar) { d->calendar = std::make_shared<const std::optional<Calendar>>(calendar); }

    const std::optional<QString> &title() const { return d->title; }
    void setTitle(std::optional<QString> title) { d->title = std::move(title); }

    // An invalid QDateTime stands for "no value".
    const QDateTime &startDate() const { return m_start; }
    void setStartDate(const QDateTime &start) { m_start = start; }
    const QDateTime &endDate() const { return m_end; }
    void setEndDate(const QDateTime &end) { m_end = end; }

    bool isAllDay() const { return d->allDay; }
    void setAllDay(bool allDay) { d->allDay = allDay; }

    Availability availability() const { return d->availability; }
    void setAvailability(Availability availability) { d->availability = availability; }

    const std::optional<QString> &location() const { return d->location; }
    void setLocation(std::optional<QString> location) { d->location = std::move(location); }

    const std::optional<QUrl> &url() const { return d->url; }
    void setUrl(std::optional<QUrl> url) { d->url = std::move(url); }

    const std::optional<QString> &notes() const { return d->notes; }
    void setNotes(std::optional<QString> notes) { d->notes = std::move(notes); }

    // True for every occurrence of a repeating event.
    bool hasRecurrenceRules() const { return m_recurring; }
    // The start this occurrence has in its series' rule (before any move); invalid for single events.
    const QDateTime &occurrenceDate() const { return m_occurrenceDate; }
    // True for an occurrence that was changed on its own.
    bool isDetached() const { return m_detached; }

    // The UID of the iCalendar event (empty before the first save).
    const QString &uid() const { return d->uid; }
    // The identifier of the calendar the event is stored in (empty before the first save): with
    // the UID, the parts of eventIdentifier(), for callers that write it into a buffer of their own.
    const QString &homeCalendarId() const { return d->homeCalendarId; }

    // Equal in every field a user can change (calendar compared by identifier).
    bool sameContent(const CalendarEvent &other) const;

private:
    friend class CalendarStore;
    friend class CalendarChangeJournal;

    // One calendar's details, shared by every event the store makes under them.
    using SharedCalendar = std::shared_ptr<const std::optional<Calendar>>;
    static const SharedCalendar &noCalendar();

    // What a sync cycle reads of every event (the flags, the title, the calendar) lies next to the
    // shared count, which each copy touches anyway: in a large store each further line is a cache miss.
    struct Content : QSharedData {
        bool allDay = false;
        Availability availability = Availability::Busy;
        std::optional<QString> title;
        SharedCalendar calendar = noCalendar();
        std::optional<QString> notes;
        std::optional<QString> location;
        std::optional<QUrl> url;
        // Where the event lives in the store; empty for a new event.
        QString uid;
        QString homeCalendarId;
    };

    QSharedDataPointer<Content> d;
    QDateTime m_start;
    QDateTime m_end;
    QDateTime m_occurrenceDate;
    bool m_recurring = false;
    bool m_detached = false;
};
