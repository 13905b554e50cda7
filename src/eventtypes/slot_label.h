#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Monday 00:00 (local time) of the week that holds `date`, whatever weekday the locale starts its
// weeks on: a Sunday belongs to the week that began six days earlier, and a Monday 00:00 maps to
// itself. On a Monday whose midnight is skipped by a clock change, the first moment of that day.
QDateTime startOfWeek(const QDateTime &date);

// The display text of a slot start in local time: abbreviated weekday, abbreviated month, day,
// hour with the am/pm marker where the locale has one, and minutes, in the locale's order and
// punctuation ("Mon, Jan 5, 3:00 PM" in US English).
QString slotLabel(const QDateTime &date, const QLocale &locale = QLocale());

// The Qt pattern slotLabel() uses for a locale: the locale's long date without the year, with
// abbreviated weekday and month names, then its short time format without seconds.
QString slotLabelPattern(const QLocale &locale);

// A locale's short time format (QLocale::timeFormat) as labels show it: never with seconds (the C
// locale, which a session without LANG runs in, gives "HH:mm:ss"), and "HH:mm" when the locale
// gives no hour.
QString timeWithoutSeconds(const QString &shortTimeFormat);

// The slot length in seconds that the week grid gets for a length in minutes from a form or the
// backend. Minutes beyond a week either way are held at a week, so the product never overflows
// and the grid never gets a slot longer than the week it shows.
double slotLengthSeconds(qint64 minutes);
