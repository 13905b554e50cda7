#pragma once

#include <QDateTime>
#include <QString>

// Short relative times for status texts: "2 min ago", "in 3 hr", "1 day ago". The largest unit
// that fits is used and the count is rounded down, so 119 seconds ago reads "1 min ago".
namespace RelativeTime {

// `date` described as seen at `now`. Past and present read "<n> <unit> ago", the future reads
// "in <n> <unit>"; units are sec, min, hr, day(s), wk, mo and yr (a month counted as 30 days, a
// year as 365). An invalid date or now gives an empty text.
QString describe(const QDateTime &date, const QDateTime &now);

} // namespace RelativeTime
