#pragma once

#include "backend/identity_records.h"
#include "backend/sync_records.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

class CalendarStore;
class CalendarEvent;

// Cross-calendar blockers: which placeholders the backend should keep on each linked identity's
// calendar so that nobody can book a time that another linked account already has taken. This
// side only decides; the backend creates, moves and removes the placeholders. Nothing here keeps
// state between calls, and nothing here ever writes a placeholder into a local calendar.
namespace BlockerSync {

// Notes marker of the backend's placeholders. Stored in calendars: never change it.
inline const QString marker = QStringLiteral("[gathersmith-blocker]");

// The complete wanted set of blockers for the `horizonDays` calendar days from `now` (invalid:
// the current instant): one per busy event of a linked account and per other linked identity,
// unless that identity's account has its own event at exactly the same start and end. Counted
// calendars are those in `enabledCalendarIds` plus the first writable calendar of each linked
// account; calendars of accounts no identity is linked to never count. Empty, without reading the
// store, when `enabled` is false; empty as well with fewer than two linked accounts. Never fails.
// The list has no defined order.
QList<DesiredBlocker> desiredBlockers(CalendarStore &store, const QList<IdentityDTO> &identities,
                                      const QSet<QString> &enabledCalendarIds, int horizonDays, bool enabled,
                                      const QDateTime &now = {});

// True when the event's notes carry the marker (case-sensitive, anywhere).
bool isBlocker(const CalendarEvent &event);

// Removes every marked event from 90 days before `now` (invalid: the current instant) to 120 days
// after it, then commits once, also when nothing was found. Errors are ignored: a placeholder that
// cannot be removed simply stays. Meant to run once, at launch.
void cleanupLegacyBlockers(CalendarStore &store, const QDateTime &now = {});

} // namespace BlockerSync
