#pragma once

#include "platform/calendarstore/calendar.h"

#include <QDateTime>
#include <QList>

#include <utility>

class CalendarStore;
class CalendarEvent;

// The free windows of a span, from the events of the calendars that count for availability. A
// window carries two instants and nothing else: no content of any event leaves this way.
namespace FreeBusy {

// Start, then end.
using Window = std::pair<QDateTime, QDateTime>;

// The gaps between the busy events of `calendars` within [from, to], in order and without
// overlaps. All-day events and events marked free are not busy; everything else is, whatever its
// status. An empty calendar list gives the single window (from, to) without a query.
QList<Window> computeFreeWindows(CalendarStore &store, const QList<Calendar> &calendars, const QDateTime &from,
                                 const QDateTime &to);

// The same computation over events already fetched (in the store's order).
QList<Window> freeWindows(const QList<CalendarEvent> &events, const QDateTime &from, const QDateTime &to);

} // namespace FreeBusy
