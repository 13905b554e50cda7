#pragma once

#include "core/result.h"
#include "platform/calendarstore/calendar.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class CalendarStore;

// Copies of the user's events in one chosen calendar (the work calendar), so the user can hide
// the other calendars and still see everything there. Each copy (a mirror) is a single event whose
// notes start with a header line naming its source event and two stamps:
//
//   [gathersmith-mirror] source:<event identifier>#<start, UTC> synced:<first write> updated:<last write>
//
// Everything known about earlier runs is read back from those headers, so nothing is kept here.
// Events without the marker in the work calendar are never touched.
namespace WorkCalendarMirror {

// Notes marker of a mirror. Stored in calendars: never change it.
inline const QString marker = QStringLiteral("[gathersmith-mirror]");

// What one reconciliation changed.
struct Reconciled {
    int created = 0;
    int updated = 0;
    int deleted = 0;

    friend bool operator==(const Reconciled &, const Reconciled &) = default;
};

// Brings the mirrors of the `horizonDays` calendar days from `now` (invalid: the current instant)
// in step with the events of `sourceCalendars` (the work calendar itself is never a source):
// creates missing mirrors, rewrites those whose source changed, removes those whose source is
// gone, and commits once when it changed anything. The caller makes sure `workCalendar` exists
// and is writable.
//
// A failing save, removal or commit ends the run at once with the store's failure. What was saved
// or removed before stays pending in the store, uncommitted.
Result<Reconciled> reconcile(CalendarStore &store, const QList<Calendar> &sourceCalendars,
                             const Calendar &workCalendar, int horizonDays, const QDateTime &now = {});

} // namespace WorkCalendarMirror
