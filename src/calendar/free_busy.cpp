/*
 * Turns busy events into the gaps between them in three passes: filter the events to millisecond
 * intervals, sort and merge these, then walk a cursor through the merged list. The merge is what
 * lets the walk look at one interval at a time. Both entry points end in freeWindows(), which
 * needs no store.
 */
#include "calendar/free_busy.h"

#include "platform/calendarstore/calendar_store.h"

#include <algorithm>
#include <vector>

namespace FreeBusy {

QList<Window> computeFreeWindows(CalendarStore &store, const QList<Calendar> &calendars, const QDateTime &from,
                                 const QDateTime &to)
{
    if (calendars.isEmpty())
        return {Window{from, to}};
    return freeWindows(store.events(from, to, calendars), from, to);
}

QList<Window> freeWindows(const QList<CalendarEvent> &events, const QDateTime &from, const QDateTime &to)
{
    struct Interval {
        qint64 start;
        qint64 end;
    };
    std::vector<Interval> busy;
    busy.reserve(size_t(events.size()));
    for (const CalendarEvent &e : events) {
        if (e.isAllDay() || e.availability() == CalendarEvent::Availability::Free)
            continue;
        // The store gives every event a start and an end; one without is no busy time.
        if (!e.startDate().isValid() || !e.endDate().isValid())
            continue;
        busy.push_back({e.startDate().toMSecsSinceEpoch(), e.endDate().toMSecsSinceEpoch()});
    }
    std::stable_sort(busy.begin(), busy.end(), [](const Interval &a, const Interval &b) { return a.start < b.start; });

    std::vector<Interval> merged;
    for (const Interval &i : busy) {
        // Only a real gap starts a new interval: 9:00-10:00 and 10:00-11:00 become 9:00-11:00, so
        // no empty window arises between them. An event nested in the last interval changes
        // nothing.
        if (merged.empty() || merged.back().end < i.start)
            merged.push_back(i);
        else if (i.end >= merged.back().end)
            merged.back().end = i.end;
    }

    // Windows carry the caller's own clock for `from` and `to`, UTC elsewhere.
    auto instant = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    QList<Window> result;
    const qint64 toMs = to.toMSecsSinceEpoch();
    qint64 cursor = from.toMSecsSinceEpoch();
    QDateTime cursorTime = from;
    for (const Interval &m : merged) {
        // With a span of 9:00-17:00 and busy times 8:30-9:30 and 12:00-13:00, the first only moves
        // the cursor to 9:30, the second yields 9:30-12:00, and the closing window is 13:00-17:00.
        if (m.start > cursor)
            result.append(Window{cursorTime, instant(m.start)});
        if (m.end >= cursor) {
            cursor = m.end;
            cursorTime = instant(m.end);
        }
    }
    // Busy time that reaches or passes the end of the span leaves no closing window.
    if (cursor < toMs)
        result.append(Window{cursorTime, to});
    return result;
}

} // namespace FreeBusy
