#include "platform/calendarstore/calendar_event.h"

std::optional<QString> CalendarEvent::eventIdentifier() const
{
    if (m_uid.isEmpty())
        return std::nullopt;
    return m_homeCalendarId + QLatin1Char('/') + m_uid;
}

namespace {

bool sameInstant(const QDateTime &a, const QDateTime &b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch();
}

} // namespace

bool CalendarEvent::sameContent(const CalendarEvent &other) const
{
    const QString calendarId = m_calendar ? m_calendar->calendarIdentifier : QString();
    const QString otherCalendarId = other.m_calendar ? other.m_calendar->calendarIdentifier : QString();
    return calendarId == otherCalendarId && m_title == other.m_title && sameInstant(m_start, other.m_start)
        && sameInstant(m_end, other.m_end) && m_allDay == other.m_allDay && m_availability == other.m_availability
        && m_location == other.m_location && m_url == other.m_url && m_notes == other.m_notes;
}
