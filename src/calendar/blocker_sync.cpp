#include "calendar/blocker_sync.h"

#include "calendar/notes_marker.h"
#include "core/iso_date.h"
#include "platform/calendarstore/calendar_store.h"

#include <QHash>
#include <QSet>
#include <QStringBuilder>
#include <QStringList>

#include <vector>

namespace BlockerSync {
namespace {

const QString untitled = QStringLiteral("(untitled event)");

// The time span of one busy event on one linked account (accounts by their place in the list of
// linked ones), or of one wanted blocker on one identity. Integers only: a cycle builds thousands.
struct Slot {
    int owner;
    qint64 start;
    qint64 end;

    friend bool operator==(const Slot &, const Slot &) = default;
};

size_t qHash(const Slot &slot, size_t seed = 0)
{
    return qHashMulti(seed, slot.owner, slot.start, slot.end);
}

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

    // Each real event as its account's busy slot; the events themselves stay in the store's list.
    const QList<CalendarEvent> events = store.events(now, end, scanned);
    struct Real {
        const CalendarEvent *event;
        Slot slot;
    };
    std::vector<Real> real;
    real.reserve(size_t(events.size()));
    QSet<Slot> busySlots;
    busySlots.reserve(events.size());
    for (const CalendarEvent &event : events) {
        // An event the store hands out without a calendar or account cannot be placed; skip it.
        if (!isReal(event, nowMs) || !event.calendar() || !event.calendar()->source)
            continue;
        const int owner = int(sources.indexOf(event.calendar()->source->sourceIdentifier));
        const Slot slot{owner, event.startDate().toMSecsSinceEpoch(), event.endDate().toMSecsSinceEpoch()};
        real.push_back({&event, slot});
        busySlots.insert(slot);
    }

    // Wanted blockers by identity (its account's number) and time, with the event each mirrors.
    QSet<Slot> wanted;
    wanted.reserve(qsizetype(real.size()));
    QList<DesiredBlocker> result;
    result.reserve(qsizetype(real.size()));
    for (const Real &r : real) {
        // Made once per event and shared by its blockers on every other account.
        QString description;
        QString startText;
        QString endText;
        for (int other = 0; other < sources.size(); ++other) {
            if (other == r.slot.owner)
                continue;
            const Slot key{other, r.slot.start, r.slot.end};
            // That account has its own event at exactly this time: it is already busy there.
            if (busySlots.contains(key))
                continue;
            const qsizetype before = wanted.size();
            wanted.insert(key);
            if (wanted.size() == before)
                continue;
            if (description.isEmpty()) {
                const CalendarEvent &event = *r.event;
                const QString &title = event.title() && !event.title()->isEmpty() ? *event.title() : untitled;
                description = u"Mirrors “" % title % u"” on " % event.calendar()->title;
                startText = IsoDate::wholeSeconds(key.start);
                endText = IsoDate::wholeSeconds(key.end);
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
