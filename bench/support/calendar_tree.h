#pragma once

// A calendar folder tree of realistic make-up for the calendar benchmarks: 3 accounts of 3
// calendars each, holding `events` events spread over the 200 days before and after `now`.
// About 5 % are weekly series with an excluded date and one moved occurrence, 3 % all-day, 4 %
// free; times are written in UTC, as floating local times and in two named zones. The same
// arguments always give the same files.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTimeZone>

#include <random>

namespace CalendarTree {

inline QString accountId(int account) { return QStringLiteral("account%1").arg(account + 1); }
inline QString calendarId(int account, int calendar)
{
    return accountId(account) + QStringLiteral("/calendar%1").arg(calendar + 1);
}

namespace detail {

inline QByteArray utcText(const QDateTime &t) { return t.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'").toLatin1(); }
inline QByteArray wallText(const QDateTime &t, const QTimeZone &zone)
{
    return t.toTimeZone(zone).toString(u"yyyyMMdd'T'HHmmss").toLatin1();
}

inline void writeFile(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quorumdesk//Bench//EN\r\n");
    QByteArray lines = body;
    lines.replace("\n", "\r\n");
    file.write(lines);
    file.write("END:VCALENDAR\r\n");
}

} // namespace detail

inline void generate(const QString &root, const QDateTime &now, int events = 10000)
{
    using detail::utcText;
    using detail::wallText;
    std::mt19937 random(20240311);
    auto below = [&](int n) { return int(random() % uint(n)); };

    for (int a = 0; a < 3; ++a) {
        QDir().mkpath(root + QLatin1Char('/') + accountId(a));
        for (int c = 0; c < 3; ++c) {
            const QString folder = root + QLatin1Char('/') + calendarId(a, c);
            QDir().mkpath(folder);
            QFile name(folder + QStringLiteral("/displayname"));
            if (name.open(QIODevice::WriteOnly))
                name.write(QStringLiteral("Calendar %1.%2\n").arg(a + 1).arg(c + 1).toUtf8());
        }
    }

    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    // Whole quarter hours from 200 days back to 200 days ahead, in working hours of UTC.
    const QDateTime base = QDateTime(now.toUTC().date().addDays(-200), QTime(6, 0), QTimeZone::utc());
    for (int i = 0; i < events; ++i) {
        const int account = below(3);
        const int calendar = below(3);
        const QDateTime start = base.addDays(below(400)).addSecs(60 * 15 * below(48));
        const QDateTime end = start.addSecs(60 * 15 * (1 + below(8)));
        const QByteArray uid = "bench-" + QByteArray::number(i);
        const int kind = below(100);

        QByteArray e = "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20240101T000000Z\nSUMMARY:Event " + QByteArray::number(i)
            + "\n";
        if (i % 7 == 0)
            e += "LOCATION:Room " + QByteArray::number(i % 13) + "\nDESCRIPTION:Agenda\\nItem " + QByteArray::number(i)
                + "\n";
        QByteArray extra;
        if (kind < 3) {
            const QDate day = start.date();
            e += "DTSTART;VALUE=DATE:" + day.toString(u"yyyyMMdd").toLatin1() + "\nDTEND;VALUE=DATE:"
                + day.addDays(1 + below(2)).toString(u"yyyyMMdd").toLatin1() + "\n";
        } else {
            switch (i % 4) {
            case 0:
                e += "DTSTART:" + utcText(start) + "\nDTEND:" + utcText(end) + "\n";
                break;
            case 1: // floating: the reader's local time
                e += "DTSTART:" + wallText(start, QTimeZone::systemTimeZone()) + "\nDTEND:"
                    + wallText(end, QTimeZone::systemTimeZone()) + "\n";
                break;
            case 2:
                e += "DTSTART;TZID=Europe/Berlin:" + wallText(start, berlin) + "\nDTEND;TZID=Europe/Berlin:"
                    + wallText(end, berlin) + "\n";
                break;
            default:
                e += "DTSTART;TZID=America/New_York:" + wallText(start, newYork)
                    + "\nDTEND;TZID=America/New_York:" + wallText(end, newYork) + "\n";
                break;
            }
            if (kind < 7)
                e += "TRANSP:TRANSPARENT\n";
            if (kind >= 95 && i % 4 == 0) {
                // A weekly series (UTC times) with its third date excluded and its fifth moved an hour.
                e += "RRULE:FREQ=WEEKLY;COUNT=40\nEXDATE:" + utcText(start.addDays(14)) + "\n";
                extra = "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20240101T000000Z\nRECURRENCE-ID:"
                    + utcText(start.addDays(28)) + "\nSUMMARY:Event " + QByteArray::number(i) + " (moved)\nDTSTART:"
                    + utcText(start.addDays(28).addSecs(3600)) + "\nDTEND:" + utcText(end.addDays(28).addSecs(3600))
                    + "\nEND:VEVENT\n";
            } else if (kind >= 95) {
                e += "RRULE:FREQ=WEEKLY;COUNT=40\n";
            }
        }
        e += "END:VEVENT\n";
        detail::writeFile(root + QLatin1Char('/') + calendarId(account, calendar) + QLatin1Char('/') + uid + ".ics",
                          e + extra);
    }
}

} // namespace CalendarTree
