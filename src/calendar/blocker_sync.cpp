#include "calendar/blocker_sync.h"

#include "core/iso_date.h"
#include "platform/calendarstore/calendar_store.h"

#include <QHash>

namespace BlockerSync {
namespace {

const QString untitled = QStringLiteral("(untitled event)");

// The time span of one real event on one calendar account.
struct SourceSlot {
    QString sourceId;
    qint64 start;
    qint64 end;

    friend bool operator==(const SourceSlot &, const SourceSlot &) = default;
};

size_t qHash(const SourceSlot &slot, size_t seed = 0)
{
    return qHashMulti(seed, slot.sourceId, slot.start, slot.end);
}

// One wanted blocker: whose calendar carries it, and when.
struct Key {
    QString slug;
    qint64 start;
    qint64 end;

    friend bool operator==(const Key &, const Key &) = default;
};

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.slug, key.start, key.end);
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
    return !isBlocker(event) && !event.isAllDay() && event.availability() != CalendarEvent::Availability::Free
        && event.startDate().isValid() && event.endDate().isValid() && event.endDate().toMSecsSinceEpoch() > nowMs;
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

    QList<CalendarEvent> real;
    for (const CalendarEvent &event : store.events(now, end, scanned)) {
        // An event the store hands out without a calendar or account cannot be placed; skip it.
        if (isReal(event, nowMs) && event.calendar() && event.calendar()->source)
            real.append(event);
    }

    QSet<SourceSlot> busySlots;
    busySlots.reserve(real.size());
    for (const CalendarEvent &event : std::as_const(real))
        busySlots.insert({event.calendar()->source->sourceIdentifier, event.startDate().toMSecsSinceEpoch(),
                      event.endDate().toMSecsSinceEpoch()});

    QHash<Key, QString> wanted;
    QList<Key> order;
    for (const CalendarEvent &event : std::as_const(real)) {
        const QString &source = event.calendar()->source->sourceIdentifier;
        const qint64 start = event.startDate().toMSecsSinceEpoch();
        const qint64 stop = event.endDate().toMSecsSinceEpoch();
        const QString title = event.title() && !event.title()->isEmpty() ? *event.title() : untitled;
        const QString description = QStringLiteral("Mirrors “") + title + QStringLiteral("” on ") + event.calendar()->title;
        for (auto it = slugBySource.cbegin(); it != slugBySource.cend(); ++it) {
            if (it.key() == source)
                continue;
            // That account has its own event at exactly this time: it is already busy there.
            if (busySlots.contains({it.key(), start, stop}))
                continue;
            const Key key{it.value(), start, stop};
            if (!wanted.contains(key)) {
                wanted.insert(key, description);
                order.append(key);
            }
        }
    }

    QList<DesiredBlocker> result;
    result.reserve(order.size());
    for (const Key &key : std::as_const(order)) {
        DesiredBlocker blocker;
        blocker.identitySlug = key.slug;
        blocker.start = IsoDate::wholeSeconds(QDateTime::fromMSecsSinceEpoch(key.start, Qt::UTC));
        blocker.end = IsoDate::wholeSeconds(QDateTime::fromMSecsSinceEpoch(key.end, Qt::UTC));
        blocker.description = wanted.value(key);
        result.append(blocker);
    }
    return result;
}

bool isBlocker(const CalendarEvent &event)
{
    return event.notes() && event.notes()->contains(marker);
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
