#include "eventtypes/busy_events.h"

#include "calendar/blocker_sync.h"
#include "calendar/calendar_selection_store.h"
#include "platform/calendarstore/calendar_store.h"

namespace BusyEvents {

Week load(CalendarStore &store, CalendarSelectionStore &selection, const QDateTime &weekStart)
{
    selection.refresh();

    QList<Calendar> calendars;
    if (const std::optional<Calendar> work = selection.workCalendar())
        calendars = {*work};
    else
        calendars = selection.enabledCalendars();
    if (calendars.isEmpty())
        calendars = store.calendars();

    Week week;
    week.calendarsUsed = int(calendars.size());
    if (calendars.isEmpty())
        return week;

    // Seven days of 86,400 s, whatever clock change falls in the week.
    const QList<CalendarEvent> events = store.events(weekStart, weekStart.addSecs(7 * 86400), calendars);
    for (const CalendarEvent &event : events) {
        if (event.availability() == CalendarEvent::Availability::Free || event.isAllDay()
            || BlockerSync::isBlocker(event))
            continue;
        if (!event.startDate().isValid() || !event.endDate().isValid() || event.endDate() <= event.startDate())
            continue;
        week.events.append({QUuid::createUuid(), event.startDate(), event.endDate(),
                            event.title().value_or(QString()),
                            event.calendar() ? event.calendar()->title : QString()});
    }
    return week;
}

} // namespace BusyEvents
