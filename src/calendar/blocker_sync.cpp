#include "calendar/blocker_sync.h"

#include "calendar/event_title.h"
#include "calendar/notes_marker.h"
#include "core/iso_date.h"
#include "platform/calendarstore/calendar_store.h"

#include <QHash>
#include <QSet>
#include <QStringBuilder>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace BlockerSync {
namespace {

QDateTime currentOr(const QDateTime &now)
{
    return now.isValid() ? now.toUTC() : QDateTime::currentDateTimeUtc();
}

// Calendar days in the user's time zone, so a window across a clock change still ends at the same
// wall-clock time. An end that cannot be formed leaves the window empty.
QDateTime horizonEnd(const QDateTime &now, int days)
{
    const QDateTime end = now.toLocalTime().addDays(days);
    return end.isValid() ? end.toUTC() : now;
}

// Busy time that another account must not be booked over.
bool isReal(const CalendarEvent &event, qint64 nowMs)
{
    // The notes are looked at last: reading them is the dearest test in a large calendar.
    return !event.isAllDay() && event.availability() != CalendarEvent::Availability::Free
        && event.startDate().isValid() && event.endDate().isValid() && event.endDate().toMSecsSinceEpoch() > nowMs
        && !isBlocker(event);
}

// The time texts of a cycle's blockers, each made once: calendars keep to a few round times, so
// most blockers start and end at a time another has already written.
class StampTexts {
public:
    QString operator()(qint64 ms)
    {
        auto it = m_texts.constFind(ms);
        if (it == m_texts.cend())
            it = m_texts.insert(ms, IsoDate::wholeSeconds(ms));
        return *it;
    }

private:
    QHash<qint64, QString> m_texts;
};

} // namespace

QList<DesiredBlocker> desiredBlockers(CalendarStore &store, const QList<IdentityDTO> &identities,
                                      const QSet<QString> &enabledCalendarIds, int horizonDays, bool enabled,
                                      const QDateTime &nowIn)
{
    if (!enabled)
        return {};

    // Account -> identity slug; a later identity linked to the same account wins.
    QHash<QString, QString> slugBySource;
    for (const IdentityDTO &identity : identities) {
        if (identity.ekSourceIdentifier)
            slugBySource.insert(*identity.ekSourceIdentifier, identity.slug);
    }
    if (slugBySource.size() < 2)
        return {};
    // The linked accounts in a fixed order, so that a slot names its account by number.
    QStringList sources;
    QStringList slugs;
    for (auto it = slugBySource.cbegin(); it != slugBySource.cend(); ++it) {
        sources.append(it.key());
        slugs.append(it.value());
    }

    QList<Calendar> candidates;
    for (const Calendar &calendar : store.calendars()) {
        if (calendar.source && slugBySource.contains(calendar.source->sourceIdentifier))
            candidates.append(calendar);
    }

    // An account's first writable calendar is where its bookings land, so it counts even when the
    // user has switched it off for availability.
    QHash<QString, QString> firstWritableBySource;
    for (const Calendar &calendar : std::as_const(candidates)) {
        if (calendar.allowsContentModifications && !firstWritableBySource.contains(calendar.source->sourceIdentifier))
            firstWritableBySource.insert(calendar.source->sourceIdentifier, calendar.calendarIdentifier);
    }

    QList<Calendar> scanned;
    for (const Calendar &calendar : std::as_const(candidates)) {
        if (firstWritableBySource.value(calendar.source->sourceIdentifier) == calendar.calendarIdentifier
            || enabledCalendarIds.contains(calendar.calendarIdentifier))
            scanned.append(calendar);
    }
    if (scanned.isEmpty())
        return {};

    const QDateTime now = currentOr(nowIn);
    const QDateTime end = horizonEnd(now, horizonDays);
    if (end <= now)
        return {};
    const qint64 nowMs = now.toMSecsSinceEpoch();

    // Each real event as its account's busy time, with the texts its blockers are described by:
    // views into the store's list, taken while the event is at hand, so that the pass below need
    // not come back to it (in a large calendar a cache miss for each).
    const QList<CalendarEvent> events = store.events(now, end, scanned);
    struct Real {
        int owner;
        qint64 start;
        qint64 end;
        QStringView title;
        const QString *calendarTitle;
    };
    std::vector<Real> real;
    real.reserve(size_t(events.size()));
    for (const CalendarEvent &event : events) {
        // An event the store hands out without a calendar or account cannot be placed; skip it.
        if (!isReal(event, nowMs) || !event.calendar() || !event.calendar()->source)
            continue;
        const int owner = int(sources.indexOf(event.calendar()->source->sourceIdentifier));
        real.push_back({owner, event.startDate().toMSecsSinceEpoch(), event.endDate().toMSecsSinceEpoch(),
                        EventTitle::orUntitled(event), &event.calendar()->title});
    }

    // Each time (start and end) wants one blocker on every linked account that has no event of its
    // own there, mirroring the first event at that time. So the events at one time decide among
    // themselves, and sorted by time (the first of them staying first) they lie together: no set
    // of the whole window is needed.
    std::stable_sort(real.begin(), real.end(), [](const Real &a, const Real &b) {
        return std::pair(a.start, a.end) < std::pair(b.start, b.end);
    });
    QList<DesiredBlocker> result;
    result.reserve(qsizetype(real.size()) * (sources.size() - 1));
    StampTexts stampText;
    std::vector<char> busy(size_t(sources.size()));
    for (size_t from = 0; from < real.size();) {
        const Real &first = real[from];
        std::fill(busy.begin(), busy.end(), 0);
        size_t to = from;
        for (; to < real.size() && real[to].start == first.start && real[to].end == first.end; ++to) {
            if (real[to].owner >= 0)
                busy[size_t(real[to].owner)] = 1;
        }
        from = to;

        // Made once per time and shared by its blockers on every other account.
        QString description;
        QString startText;
        QString endText;
        for (int other = 0; other < sources.size(); ++other) {
            // That account has its own event at exactly this time: it is already busy there.
            if (busy[size_t(other)])
                continue;
            if (description.isEmpty()) {
                description = u"Mirrors “" % first.title % u"” on " % *first.calendarTitle;
                startText = stampText(first.start);
                endText = stampText(first.end);
            }
            DesiredBlocker blocker;
            blocker.identitySlug = slugs.at(other);
            blocker.start = startText;
            blocker.end = endText;
            blocker.description = description;
            result.append(std::move(blocker));
        }
    }
    return result;
}

bool isBlocker(const CalendarEvent &event)
{
    return event.notes() && NotesMarker::contains(*event.notes(), marker);
}

void cleanupLegacyBlockers(CalendarStore &store, const QDateTime &nowIn)
{
    // Fixed spans of seconds, not calendar days.
    const QDateTime now = currentOr(nowIn);
    const QDateTime from = now.addSecs(-7'776'000);
    const QDateTime to = now.addSecs(10'368'000);
    for (const CalendarEvent &event : store.events(from, to)) {
        if (isBlocker(event))
            (void)store.remove(event, CalendarSpan::ThisEvent);
    }
    (void)store.commit();
}

} // namespace BlockerSync
