#pragma once

#include "platform/calendarstore/calendar.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// How far a change to an occurrence of a repeating event reaches.
enum class CalendarSpan { ThisEvent, FutureEvents };

// One event as the store hands it out: a single event, or one occurrence of a repeating one.
// A value: change a copy and give it to CalendarStore::save to write the change.
//
// Times are instants. Timed events come in UTC; all-day events start at local midnight of their
// first day and end at local midnight after their last day.
class CalendarEvent {
public:
    enum class Availability { NotSupported = -1, Busy = 0, Free = 1, Tentative = 2, Unavailable = 3 };

    // A new, unsaved event (no identifier, no calendar, busy).
    CalendarEvent() = default;

    // The calendar's identifier + "/" + the event's UID; the same for every occurrence of a series.
    // Absent until the event is saved.
    std::optional<QString> eventIdentifier() const;

    const std::optional<Calendar> &calendar() const { return m_calendar; }
    void setCalendar(const Calendar &calendar) { m_calendar = calendar; }

    const std::optional<QString> &title() const { return m_title; }
    void setTitle(std::optional<QString> title) { m_title = std::move(title); }

    // An invalid QDateTime stands for "no value".
    const QDateTime &startDate() const { return m_start; }
    void setStartDate(const QDateTime &start) { m_start = start; }
    const QDateTime &endDate() const { return m_end; }
    void setEndDate(const QDateTime &end) { m_end = end; }

    bool isAllDay() const { return m_allDay; }
    void setAllDay(bool allDay) { m_allDay = allDay; }

    Availability availability() const { return m_availability; }
    void setAvailability(Availability availability) { m_availability = availability; }

    const std::optional<QString> &location() const { return m_location; }
    void setLocation(std::optional<QString> location) { m_location = std::move(location); }

    const std::optional<QUrl> &url() const { return m_url; }
    void setUrl(std::optional<QUrl> url) { m_url = std::move(url); }

    const std::optional<QString> &notes() const { return m_notes; }
    void setNotes(std::optional<QString> notes) { m_notes = std::move(notes); }

    // True for every occurrence of a repeating event.
    bool hasRecurrenceRules() const { return m_recurring; }
    // The start this occurrence has in its series' rule (before any move); invalid for single events.
    const QDateTime &occurrenceDate() const { return m_occurrenceDate; }
    // True for an occurrence that was changed on its own.
    bool isDetached() const { return m_detached; }

    // The UID of the iCalendar event (empty before the first save).
    const QString &uid() const { return m_uid; }

    // Equal in every field a user can change (calendar compared by identifier).
    bool sameContent(const CalendarEvent &other) const;

private:
    friend class CalendarStore;
    friend class CalendarChangeJournal;

    std::optional<Calendar> m_calendar;
    std::optional<QString> m_title;
    QDateTime m_start;
    QDateTime m_end;
    bool m_allDay = false;
    Availability m_availability = Availability::Busy;
    std::optional<QString> m_location;
    std::optional<QUrl> m_url;
    std::optional<QString> m_notes;

    // Where the event lives in the store; empty for a new event.
    QString m_uid;
    QString m_homeCalendarId;
    QDateTime m_occurrenceDate;
    bool m_recurring = false;
    bool m_detached = false;
};
