/*
 * Holds the parts of an event that need more than an accessor: the shared empty state, the
 * identifier and the comparison. Texts and calendar sit in shared content, while the times belong
 * to each copy, so a comparison reads both.
 */
#include "platform/calendarstore/calendar_event.h"

CalendarEvent::CalendarEvent()
{
    // New events share one empty content until they are given something of their own.
    static const QSharedDataPointer<Content> empty(new Content);
    d = empty;
}

const CalendarEvent::SharedCalendar &CalendarEvent::noCalendar()
{
    // Points to an empty optional and is not itself null, so calendar() can dereference it
    // unchecked.
    static const SharedCalendar none = std::make_shared<const std::optional<Calendar>>();
    return none;
}

std::optional<QString> CalendarEvent::eventIdentifier() const
{
    if (d->uid.isEmpty())
        return std::nullopt;
    return d->homeCalendarId + QLatin1Char('/') + d->uid;
}

namespace {

// Two invalid times are equal. Valid ones compare as instants, so 10:00 UTC equals 12:00 at UTC+2.
bool sameInstant(const QDateTime &a, const QDateTime &b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch();
}

} // namespace

bool CalendarEvent::sameContent(const CalendarEvent &other) const
{
    const Content &a = *d;
    const Content &b = *other.d;
    // No calendar compares as an empty identifier.
    const QString calendarId = *a.calendar ? (*a.calendar)->calendarIdentifier : QString();
    const QString otherCalendarId = *b.calendar ? (*b.calendar)->calendarIdentifier : QString();
    return calendarId == otherCalendarId && a.title == b.title && sameInstant(m_start, other.m_start)
        && sameInstant(m_end, other.m_end) && a.allDay == b.allDay && a.availability == b.availability
        && a.location == b.location && a.url == b.url && a.notes == b.notes;
}
