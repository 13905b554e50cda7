#pragma once

#include "core/result.h"

#include <QDateTime>
#include <QString>

// A small set of calendars as a calendar sync tool keeps them, for showing the program at work
// without the user's own: two accounts ("Work", a CalDAV account with two calendars, and
// "Personal", a local one), and events in the two weeks after `now` on working days: single ones,
// repeating ones, an all-day one and one kept in another time zone. The screenshot program and
// ./run.sh's first run both use this one set.
Result<void> writeSampleCalendars(const QString &root, const QDateTime &now = QDateTime::currentDateTime());

// The calendar folder a run of ./run.sh points the program at: none (an empty string) when
// QUORUMDESK_CALENDAR_ROOT is set or the program's default folder exists, which the program then
// uses as it is; otherwise the sample set, written into the run's own folder. The default folder
// is only looked at, never created or read.
Result<QString> sampleRootForRun(const QString &runFolder);
