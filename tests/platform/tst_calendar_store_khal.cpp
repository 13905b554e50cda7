// Interoperability with khal, a calendar program that works on the same folders: what the store
// writes khal reads correctly, and what khal writes the store reads correctly. Skipped when khal
// is not installed.

#include "support/calendar_fixture.h"
#include "common/test_deadline.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// The same text is the calendar's id in the store and its folder below the fixture's root, so it
// goes to store.calendar() as well as to f.path() and f.write().
const QString work = QStringLiteral("acc/work");

// The calendar must already exist in the store: the optional is dereferenced without a check.
QList<CalendarEvent> eventsIn(CalendarStore &store, const QDateTime &from, const QDateTime &to)
{
    return store.events(from, to, {*store.calendar(work)});
}

} // namespace

// initTestCase() finds the program and fills m_khal before any test runs; a skip there skips the
// whole class. Each test owns a temporary home, and repeated khal() calls with that home share one
// configuration and one khal database.
class TestCalendarStoreKhal : public QObject {
    Q_OBJECT

    QString m_khal;

    // Runs khal on the fixture's calendar with a private configuration, in Berlin time.
    QByteArray khal(const CalendarFixture &f, const QTemporaryDir &home, const QStringList &arguments)
    {
        // The configuration is written on the first call for a home and reused afterwards. It
        // names the fixture's folder, so one home must stay with one fixture.
        const QString config = home.filePath(QStringLiteral("config"));
        if (!QFile::exists(config)) {
            QFile file(config);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write the khal configuration");
            // QString::arg() replaces only numbered places such as %1, so %H:%M and %Y-%m-%d reach
            // khal as they are. The fixed formats make its output comparable as text. The file
            // closes at the end of this block, which flushes it before khal starts.
            file.write(QStringLiteral("[calendars]\n[[work]]\npath = %1\ntype = calendar\n"
                                      "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                                      "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                                      "longdatetimeformat = %Y-%m-%d %H:%M\n"
                                      "local_timezone = Europe/Berlin\ndefault_timezone = Europe/Berlin\n"
                                      "[sqlite]\npath = %2\n")
                           .arg(f.path(work), home.filePath(QStringLiteral("khal.db")))
                           .toUtf8());
        }
        QProcess process;
        // Starting from the system's environment keeps PATH and the like; the entries set below
        // then keep the user's own khal settings, data, language and time zone out of the result.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config-home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data-home")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(env);
        process.start(m_khal, QStringList{QStringLiteral("-c"), config} + arguments);
        // A failed start, a timeout or a non-zero exit only warns here. Whatever was printed is
        // still returned, so the caller's comparison decides the test.
        if (!process.waitForFinished(TestDeadline::ms()) || process.exitCode() != 0)
            qWarning("khal %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
        return process.readAllStandardOutput();
    }

    // Every event khal lists in the span, one text per event and day, sorted.
    QStringList khalList(const CalendarFixture &f, const QTemporaryDir &home, const QString &from, const QString &to)
    {
        // Each record ends in @@ because a description can hold line breaks, as "Line one\nLine
        // two" does; splitting at lines would cut such a record in two.
        const QByteArray out = khal(f, home,
                                    {QStringLiteral("list"), QStringLiteral("--day-format"), QString(),
                                     QStringLiteral("--format"),
                                     QStringLiteral("{title}|{start}|{end}|{location}|{description}@@"), from, to});
        QStringList records;
        // The line break printed after a record lands at the head of the next piece, and the piece
        // after the last @@ holds no record. Trimming removes the first and the check below drops
        // the second.
        for (const QString &record : QString::fromUtf8(out).split(QStringLiteral("@@"))) {
            const QString trimmed = record.trimmed();
            if (!trimmed.isEmpty())
                records << trimmed;
        }
        // Sorting makes the comparison independent of the order in which khal lists events of one
        // day; the expected list has to be sorted the same way.
        records.sort();
        return records;
    }

private slots:
    void initTestCase()
    {
        // All-day dates below are built as local midnights, so this process must be in Berlin
        // time; khal gets the same zone through TZ and its configuration.
        useBerlinLocalTime();
        m_khal = QStandardPaths::findExecutable(QStringLiteral("khal"));
        if (m_khal.isEmpty())
            QSKIP("khal is not installed (./test.sh installs it)");
    }

    void khalReadsWhatTheStoreWrites()
    {
        CalendarFixture f;
        // Four Tuesdays from 5 March: the 5th, 12th, 19th and 26th, at 08:00 UTC, which is 09:00
        // in Berlin. Two of them are removed below.
        f.write(work + QStringLiteral("/weekly.ics"),
                vcalendar(vevent("weekly", ":20300305T080000Z", ":20300305T090000Z", "Weekly", "RRULE:FREQ=WEEKLY;COUNT=4")));
        auto store = f.store();
        const Calendar calendar = *store->calendar(work);

        CalendarEvent planning = store->newEvent();
        planning.setCalendar(calendar);
        // Comma, semicolon and line break are escaped in iCalendar text. The title, location and
        // notes here hold all three, and khal must show them unescaped.
        planning.setTitle(QStringLiteral("Planning, with; marks"));
        planning.setLocation(QStringLiteral("Room 1; east"));
        planning.setNotes(QStringLiteral("Line one\nLine two"));
        // Berlin is one hour ahead of UTC in early March, so khal is expected to show 10:00 to
        // 11:30.
        planning.setStartDate(utc("2030-03-04T09:00:00"));
        planning.setEndDate(utc("2030-03-04T10:30:00"));
        QVERIFY(store->save(planning, CalendarSpan::ThisEvent));

        CalendarEvent trip = store->newEvent();
        trip.setCalendar(calendar);
        trip.setTitle(QStringLiteral("Trip"));
        trip.setAllDay(true);
        // The end of an all-day event is the midnight after its last day: 6 March to 8 March
        // covers the 6th and 7th, and khal prints the 7th as the end.
        trip.setStartDate(QDateTime(QDate(2030, 3, 6), QTime(0, 0), Qt::LocalTime));
        trip.setEndDate(QDateTime(QDate(2030, 3, 8), QTime(0, 0), Qt::LocalTime));
        QVERIFY(store->save(trip, CalendarSpan::ThisEvent));

        // One occurrence removed, and the last one with the ones after it.
        for (const CalendarEvent &e : eventsIn(*store, utc("2030-03-01T00:00:00"), utc("2030-04-01T00:00:00"))) {
            // The list walked here was complete before the first removal, so removing inside the
            // loop does not disturb it.
            if (e.uid() != QLatin1String("weekly"))
                continue;
            if (e.startDate() == utc("2030-03-12T08:00:00"))
                QVERIFY(store->remove(e, CalendarSpan::ThisEvent));
            if (e.startDate() == utc("2030-03-26T08:00:00"))
                QVERIFY(store->remove(e, CalendarSpan::FutureEvents));
        }
        // Saves and removals are only held until now; khal reads the files, so it would not see
        // them without this commit.
        QVERIFY(store->commit());

        QTemporaryDir home;
        // Trip stands here twice because khal lists an event once for each day it covers, each
        // time with its whole span. Of the weekly series only the 5th and the 19th are left.
        QStringList expected{"Planning, with; marks|2030-03-04 10:00|2030-03-04 11:30|Room 1; east|Line one\nLine two",
                             "Trip|2030-03-06|2030-03-07||", "Trip|2030-03-06|2030-03-07||",
                             "Weekly|2030-03-05 09:00|2030-03-05 10:00||", "Weekly|2030-03-19 09:00|2030-03-19 10:00||"};
        expected.sort();
        QCOMPARE(khalList(f, home, QStringLiteral("2030-03-01"), QStringLiteral("2030-03-31")), expected);
    }

    void theStoreReadsWhatKhalWrites()
    {
        CalendarFixture f;
        // No calendar file is written by this test itself, so the folder khal is to write into
        // must be made first.
        f.addCalendar(work);
        QTemporaryDir home;
        // khal takes the words before "::" as the title and those after it as the description,
        // which the store hands out as notes.
        khal(f, home, {QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("work"), QStringLiteral("2030-04-01"),
                       QStringLiteral("10:00"), QStringLiteral("11:30"), QStringLiteral("Khal meeting"), QStringLiteral("::"),
                       QStringLiteral("Notes, with; marks")});
        // Two dates without times make an all-day event. khal counts the second date in, so the
        // store must read an end at the midnight after 4 April, which is 2030-04-04T22:00:00Z.
        khal(f, home, {QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("work"), QStringLiteral("2030-04-03"),
                       QStringLiteral("2030-04-04"), QStringLiteral("Khal trip")});
        // Repeated weekly from 8 April until 30 April, this gives the 8th, 15th, 22nd and 29th.
        khal(f, home, {QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("work"), QStringLiteral("-r"),
                       QStringLiteral("weekly"), QStringLiteral("-u"), QStringLiteral("2030-04-30"), QStringLiteral("-l"),
                       QStringLiteral("Room 1"), QStringLiteral("2030-04-08"), QStringLiteral("09:00"), QStringLiteral("10:00"),
                       QStringLiteral("Khal weekly")});
        // One file for each of the three calls, since a series is a single file. A khal call that
        // wrote nothing shows up here, before the store is involved.
        QCOMPARE(f.icsFiles(work).size(), 3);

        auto store = f.store();
        QVERIFY(store->unreadableFiles().isEmpty());
        const QList<CalendarEvent> events = eventsIn(*store, utc("2030-03-31T00:00:00"), utc("2030-05-01T00:00:00"));
        QStringList read;
        for (const CalendarEvent &e : events) {
            read << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(e.title().value_or(QString()), e.startDate().toUTC().toString(Qt::ISODate),
                             e.endDate().toUTC().toString(Qt::ISODate), e.location().value_or(QString()),
                             e.notes().value_or(QString()), e.isAllDay() ? QStringLiteral("all-day") : QString());
        }
        // This list is not sorted first, so the order by start time is checked too. Summer time
        // began on 31 March 2030, so 10:00 in Berlin is 08:00 UTC.
        QCOMPARE(read, (QStringList{
                           "Khal meeting|2030-04-01T08:00:00Z|2030-04-01T09:30:00Z||Notes, with; marks|",
                           "Khal trip|2030-04-02T22:00:00Z|2030-04-04T22:00:00Z|||all-day",
                           "Khal weekly|2030-04-08T07:00:00Z|2030-04-08T08:00:00Z|Room 1||",
                           "Khal weekly|2030-04-15T07:00:00Z|2030-04-15T08:00:00Z|Room 1||",
                           "Khal weekly|2030-04-22T07:00:00Z|2030-04-22T08:00:00Z|Room 1||",
                           "Khal weekly|2030-04-29T07:00:00Z|2030-04-29T08:00:00Z|Room 1||",
                       }));
        // Entries 2 and 5 are the first and last occurrence of the weekly series; occurrences of
        // one series share its identifier.
        QCOMPARE(events[2].eventIdentifier(), events[5].eventIdentifier());

        // A change through the store keeps khal's time zone, and khal sees it.
        CalendarEvent meeting = events[0];
        meeting.setTitle(QStringLiteral("Khal meeting (moved)"));
        // 12:00 UTC is 14:00 in Berlin in April, the time khal must print below. The same home is
        // used again, so khal also has to notice that a file it already knew has changed.
        meeting.setStartDate(utc("2030-04-01T12:00:00"));
        meeting.setEndDate(utc("2030-04-01T13:00:00"));
        QVERIFY(saveAndCommit(*store, meeting, CalendarSpan::ThisEvent));
        QVERIFY(khalList(f, home, QStringLiteral("2030-04-01"), QStringLiteral("2030-04-01"))
                    .contains(QStringLiteral("Khal meeting (moved)|2030-04-01 14:00|2030-04-01 15:00||Notes, with; marks")));
    }
};

QTEST_MAIN(TestCalendarStoreKhal)
#include "tst_calendar_store_khal.moc"
