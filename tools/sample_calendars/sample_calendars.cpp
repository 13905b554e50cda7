/*
 * Decides whether a run needs sample calendars and, if so, writes a small tree of metadata files
 * and one-event .ics files under the run folder. sampleRootForRun makes the choice and hands the
 * work to writeSampleCalendars, which builds each event from dates counted forward from `now`, so
 * the samples are upcoming whenever they are made. Success with an empty string means that nothing
 * was written; a failed write comes back as an error instead.
 */
#include "tools/sample_calendars/sample_calendars.h"

#include "platform/calendarstore/calendar_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace {

// The k-th working day (Monday to Friday) after `today`, k from 1: at most 12 days ahead for the
// k of the samples below, so that every event stays within the fourteen days free/busy covers.
QDate workingDay(QDate today, int k)
{
    QDate day = today;
    // The day moves first and only Monday to Friday uses up a count, so `today` itself is never
    // returned. From a Friday, k = 1 passes Saturday and Sunday and gives Monday, 3 days ahead; k
    // = 8 gives the Wednesday 12 days ahead.
    while (k > 0) {
        day = day.addDays(1);
        if (day.dayOfWeek() <= 5)
            --k;
    }
    return day;
}

QString stamp(const QDateTime &t)
{
    // The Z marks the value as UTC, so the conversion has to come before the formatting.
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// A wall-clock time without a zone: the reader's local time, as the samples are meant.
QString floating(QDate day, QTime time)
{
    return QDateTime(day, time).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

QString dateOnly(QDate day)
{
    return day.toString(QStringLiteral("yyyyMMdd"));
}

// A zone other than this computer's, so that one meeting is kept on another clock.
QByteArray otherZone()
{
    const QByteArray here = QTimeZone::systemTimeZoneId();
    return here == "America/New_York" ? QByteArrayLiteral("Europe/Berlin") : QByteArrayLiteral("America/New_York");
}

} // namespace

Result<void> writeSampleCalendars(const QString &root, const QDateTime &now)
{
    const auto write = [&](const QString &path, const QByteArray &bytes) -> Result<void> {
        const QString full = root + QLatin1Char('/') + path;
        // Creates the missing parent folders too, since opening a file does not; the calendar
        // folders come into being this way.
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        // WriteOnly truncates, so a repeated run replaces a file of the same name. A short write
        // counts as a failure.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return Result<void>::failure(QStringLiteral("Cannot write %1: %2").arg(full, file.errorString()));
        return success();
    };
    const std::pair<const char *, const char *> metadata[] = {
        {"work/.displayname", "Work"},         {"work/.type", "caldav"},
        {"work/calendar/displayname", "Calendar"}, {"work/calendar/color", "#2D9AB9"},
        {"work/team/displayname", "Team"},     {"work/team/color", "#449A88"},
        {"home/.displayname", "Personal"},     {"home/.type", "local"},
        {"home/personal/displayname", "Personal"}, {"home/personal/color", "#FFBF10"},
    };
    for (const auto &[path, text] : metadata) {
        if (auto written = write(QString::fromLatin1(path), text); !written)
            return written;
    }

    const QDate today = now.date();
    const QString zone = QString::fromLatin1(otherZone());
    struct Sample {
        const char *folder;
        const char *title;
        // The start and end lines, and any more (a repeat rule).
        QString times;
    };
    const auto at = [&](int k, QTime start, int minutes) {
        const QDate day = workingDay(today, k);
        // The end reuses the start's day, and QTime wraps at midnight, so a sample must end on the
        // day it starts: 16:00 plus 90 minutes gives 17:30.
        return QStringLiteral("DTSTART:%1\r\nDTEND:%2\r\n").arg(floating(day, start), floating(day, start.addSecs(minutes * 60)));
    };
    const QDate offsite = workingDay(today, 6);
    const QDate callDay = workingDay(today, 2);
    // COUNT includes the first occurrence: the stand-up fills working days 1 to 8, and Yoga
    // repeats once, seven days later. An all-day DTEND is exclusive, so the offsite ends on the
    // following date yet lasts one day.
    const Sample samples[] = {
        {"work/calendar", "Design review", at(1, QTime(10, 0), 60)},
        {"work/team", "Team stand-up", at(1, QTime(9, 30), 15) + QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=8\r\n")},
        {"work/calendar", "Customer call",
         QStringLiteral("DTSTART;TZID=%1:%2\r\nDTEND;TZID=%1:%3\r\n")
             .arg(zone, floating(callDay, QTime(10, 0)), floating(callDay, QTime(11, 0)))},
        {"home/personal", "Yoga", at(2, QTime(18, 0), 60) + QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=2\r\n")},
        {"work/team", "Sprint planning", at(3, QTime(15, 0), 60)},
        {"home/personal", "Lunch with Sam", at(3, QTime(12, 0), 60)},
        {"work/calendar", "Hiring panel", at(4, QTime(14, 0), 60)},
        {"home/personal", "Dentist", at(5, QTime(16, 0), 90)},
        {"work/calendar", "Team offsite",
         QStringLiteral("DTSTART;VALUE=DATE:%1\r\nDTEND;VALUE=DATE:%2\r\n").arg(dateOnly(offsite), dateOnly(offsite.addDays(1)))},
        {"work/calendar", "Quarterly review", at(8, QTime(10, 0), 60)},
    };
    int n = 0;
    for (const Sample &s : samples) {
        // The number runs on across folders, which keeps each UID unique, and the file name below
        // shares it.
        const QString uid = QStringLiteral("sample-%1@quorumdesk.invalid").arg(++n);
        const QString ics = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quorumdesk//Samples//EN\r\n"
                                           "BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:%2\r\n%3SUMMARY:%4\r\nEND:VEVENT\r\n"
                                           "END:VCALENDAR\r\n")
                                .arg(uid, stamp(now), s.times, QString::fromUtf8(s.title));
        if (auto written = write(QStringLiteral("%1/sample-%2.ics").arg(QString::fromLatin1(s.folder)).arg(n), ics.toUtf8());
            !written)
            return written;
    }
    return success();
}

Result<QString> sampleRootForRun(const QString &runFolder)
{
    // A variable that is set but empty counts as unset.
    if (!qEnvironmentVariable("QUORUMDESK_CALENDAR_ROOT").isEmpty())
        return QString();
    // exists() of the path alone: the user's folder, when there is one, is not looked into.
    if (QFileInfo::exists(CalendarStore::defaultRootPath()))
        return QString();
    // Made absolute so that the returned path holds from another working directory.
    const QString root = QDir(runFolder).absoluteFilePath(QStringLiteral("calendars"));
    if (auto written = writeSampleCalendars(root); !written)
        return written.error();
    return root;
}
