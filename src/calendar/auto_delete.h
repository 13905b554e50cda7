#pragma once

#include "platform/calendarstore/calendar_event.h"

#include <QList>

#include <utility>
#include <vector>

class CalendarStore;

// Events whose title carries "DNS -" (in any letter case) are deleted by the sync cycle. This is
// what to delete of a span's events, and how far each removal reaches; the cycle carries it out.
namespace AutoDelete {

// Whether the event's title carries the marker.
bool isMarked(const CalendarEvent &event);

// The removals for `events` (one query of `store`, whose events must outlive the result), in their
// order. A series carries the marker when an occurrence that was not changed on its own does (they
// all show the series' title). Such a series ends at its first marked occurrence after the last
// one that was renamed to a title without the marker, wherever in the series that one lies (the
// store is asked for the series' changed occurrences), so that it stays; marked occurrences before
// it go one by one. An occurrence marked on its own goes alone.
//
// The work-calendar mirror's copies are left alone: they carry their source's title, and the
// mirror, which owns them, would only make them again. Their source goes when it is marked and
// writable, and the mirror then removes the copy.
std::vector<std::pair<const CalendarEvent *, CalendarSpan>> removals(CalendarStore &store,
                                                                     const QList<CalendarEvent> &events);

} // namespace AutoDelete
