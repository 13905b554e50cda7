#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

class CalendarSelectionStore;
class CalendarStore;

// One of the user's own calendar events in the week a grid shows: it makes the cells it covers
// busy and refuses new slots over it. Never stored or sent anywhere.
struct BusyEvent {
    QUuid id;        // new on every load
    QDateTime start;
    QDateTime end;   // always later than start
    QString title;   // empty when the event has none
    QString calendarTitle;
};

// Reads the busy events of one week from the calendar store.
namespace BusyEvents {

struct Week {
    QList<BusyEvent> events; // in the store's order, which decides which of two overlapping events a cell names
    int calendarsUsed = 0;
};

// Refreshes the calendar selection's list, then takes the work calendar alone when one is chosen
// and still exists (whether the mirror is on or not), else the calendars that count, else every
// calendar, and queries them from weekStart for 604,800 s. Free, all-day and placeholder
// (blocker) events and events without a positive length are left out; the participant status
// plays no part, so declined invitations count as busy.
Week load(CalendarStore &store, CalendarSelectionStore &selection, const QDateTime &weekStart);

} // namespace BusyEvents
