#include "calendar/auto_delete.h"

#include "calendar/notes_marker.h"
#include "calendar/work_calendar_mirror.h"
#include "platform/calendarstore/calendar_store.h"

#include <QHash>
#include <QString>

namespace AutoDelete {

bool isMarked(const CalendarEvent &event)
{
    // Most titles hold no dash at all, and looking for one is far cheaper than a search without
    // letter case. Nothing else folds to a dash, so the answer is the same.
    const std::optional<QString> &title = event.title();
    return title && title->contains(u'-') && title->contains(QLatin1String("DNS -"), Qt::CaseInsensitive);
}

std::vector<std::pair<const CalendarEvent *, CalendarSpan>> removals(CalendarStore &store,
                                                                     const QList<CalendarEvent> &events)
{
    std::vector<const CalendarEvent *> marked;
    for (const CalendarEvent &event : events) {
        if (isMarked(event) && !(event.notes() && NotesMarker::contains(*event.notes(), WorkCalendarMirror::marker)))
            marked.push_back(&event);
    }
    if (marked.empty())
        return {};

    // The series that have a marked occurrence; only theirs are looked at again. Positions in a
    // series are compared by the start each occurrence has in the rule, which is where a removal
    // with the later ones cuts.
    struct Series {
        bool marked = false;
        QDateTime lastKept;
        void keep(const QDateTime &occurrenceDate)
        {
            if (!lastKept.isValid() || occurrenceDate > lastKept)
                lastKept = occurrenceDate;
        }
    };
    QHash<QString, Series> series;
    for (const CalendarEvent *event : marked) {
        if (!event->hasRecurrenceRules())
            continue;
        Series &s = series[event->eventIdentifier().value_or(QString())];
        if (!event->isDetached() && !s.marked) {
            s.marked = true;
            // A renamed occurrence beyond the span must not be cut away with the rest.
            for (const CalendarEvent &changed : store.changedOccurrences(*event)) {
                if (!isMarked(changed))
                    s.keep(changed.occurrenceDate());
            }
        }
    }
    if (!series.isEmpty()) {
        for (const CalendarEvent &event : events) {
            if (!event.hasRecurrenceRules() || isMarked(event))
                continue;
            const auto found = series.find(event.eventIdentifier().value_or(QString()));
            if (found != series.end())
                found->keep(event.occurrenceDate());
        }
    }

    std::vector<std::pair<const CalendarEvent *, CalendarSpan>> out;
    out.reserve(marked.size());
    for (const CalendarEvent *event : marked) {
        CalendarSpan span = CalendarSpan::FutureEvents;
        if (event->hasRecurrenceRules()) {
            const Series s = series.value(event->eventIdentifier().value_or(QString()));
            const bool afterKept = !s.lastKept.isValid() || event->occurrenceDate() > s.lastKept;
            span = s.marked && afterKept ? CalendarSpan::FutureEvents : CalendarSpan::ThisEvent;
        }
        out.emplace_back(event, span);
    }
    return out;
}

} // namespace AutoDelete
