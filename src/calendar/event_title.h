#pragma once

#include "platform/calendarstore/calendar_event.h"

#include <QString>

// How our own events (blockers, work-calendar copies) name an event of the user's.
namespace EventTitle {

// The event's title, or a stand-in when it has none or an empty one. A reference into the event:
// a cycle names thousands, and a copy would touch each title's shared count.
inline const QString &orUntitled(const CalendarEvent &event)
{
    static const QString untitled = QStringLiteral("(untitled event)");
    return event.title() && !event.title()->isEmpty() ? *event.title() : untitled;
}

} // namespace EventTitle
