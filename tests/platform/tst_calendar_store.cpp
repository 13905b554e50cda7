// Reading the calendar folder tree: layout and metadata, recurrence, time zones, all-day and free
// events, unreadable files, and the access permission.

#include "support/calendar_fixture.h"

#include "platform/calendarstore/ics_file.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using Availability = CalendarEvent::Availability;

namespace {

// An unknown calendar gives an empty list as well, so a test expecting no events should know that
// its calendar exists.
QList<CalendarEvent> eventsOf(CalendarStore &store, const QString &calendarId, const QDateTime &from,
                              const QDateTime &to)
{
    const std::optional<Calendar> calendar = store.calendar(calendarId);
    if (!calendar)
        return {};
    return store.events(from, to, {*calendar});
}

// The VEVENTs as written by a program that gives its events no UID.
QByteArray withoutUids(QByteArray components)
{
    // Works on the fixture's bare LF lines, before vcalendar() turns them into CRLF. The multiline
    // option lets ^ match at each line, so only lines beginning with UID: go and RECURRENCE-ID
    // stays.
    static const QRegularExpression uid(QStringLiteral("^UID:[^\n]*\n"), QRegularExpression::MultilineOption);
    return QString::fromUtf8(components).remove(uid).toUtf8();
}

// Starts are printed in UTC, so an all-day event shows its local midnight: 4 January in Berlin
// reads 2024-01-03T23:00:00Z.
QStringList startsOf(const QList<CalendarEvent> &events)
{
    QStringList out;
    for (const CalendarEvent &e : events)
        out << e.startDate().toUTC().toString(Qt::ISODate);
    return out;
}

} // namespace

// Tests that read calendars write their files into a CalendarFixture of their own, open a store
// over it and compare what a query gives, so none sees another's tree. What they do share is the
// process: the time zone set in initTestCase holds for all of them, and
// rootComesFromTheEnvironment has to take back the variable it sets.
class TestCalendarStore : public QObject {
    Q_OBJECT

private slots:
    // A run of its own reads all-day series west of UTC (see CMakeLists.txt).
    void initTestCase()
    {
        // Set before any test or data function runs, since some rows already work out local
        // midnights while they are being built.
        useBerlinLocalTime();
        // An unset or empty variable keeps Berlin. tzset() has to follow the change, or the C
        // library may go on using the zone it read before.
        if (const QByteArray zone = qgetenv("QUORUMDESK_TEST_TIME_ZONE"); !zone.isEmpty()) {
            qputenv("TZ", zone);
            tzset();
        }
    }

    // Covers which folders count, where names, types and colours come from, and what is taken when
    // they are not given.
    void foldersBecomeSourcesAndCalendarsInAStableOrder()
    {
        CalendarFixture f;
        // b-team is created before a-main, yet a-main is listed first below: the order does not
        // follow creation.
        f.addCalendar(QStringLiteral("work/b-team"), QStringLiteral("Team"));
        f.addCalendar(QStringLiteral("work/a-main"));
        // A source keeps its name in .displayname, with a dot, while a calendar's file is
        // displayname without one. Only the first line is the name.
        f.write(QStringLiteral("work/.displayname"), "Acme Exchange\nsecond line ignored\n");
        f.write(QStringLiteral("work/.type"), "exchange\n");
        f.write(QStringLiteral("work/a-main/color"), "#ff8800\n");
        // An empty marker file is enough: its presence makes the calendar read-only. The same goes
        // for .default below.
        f.write(QStringLiteral("work/a-main/.read-only"), "");
        f.addCalendar(QStringLiteral("home/family"));
        f.write(QStringLiteral("home/family/.default"), "");
        // A type the store does not know leaves the source in place with the type Unknown.
        f.write(QStringLiteral("home/.type"), "something-new");
        // A folder that holds .ics files itself is a calendar without a source.
        f.write(QStringLiteral("flat/one.ics"), vcalendar(vevent("one", ":20240101T100000Z", ":20240101T110000Z", "x")));
        // Names beginning with a dot are passed over at both levels, as a source and as a calendar
        // inside one. Neither folder shows up among the four identifiers expected below.
        f.addCalendar(QStringLiteral(".hidden/cal"));
        f.addCalendar(QStringLiteral("work/.cache"));

        auto store = f.store();
        const QList<Calendar> calendars = store->calendars();
        QStringList ids;
        for (const Calendar &c : calendars)
            ids << c.calendarIdentifier;
        // An identifier is the path below the root, so a calendar without a source has a single
        // part. The list comes sorted by it.
        QCOMPARE(ids, (QStringList{"flat", "home/family", "work/a-main", "work/b-team"}));

        QVERIFY(!calendars[0].source);
        QCOMPARE(calendars[0].title, QStringLiteral("flat"));
        // Without a .displayname the folder's own name is the title; the calendar a-main gets its
        // title the same way.
        QCOMPARE(calendars[1].source->title, QStringLiteral("home"));
        QCOMPARE(calendars[1].source->sourceType, CalendarSource::Type::Unknown);
        QCOMPARE(calendars[2].source->sourceIdentifier, QStringLiteral("work"));
        QCOMPARE(calendars[2].source->title, QStringLiteral("Acme Exchange"));
        QCOMPARE(calendars[2].source->sourceType, CalendarSource::Type::Exchange);
        QCOMPARE(calendars[2].title, QStringLiteral("a-main"));
        QCOMPARE(calendars[2].color, QStringLiteral("#ff8800"));
        QVERIFY(!calendars[2].allowsContentModifications);
        QCOMPARE(calendars[3].title, QStringLiteral("Team"));
        QVERIFY(calendars[3].allowsContentModifications);

        // The marker decides, not the position: home/family is second in the list.
        QCOMPARE(store->defaultCalendarForNewEvents()->calendarIdentifier, QStringLiteral("home/family"));

        const QList<CalendarEvent> flat = eventsOf(*store, QStringLiteral("flat"), utc("2024-01-01T00:00:00"),
                                                   utc("2024-01-02T00:00:00"));
        QCOMPARE(flat.size(), 1);
        // The identifier is the calendar's followed by a slash and the event's own part, here the
        // same word as both the UID and the file's base name.
        QCOMPARE(flat[0].eventIdentifier(), std::optional<QString>(QStringLiteral("flat/one")));
    }

    // Even a lone calendar is not picked as the default by itself.
    void noDefaultCalendarWithoutMarker()
    {
        CalendarFixture f;
        f.addCalendar(QStringLiteral("a/b"));
        QVERIFY(!f.store()->defaultCalendarForNewEvents());
    }

    // A weekly series in Berlin across the change to summer time, with one occurrence excluded and
    // one moved; the rule's end is given in UTC.
    void repeatingEventAcrossDaylightSavingChange()
    {
        CalendarFixture f;
        f.addCalendar(QStringLiteral("acc/cal"));
        // 10:00 in Berlin is 09:00 UTC up to 31 March and 08:00 UTC afterwards. UNTIL is 08:00 UTC
        // on 15 April, exactly the last occurrence, which still counts.
        const QByteArray series = vevent("weekly", ";TZID=Europe/Berlin:20240311T100000", ";TZID=Europe/Berlin:20240311T110000",
                                         "Standup",
                                         "RRULE:FREQ=WEEKLY;UNTIL=20240415T080000Z\n"
                                         "EXDATE;TZID=Europe/Berlin:20240318T100000");
        // RECURRENCE-ID names the slot being replaced, 10:00 on 1 April, while DTSTART gives the
        // new time of 14:00, or 12:00 UTC.
        const QByteArray moved = vevent("weekly", ";TZID=Europe/Berlin:20240401T140000", ";TZID=Europe/Berlin:20240401T150000",
                                        "Standup (moved)", "RECURRENCE-ID;TZID=Europe/Berlin:20240401T100000");
        f.write(QStringLiteral("acc/cal/weekly.ics"), vcalendar(series + moved));

        auto store = f.store();
        const QList<CalendarEvent> events =
            eventsOf(*store, QStringLiteral("acc/cal"), utc("2024-03-01T00:00:00"), utc("2024-05-01T00:00:00"));
        // The rule gives six Mondays, 11 March to 15 April. The 18th is excluded and 1 April shows
        // its new time, which leaves five.
        QCOMPARE(startsOf(events), (QStringList{"2024-03-11T09:00:00Z", "2024-03-25T09:00:00Z", "2024-04-01T12:00:00Z",
                                                "2024-04-08T08:00:00Z", "2024-04-15T08:00:00Z"}));
        // Every occurrence carries the series' identifier and counts as repeating, the moved one
        // included. Each lasts an hour on both sides of the clock change.
        for (const CalendarEvent &e : events) {
            QCOMPARE(e.eventIdentifier(), std::optional<QString>(QStringLiteral("acc/cal/weekly")));
            QVERIFY(e.hasRecurrenceRules());
            QCOMPARE(e.endDate().toMSecsSinceEpoch() - e.startDate().toMSecsSinceEpoch(), 3600 * 1000);
        }
        QCOMPARE(events[2].title(), std::optional<QString>(QStringLiteral("Standup (moved)")));
        QVERIFY(events[2].isDetached());
        // A moved occurrence still tells its original slot, 10:00 in Berlin or 08:00 UTC, so it
        // can be matched to the series; for one left alone the two dates are equal.
        QCOMPARE(events[2].occurrenceDate(), utc("2024-04-01T08:00:00"));
        QVERIFY(!events[3].isDetached());
        QCOMPARE(events[3].occurrenceDate(), events[3].startDate());

        // A span inside the series sees only its own occurrences; one that starts mid-occurrence
        // still sees that occurrence.
        QCOMPARE(startsOf(eventsOf(*store, QStringLiteral("acc/cal"), utc("2024-04-08T08:30:00"), utc("2024-04-09T00:00:00"))),
                 QStringList{"2024-04-08T08:00:00Z"});
    }

    // Events come by start; of events with one start, a calendar's before the next calendar's,
    // its single events before its series, and series in the order of their files' names. The
    // span of two years asks each series on its own instead of the store's window of occurrences.
    void eventsOfSeveralCalendarsComeByStart_data()
    {
        // Each expected entry is a title, an @ and the UTC hour of the start.
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QStringList>("expected");
        // At 09:00 calendar a's single event precedes b's series. At 10:00 a's single event comes
        // first, then its series from w.ics and w2.ics, and b's single event last although it is
        // not a series.
        QTest::newRow("one day") << utc("2024-06-10T00:00:00") << utc("2024-06-11T00:00:00")
                                 << QStringList{"a-single-9@09", "b-weekly@09", "a-single-10@10", "a-weekly@10",
                                                "a-weekly-2@10", "b-single-10@10"};
        // The longer span also takes in the first occurrences of the three series on 3 June, so
        // three entries precede the six of 10 June.
        QTest::newRow("two years") << utc("2023-06-01T00:00:00") << utc("2025-06-01T00:00:00")
                                   << QStringList{"b-weekly@09", "a-weekly@10", "a-weekly-2@10", "a-single-9@09",
                                                  "b-weekly@09", "a-single-10@10", "a-weekly@10", "a-weekly-2@10",
                                                  "b-single-10@10"};
    }

    void eventsOfSeveralCalendarsComeByStart()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QStringList, expected);
        CalendarFixture f;
        f.addCalendar(QStringLiteral("acc/a"));
        f.addCalendar(QStringLiteral("acc/b"));
        // Two occurrences each, on 3 and 10 June.
        const QByteArray weekly2 = "RRULE:FREQ=WEEKLY;COUNT=2";
        // By file name s10.ics sorts before s9.ics, but its event starts an hour later and has to
        // come second.
        f.write(QStringLiteral("acc/a/s10.ics"),
                vcalendar(vevent("s10", ":20240610T100000Z", ":20240610T103000Z", "a-single-10")));
        f.write(QStringLiteral("acc/a/s9.ics"),
                vcalendar(vevent("s9", ":20240610T090000Z", ":20240610T093000Z", "a-single-9")));
        // Written before w.ics, but listed after it, since the dot sorts before the 2.
        f.write(QStringLiteral("acc/a/w2.ics"),
                vcalendar(vevent("w2", ":20240603T100000Z", ":20240603T110000Z", "a-weekly-2", weekly2)));
        f.write(QStringLiteral("acc/a/w.ics"),
                vcalendar(vevent("w", ":20240603T100000Z", ":20240603T110000Z", "a-weekly", weekly2)));
        f.write(QStringLiteral("acc/b/s10.ics"),
                vcalendar(vevent("t10", ":20240610T100000Z", ":20240610T110000Z", "b-single-10")));
        f.write(QStringLiteral("acc/b/w.ics"),
                vcalendar(vevent("bw", ":20240603T090000Z", ":20240603T093000Z", "b-weekly", weekly2)));
        auto store = f.store();

        QStringList titles;
        // The quoted '@' is a literal in Qt's format string; the hour is the only part of the
        // start compared.
        for (const CalendarEvent &e : store->events(from, to, store->calendars()))
            titles << e.title().value_or(QString()) + e.startDate().toUTC().toString(u"'@'hh");
        QCOMPARE(titles, expected);
    }

    // The expected starts are those within 1 to 8 January 2024, the span otherRecurrenceForms asks
    // for.
    void otherRecurrenceForms_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QStringList>("starts");

        QTest::newRow("count") << vevent("c", ":20240101T100000Z", ":20240101T103000Z", "x", "RRULE:FREQ=DAILY;COUNT=3")
                               << QStringList{"2024-01-01T10:00:00Z", "2024-01-02T10:00:00Z", "2024-01-03T10:00:00Z"};
        // An RDATE adds a start to the event's own; one given as a period adds the period's first
        // instant.
        QTest::newRow("rdate and period")
            << vevent("r", ":20240101T100000Z", ":20240101T103000Z", "x",
                      "RDATE:20240105T120000Z\nRDATE;VALUE=PERIOD:20240107T080000Z/20240107T090000Z")
            << QStringList{"2024-01-01T10:00:00Z", "2024-01-05T12:00:00Z", "2024-01-07T08:00:00Z"};
        // 2 January 2024 is a Tuesday and so not a day of the rule. It still uses up one of the
        // two counts, which leaves Wednesday the 3rd and drops Friday the 5th.
        QTest::newRow("start off the rule counts once")
            << vevent("o", ":20240102T100000Z", ":20240102T103000Z", "x", "RRULE:FREQ=DAILY;BYDAY=WE,FR;COUNT=2")
            << QStringList{"2024-01-02T10:00:00Z", "2024-01-03T10:00:00Z"};
        // Every third day gives 29 December, then 1, 4 and 7 January, with the UNTIL day included.
        // The first lies before the span and the second is excluded. The other two begin at 23:00
        // UTC the day before, as Berlin is an hour ahead.
        QTest::newRow("all-day days") << vevent("a", ";VALUE=DATE:20231229", ";VALUE=DATE:20231230", "x",
                                                "RRULE:FREQ=DAILY;INTERVAL=3;UNTIL=20240107\nEXDATE;VALUE=DATE:20240101")
                                        << QStringList{"2024-01-03T23:00:00Z", "2024-01-06T23:00:00Z"};
        // The same days in every zone: local midnights of the 1st to the 3rd.
        QStringList firstThreeDays;
        // Worked out from local time rather than written down, so the row also holds when the run
        // uses another zone.
        for (int day = 1; day <= 3; ++day)
            firstThreeDays << QDateTime(QDate(2024, 1, day), QTime(0, 0), Qt::LocalTime).toUTC().toString(Qt::ISODate);
        // The end has to be compared by date. In a zone five hours west of UTC, local midnight of
        // the 3rd is 05:00 UTC, later than the UNTIL instant, and comparing instants would lose
        // that day.
        QTest::newRow("all-day until a UTC time") << vevent("u", ";VALUE=DATE:20240101", ";VALUE=DATE:20240102", "x",
                                                            "RRULE:FREQ=DAILY;UNTIL=20240103T000000Z")
                                                  << firstThreeDays;
        // A time with neither Z nor TZID is local: 10:00 in Berlin's winter is 09:00 UTC.
        QTest::newRow("floating time is local") << vevent("f", ":20240103T100000", ":20240103T110000", "x", "RRULE:FREQ=WEEKLY;COUNT=1")
                                                << QStringList{"2024-01-03T09:00:00Z"};
        // The series begins fourteen years before the span, and only the seven days inside the
        // span may come out.
        QTest::newRow("a long-running daily series")
            << vevent("d", ":20100104T070000Z", ":20100104T073000Z", "x", "RRULE:FREQ=DAILY")
            << QStringList{"2024-01-01T07:00:00Z", "2024-01-02T07:00:00Z", "2024-01-03T07:00:00Z",
                           "2024-01-04T07:00:00Z", "2024-01-05T07:00:00Z", "2024-01-06T07:00:00Z",
                           "2024-01-07T07:00:00Z"};
    }

    void otherRecurrenceForms()
    {
        QFETCH(QByteArray, event);
        QFETCH(QStringList, starts);
        CalendarFixture f;
        f.write(QStringLiteral("a/c/e.ics"), vcalendar(event));
        auto store = f.store();
        QCOMPARE(startsOf(eventsOf(*store, QStringLiteral("a/c"), utc("2024-01-01T00:00:00"), utc("2024-01-08T00:00:00"))),
                 starts);
    }

    // Daily and weekly rules without BY parts are stepped by whole days; every other rule goes
    // through libical's iterator. A BYMONTH of every month changes nothing in a rule but sends it
    // the other way, so the two forms of each rule must give the same occurrences.
    void dayStepRulesAgreeWithLibical_data()
    {
        // count is worked out by hand. Without it two wrong but equal lists, for instance two
        // empty ones, would pass.
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<int>("count");

        const QByteArray berlin = ";TZID=Europe/Berlin:";
        // The Mondays from 25 March to 29 April. The count runs from 8 January, long before the
        // span, and the clocks change on the way.
        QTest::newRow("weekly count across daylight saving, span far from the start")
            << berlin + "20240108T100000" << berlin + "20240108T110000" << QByteArray("FREQ=WEEKLY;COUNT=40") << QByteArray()
            << utc("2024-03-20T00:00:00") << utc("2024-05-01T00:00:00") << 6;
        // The fifteenth occurrence, on 12 April, starts at 23:30 in Berlin. That is 21:30 UTC, an
        // hour before the UNTIL instant, so it counts.
        QTest::newRow("daily interval until a UTC time, zoned")
            << berlin + "20240301T233000" << berlin + "20240302T003000"
            << QByteArray("FREQ=DAILY;INTERVAL=3;UNTIL=20240412T223000Z") << QByteArray()
            << utc("2024-03-01T00:00:00") << utc("2024-05-01T00:00:00") << 15;
        // A bare UNTIL date covers its whole day: 18:00 on 5 June is still in, which makes five.
        QTest::newRow("daily until a date, timed")
            << QByteArray(":20240601T180000Z") << QByteArray(":20240601T190000Z")
            << QByteArray("FREQ=DAILY;UNTIL=20240605") << QByteArray()
            << utc("2024-06-01T00:00:00") << utc("2024-07-01T00:00:00") << 5;
        // Fridays two weeks apart. From 2 February to 24 May there are nine, and the excluded 16
        // February makes it eight.
        QTest::newRow("all-day fortnightly until a date, with a day excluded")
            << QByteArray(";VALUE=DATE:20240105") << QByteArray(";VALUE=DATE:20240107")
            << QByteArray("FREQ=WEEKLY;INTERVAL=2;UNTIL=20240531") << QByteArray("EXDATE;VALUE=DATE:20240216")
            << utc("2024-02-01T00:00:00") << utc("2024-07-01T00:00:00") << 8;
        // New York changes its clocks on 10 March 2024, inside the span, so 07:00 there moves from
        // 12:00 to 11:00 UTC between the six occurrences.
        QTest::newRow("endless daily from long ago in another zone")
            << QByteArray(";TZID=America/New_York:20100104T070000") << QByteArray(";TZID=America/New_York:20100104T073000")
            << QByteArray("FREQ=DAILY") << QByteArray()
            << utc("2024-03-08T00:00:00") << utc("2024-03-14T00:00:00") << 6;
        // 02:30 does not exist in Berlin on 31 March 2024. The occurrence is neither dropped nor
        // left out of the count: 17, 24 and 31 March and 7 April make four.
        QTest::newRow("a wall time in the spring gap")
            << berlin + "20240317T023000" << berlin + "20240317T033000" << QByteArray("FREQ=WEEKLY;COUNT=4") << QByteArray()
            << utc("2024-03-01T00:00:00") << utc("2024-05-01T00:00:00") << 4;
        // An excluded date without a time takes out that day's occurrence at 09:00, so nine of the
        // ten remain.
        QTest::newRow("timed series with a whole day excluded")
            << QByteArray(":20240601T090000") << QByteArray(":20240601T100000") << QByteArray("FREQ=DAILY;COUNT=10")
            << QByteArray("EXDATE;VALUE=DATE:20240603")
            << utc("2024-06-01T00:00:00") << utc("2024-07-01T00:00:00") << 9;
        // The period starts with the occurrence of 8 June and runs to the 20th. If it replaced the
        // rule's one-hour occurrence, it would reach into the span of 12 to 14 June; nothing may
        // be found there.
        QTest::newRow("an extra period on an occurrence of the rule")
            << QByteArray(":20240601T090000Z") << QByteArray(":20240601T100000Z") << QByteArray("FREQ=WEEKLY;COUNT=10")
            << QByteArray("RDATE;VALUE=PERIOD:20240608T090000Z/20240620T000000Z")
            << utc("2024-06-12T00:00:00") << utc("2024-06-14T00:00:00") << 0;
        // 2100 is not a leap year: 26, 27 and 28 February and 1 and 2 March make five. Counting a
        // 29 February would give six.
        QTest::newRow("across the end of February of 2100")
            << QByteArray(":20991201T120000Z") << QByteArray(":20991201T130000Z") << QByteArray("FREQ=DAILY;COUNT=200")
            << QByteArray() << utc("2100-02-26T00:00:00") << utc("2100-03-03T00:00:00") << 5;
        // Only 1, 8, 15, 22 and 29 December 2582 come out, though the span goes on to March 2583.
        // The stepping by days has to stop where the iterator does.
        QTest::newRow("no occurrences after the last year libical steps to")
            << QByteArray(":25821201T120000Z") << QByteArray(":25821201T130000Z") << QByteArray("FREQ=WEEKLY")
            << QByteArray() << utc("2582-11-01T00:00:00") << utc("2583-03-01T00:00:00") << 5;
    }

    void dayStepRulesAgreeWithLibical()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, end);
        QFETCH(QByteArray, rule);
        QFETCH(QByteArray, extra);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(int, count);
        // Appended to the second file's rule only. It lets every date through, so the occurrences
        // stay the same while the way they are found changes.
        const QByteArray everyMonth = ";BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12";
        CalendarFixture f;
        // With an empty extra the text ends in the rule's own newline, and vevent() does not add
        // another.
        f.write(QStringLiteral("a/c/step.ics"), vcalendar(vevent("step", start, end, "x", "RRULE:" + rule + "\n" + extra)));
        f.write(QStringLiteral("a/c/libical.ics"),
                vcalendar(vevent("libical", start, end, "x", "RRULE:" + rule + everyMonth + "\n" + extra)));
        auto store = f.store();
        // Both files lie in one calendar, so the query returns both series and the UID tells them
        // apart. Start, end and original slot all go into the text, so a difference in any of them
        // fails the comparison.
        auto occurrences = [&](const QString &uid) {
            QStringList out;
            for (const CalendarEvent &e : eventsOf(*store, QStringLiteral("a/c"), from, to)) {
                if (e.uid() == uid)
                    out << e.startDate().toUTC().toString(Qt::ISODate) + QLatin1Char('/')
                            + e.endDate().toUTC().toString(Qt::ISODate) + QLatin1Char(' ')
                            + e.occurrenceDate().toUTC().toString(Qt::ISODate);
            }
            return out;
        };
        const QStringList stepped = occurrences(QStringLiteral("step"));
        QCOMPARE(stepped, occurrences(QStringLiteral("libical")));
        QCOMPARE(stepped.size(), count);
        // Equal lists are not enough: a file followed only part of the way would be reported here.
        QVERIFY(store->unreadableFiles().isEmpty());
    }

    void timeZones_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("zones");
        QTest::addColumn<QString>("expected");

        // A fixed offset of five and a half hours, so 10:00 becomes 04:30 UTC.
        const QByteArray customZone = "BEGIN:VTIMEZONE\nTZID:Custom Office Time\nBEGIN:STANDARD\n"
                                      "DTSTART:19700101T000000\nTZOFFSETFROM:+0530\nTZOFFSETTO:+0530\n"
                                      "END:STANDARD\nEND:VTIMEZONE\n";
        // Claims nine hours for Berlin. Were it used, 10:00 would read as 01:00 UTC instead of the
        // 08:00 expected.
        const QByteArray wrongBerlin = "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:STANDARD\n"
                                       "DTSTART:19700101T000000\nTZOFFSETFROM:+0900\nTZOFFSETTO:+0900\n"
                                       "END:STANDARD\nEND:VTIMEZONE\n";
        QTest::newRow("IANA name") << QByteArray(";TZID=America/New_York:20240710T100000") << QByteArray()
                                   << "2024-07-10T14:00:00Z";
        // A name the zone database knows is taken from there, whatever the file's own definition
        // of it says.
        QTest::newRow("IANA name wins over the file's zone")
            << QByteArray(";TZID=Europe/Berlin:20240710T100000") << wrongBerlin << "2024-07-10T08:00:00Z";
        QTest::newRow("other name, the file's zone") << QByteArray(";TZID=Custom Office Time:20240710T100000")
                                                     << customZone << "2024-07-10T04:30:00Z";
        // The Windows name is mapped to Tokyo's zone, nine hours ahead, without a definition in
        // the file.
        QTest::newRow("Windows name without a zone") << QByteArray(";TZID=Tokyo Standard Time:20240710T100000")
                                                     << QByteArray() << "2024-07-10T01:00:00Z";
        QTest::newRow("UTC") << QByteArray(":20240710T100000Z") << QByteArray() << "2024-07-10T10:00:00Z";
        QTest::newRow("floating") << QByteArray(":20240710T100000") << QByteArray() << "2024-07-10T08:00:00Z";
        // An unknown name without a definition does not make the file unreadable; the time is
        // taken as Berlin's.
        QTest::newRow("unknown name reads as local") << QByteArray(";TZID=Nowhere/Special:20240710T100000")
                                                     << QByteArray() << "2024-07-10T08:00:00Z";
        // 02:30 is skipped that night. Read with the offset before the change, one hour, it
        // becomes 01:30 UTC, which Berlin's clocks show as 03:30.
        QTest::newRow("a time in the spring gap moves forward")
            << QByteArray(";TZID=Europe/Berlin:20240331T023000") << QByteArray() << "2024-03-31T01:30:00Z";
        // 02:30 comes twice that night. The first is still summer time, two hours ahead, hence
        // 00:30 UTC; the second would be 01:30.
        QTest::newRow("a time of the autumn hour twice is the first")
            << QByteArray(";TZID=Europe/Berlin:20241027T023000") << QByteArray() << "2024-10-27T00:30:00Z";
        // Only the end of such a name, America/New_York, is the zone's; the parts before it are
        // dropped.
        QTest::newRow("zone name behind a vendor's prefix")
            << QByteArray(";TZID=/mozilla.org/20050126_1/America/New_York:20240710T100000") << QByteArray()
            << "2024-07-10T14:00:00Z";
        QTest::newRow("zone name behind another vendor's prefix")
            << QByteArray(";TZID=/freeassociation.sourceforge.net/Tzfile/America/New_York:20240710T100000")
            << QByteArray() << "2024-07-10T14:00:00Z";
        // Falls back to local time like any unknown name, giving 08:00 UTC.
        QTest::newRow("path-like name is not looked up") << QByteArray(";TZID=../../../etc/passwd:20240710T100000")
                                                         << QByteArray() << "2024-07-10T08:00:00Z";
    }

    void timeZones()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, zones);
        QFETCH(QString, expected);
        CalendarFixture f;
        // The empty end leaves DTEND out and DURATION gives the length, so only the start is read
        // in the row's zone.
        f.write(QStringLiteral("a/c/e.ics"), vcalendar(zones + vevent("z", start, QByteArray(), "zoned", "DURATION:PT1H")));
        auto store = f.store();
        const QList<CalendarEvent> events =
            eventsOf(*store, QStringLiteral("a/c"), utc("2024-01-01T00:00:00"), utc("2025-01-01T00:00:00"));
        QCOMPARE(startsOf(events), QStringList{expected});
        // A duration is elapsed time, so it is an hour in the rows at the clock changes too.
        QCOMPARE(events[0].endDate().toMSecsSinceEpoch() - events[0].startDate().toMSecsSinceEpoch(), 3600 * 1000);
    }

    // Zones are looked up once and kept, but a zone a file defines itself belongs to that file:
    // another file may define the same name otherwise.
    void filesDefineTheSameZoneNameEachTheirOwnWay()
    {
        // Builds a zone called Office Time with the given fixed offset all year round.
        auto zone = [](const QByteArray &offset) {
            return "BEGIN:VTIMEZONE\nTZID:Office Time\nBEGIN:STANDARD\nDTSTART:19700101T000000\nTZOFFSETFROM:" + offset
                + "\nTZOFFSETTO:" + offset + "\nEND:STANDARD\nEND:VTIMEZONE\n";
        };
        const QByteArray start = ";TZID=Office Time:20240710T100000";
        CalendarFixture f;
        f.write(QStringLiteral("a/c/india.ics"), vcalendar(zone("+0530") + vevent("india", start, QByteArray(), "India", "DURATION:PT1H")));
        f.write(QStringLiteral("a/c/japan.ics"), vcalendar(zone("+0900") + vevent("japan", start, QByteArray(), "Japan", "DURATION:PT1H")));
        // Defines Office Time too, but its event names Berlin, so the definition must not touch
        // it.
        f.write(QStringLiteral("a/c/berlin.ics"), vcalendar(zone("+0900") + vevent("berlin", ";TZID=Europe/Berlin:20240710T100000", QByteArray(), "Berlin", "DURATION:PT1H")));
        auto store = f.store();
        QStringList found;
        for (const CalendarEvent &e : eventsOf(*store, QStringLiteral("a/c"), utc("2024-07-10T00:00:00"), utc("2024-07-11T00:00:00")))
            found << e.startDate().toUTC().toString(Qt::ISODate) + QLatin1Char(' ') + e.title().value_or(QString());
        // The same 10:00 is 01:00 UTC by Japan's file, 04:30 by India's and 08:00 in Berlin. If
        // one file's zone were kept for the next, two of the starts would coincide.
        QCOMPARE(found, (QStringList{"2024-07-10T01:00:00Z Japan", "2024-07-10T04:30:00Z India", "2024-07-10T08:00:00Z Berlin"}));
    }

    void allDayEventsUseDatesWithAnExclusiveEnd()
    {
        CalendarFixture f;
        // DTEND is the day after the last one: the trip covers the 10th and the 11th.
        f.write(QStringLiteral("a/c/trip.ics"),
                vcalendar(vevent("trip", ";VALUE=DATE:20240710", ";VALUE=DATE:20240712", "Trip")));
        // An all-day event without DTEND lasts its one day.
        f.write(QStringLiteral("a/c/day.ics"), vcalendar(vevent("day", ";VALUE=DATE:20240715", QByteArray(), "Holiday")));
        auto store = f.store();

        // The span is an hour in the middle of the second day, so the trip is found by overlap and
        // still reports its full dates.
        const QList<CalendarEvent> trip =
            eventsOf(*store, QStringLiteral("a/c"), utc("2024-07-11T12:00:00"), utc("2024-07-11T13:00:00"));
        QCOMPARE(trip.size(), 1);
        QVERIFY(trip[0].isAllDay());
        QCOMPARE(trip[0].startDate(), QDateTime(QDate(2024, 7, 10), QTime(0, 0), Qt::LocalTime));
        QCOMPARE(trip[0].endDate(), QDateTime(QDate(2024, 7, 12), QTime(0, 0), Qt::LocalTime));
        // Local midnight ends the event: a span from then on does not see it.
        QVERIFY(eventsOf(*store, QStringLiteral("a/c"), QDateTime(QDate(2024, 7, 12), QTime(0, 0), Qt::LocalTime),
                         QDateTime(QDate(2024, 7, 13), QTime(0, 0), Qt::LocalTime))
                    .isEmpty());

        const QList<CalendarEvent> day =
            eventsOf(*store, QStringLiteral("a/c"), utc("2024-07-15T10:00:00"), utc("2024-07-15T11:00:00"));
        QCOMPARE(day.size(), 1);
        // The end not given in the file is filled in as the next local midnight.
        QCOMPARE(day[0].endDate(), QDateTime(QDate(2024, 7, 16), QTime(0, 0), Qt::LocalTime));
    }

    void availabilityAndTexts_data()
    {
        // Each row's property goes into an event that is otherwise the same.
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("availability");

        QTest::newRow("busy by default") << QByteArray() << int(Availability::Busy);
        QTest::newRow("opaque") << QByteArray("TRANSP:OPAQUE") << int(Availability::Busy);
        QTest::newRow("transparent is free") << QByteArray("TRANSP:TRANSPARENT") << int(Availability::Free);
        QTest::newRow("tentative") << QByteArray("X-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE") << int(Availability::Tentative);
        QTest::newRow("out of office") << QByteArray("X-MICROSOFT-CDO-BUSYSTATUS:OOF") << int(Availability::Unavailable);
        // Of two properties that disagree, TRANSP is the one that counts.
        QTest::newRow("free wins over out of office")
            << QByteArray("TRANSP:TRANSPARENT\nX-MICROSOFT-CDO-BUSYSTATUS:OOF") << int(Availability::Free);
    }

    void availabilityAndTexts()
    {
        QFETCH(QByteArray, extra);
        QFETCH(int, availability);
        CalendarFixture f;
        // In the first row extra is empty, which leaves a blank line inside the event; it has to
        // be read all the same. The declined attendee is in every row and does not change the
        // availability. The é is written as its two UTF-8 bytes.
        f.write(QStringLiteral("a/c/e.ics"),
                vcalendar(vevent("e", ":20240710T100000Z", ":20240710T110000Z", "Lunch\\, with Ann\\; maybe",
                                 extra + "\nLOCATION:Caf\xC3\xA9 \\\\ corner\nDESCRIPTION:line one\\nline two\n"
                                         "URL:https://example.com/a?b=c\nATTENDEE;PARTSTAT=DECLINED:mailto:me@example.com")));
        auto store = f.store();
        const QList<CalendarEvent> events =
            eventsOf(*store, QStringLiteral("a/c"), utc("2024-07-10T00:00:00"), utc("2024-07-11T00:00:00"));
        QCOMPARE(events.size(), 1);
        // The enum travels through the data table as an int, so it is compared as one.
        QCOMPARE(int(events[0].availability()), availability);
        // The backslashes before the comma and the semicolon belong to the file format and are
        // gone from the title. In the same way a doubled backslash becomes one and \n a line break
        // in the texts below.
        QCOMPARE(events[0].title(), std::optional<QString>(QStringLiteral("Lunch, with Ann; maybe")));
        QCOMPARE(events[0].location(), std::optional<QString>(QStringLiteral("Café \\ corner")));
        QCOMPARE(events[0].notes(), std::optional<QString>(QStringLiteral("line one\nline two")));
        QCOMPARE(events[0].url(), std::optional<QUrl>(QUrl(QStringLiteral("https://example.com/a?b=c"))));
    }

    void emptyAndMissingTextsDiffer()
    {
        CalendarFixture f;
        // The summary is empty but not null, so vevent() writes a SUMMARY line without a value.
        f.write(QStringLiteral("a/c/e.ics"), vcalendar(vevent("e", ":20240710T100000Z", ":20240710T110000Z", "", "DESCRIPTION:")));
        auto store = f.store();
        const QList<CalendarEvent> events =
            eventsOf(*store, QStringLiteral("a/c"), utc("2024-07-10T00:00:00"), utc("2024-07-11T00:00:00"));
        QCOMPARE(events.size(), 1);
        // A property that is there without a value gives an empty text, while one that is absent
        // gives nullopt, as location and url do. A caller can tell a cleared text from one never
        // set.
        QCOMPARE(events[0].title(), std::optional<QString>(QString()));
        QCOMPARE(events[0].notes(), std::optional<QString>(QString()));
        QCOMPARE(events[0].location(), std::nullopt);
        QCOMPARE(events[0].url(), std::nullopt);
    }

    // Files that cannot be read are skipped and reported once, and the good ones beside them still
    // count; nothing is rewritten or deleted.
    void unreadableFilesAreSkippedAndReportedOnce()
    {
        CalendarFixture f;
        f.write(QStringLiteral("a/c/good.ics"), vcalendar(vevent("good", ":20240710T100000Z", ":20240710T110000Z", "Good")));
        // Each file fails in a way of its own. The last is built with an explicit length because
        // it begins with a zero byte, which would otherwise end the text at once.
        const QMap<QString, QByteArray> broken = {
            {QStringLiteral("garbage.ics"), "this is not a calendar\n"},
            {QStringLiteral("truncated.ics"), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:t\r\nDTSTART:20240710T100000Z\r\n"},
            {QStringLiteral("bad-start.ics"), vcalendar(vevent("b", ":tomorrow", ":20240710T110000Z", "Bad"))},
            {QStringLiteral("bad-rule.ics"), vcalendar(vevent("r", ":20240710T100000Z", ":20240710T110000Z", "Rule", "RRULE:FREQ=SOMETIMES"))},
            {QStringLiteral("no-start.ics"), vcalendar("BEGIN:VEVENT\nUID:n\nSUMMARY:No start\nEND:VEVENT\n")},
            {QStringLiteral("binary.ics"), QByteArray("\x00\x01\x02 BEGIN:VCALENDAR", 20)},
        };
        for (auto it = broken.cbegin(); it != broken.cend(); ++it)
            f.write(QStringLiteral("a/c/") + it.key(), it.value());

        auto store = f.store();
        // Attached before the first query, so no report can go by unseen.
        QSignalSpy reported(store.get(), &CalendarStore::unreadableFileFound);
        const QDateTime from = utc("2024-07-10T00:00:00"), to = utc("2024-07-11T00:00:00");
        QList<CalendarEvent> events = eventsOf(*store, QStringLiteral("a/c"), from, to);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].title(), std::optional<QString>(QStringLiteral("Good")));
        // Waits, since the reports need not have arrived by the time the query returns.
        QTRY_COMPARE(reported.count(), int(broken.size()));
        QCOMPARE(store->unreadableFiles().size(), broken.size());

        // A save and a commit in the same calendar, a rescan: no second report, no file touched.
        CalendarEvent added = store->newEvent();
        added.setCalendar(*store->calendar(QStringLiteral("a/c")));
        added.setTitle(QStringLiteral("New"));
        added.setStartDate(utc("2024-07-10T12:00:00"));
        added.setEndDate(utc("2024-07-10T13:00:00"));
        // Writes a new event beside the unreadable files, which must neither stop the save nor be
        // changed by it.
        QVERIFY(saveAndCommit(*store, added, CalendarSpan::ThisEvent));
        store->refreshSourcesIfNecessary();
        QCOMPARE(eventsOf(*store, QStringLiteral("a/c"), from, to).size(), 2);
        // Leaves time for a late second report to arrive; without the wait the count below could
        // pass too early.
        QTest::qWait(50);
        QCOMPARE(reported.count(), int(broken.size()));
        // Compared byte for byte, so even a change of line endings would show.
        for (auto it = broken.cbegin(); it != broken.cend(); ++it)
            QCOMPARE(f.read(QStringLiteral("a/c/") + it.key()), it.value());
    }

    // Files other programs write, read as RFC 5545 means them or skipped and reported, never
    // followed by a crash, a stall or a wrong time. Rows: the file's events, the span asked, and
    // what it gives ("start title", UTC), or nothing when the file is to be skipped.
    void hostileInput_data()
    {
        // Each row is written to one file in a calendar of its own, so an empty list can only mean
        // that this file gave nothing.
        QTest::addColumn<QByteArray>("components");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QStringList>("expected");
        // -1: `expected` is every occurrence found; else how many there are, `expected` the first and the last.
        QTest::addColumn<int>("count");

        const QDateTime june3 = utc("2024-06-03T00:00:00"), june4 = utc("2024-06-04T00:00:00");
        // The underscore makes the name one the zone database lacks, so the offset has to come
        // from these yearly rules. In June the daylight part holds, and 09:00 is 07:00 UTC.
        const QByteArray berlinZone = "BEGIN:VTIMEZONE\nTZID:Europe_Berlin\n"
                                      "BEGIN:DAYLIGHT\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nTZNAME:CEST\n"
                                      "DTSTART:19700329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\nEND:DAYLIGHT\n"
                                      "BEGIN:STANDARD\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nTZNAME:CET\n"
                                      "DTSTART:19701025T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\nEND:STANDARD\n"
                                      "END:VTIMEZONE\n";
        // Puts New York at UTC all year. If it were used, 09:00 would stay 09:00 instead of
        // becoming 13:00.
        const QByteArray wrongNewYork = "BEGIN:VTIMEZONE\nTZID:America/New_York\nBEGIN:STANDARD\nTZOFFSETFROM:+0000\n"
                                        "TZOFFSETTO:+0000\nDTSTART:19700101T000000\nEND:STANDARD\nEND:VTIMEZONE\n";
        // The name goes in as it stands, so a row can pass it in quotation marks.
        auto zoned = [](const QByteArray &tzid) {
            return vevent("z", ";TZID=" + tzid + ":20240603T090000", ";TZID=" + tzid + ":20240603T100000", "Zoned");
        };

        // Naming the Gregorian scale changes nothing in the rule, which reads as plain yearly.
        QTest::newRow("RSCALE rule") << vevent("y", ":20200603T100000Z", ":20200603T110000Z", "Yearly",
                                                "RRULE:RSCALE=GREGORIAN;FREQ=YEARLY")
                                      << june3 << june4 << QStringList{"2024-06-03T10:00:00Z Yearly"} << -1;
        QTest::newRow("unknown TZID with its VTIMEZONE") << berlinZone + zoned("Europe_Berlin") << june3 << june4
                                                         << QStringList{"2024-06-03T07:00:00Z Zoned"} << -1;
        // Local time is Berlin's here: 09:00 local is 07:00 UTC.
        QTest::newRow("unknown TZID FOO reads local") << zoned("FOO") << june3 << june4
                                                      << QStringList{"2024-06-03T07:00:00Z Zoned"} << -1;
        // As a POSIX zone text this would mean three hours behind UTC and give 12:00. It has to
        // count as unknown and read as local time, 07:00 UTC.
        QTest::newRow("POSIX-like TZID reads local") << zoned("ABC+3") << june3 << june4
                                                     << QStringList{"2024-06-03T07:00:00Z Zoned"} << -1;
        QTest::newRow("system zone before the file's") << wrongNewYork + zoned("America/New_York") << june3 << june4
                                                       << QStringList{"2024-06-03T13:00:00Z Zoned"} << -1;
        // A link name leads to the zone it stands for, New York's, four hours behind UTC in June.
        QTest::newRow("zone database link name") << zoned("US/Eastern") << june3 << june4
                                                 << QStringList{"2024-06-03T13:00:00Z Zoned"} << -1;
        // The quotation marks are the format's way of wrapping a parameter and are no part of the
        // name looked up.
        QTest::newRow("Windows zone name") << zoned("\"Eastern Standard Time\"") << june3 << june4
                                           << QStringList{"2024-06-03T13:00:00Z Zoned"} << -1;
        // The property without a value is left out, and the rule beside it still gives both of its
        // days.
        QTest::newRow("empty RDATE is skipped")
            << vevent("d", ":20240603T090000Z", ":20240603T093000Z", "Daily", "RRULE:FREQ=DAILY;COUNT=2\nRDATE:")
            << june3 << utc("2024-06-10T00:00:00")
            << QStringList{"2024-06-03T09:00:00Z Daily", "2024-06-04T09:00:00Z Daily"} << -1;
        // Without a usable rule the first event is a single one; the second shows that the rest of
        // the file is still read.
        QTest::newRow("empty RRULE is skipped")
            << vevent("e", ":20240603T090000Z", ":20240603T093000Z", "Holiday", "RRULE:") + vevent("f", ":20240603T120000Z", ":20240603T123000Z", "Other")
            << june3 << june4 << QStringList{"2024-06-03T09:00:00Z Holiday", "2024-06-03T12:00:00Z Other"} << -1;
        // The change stands before its series and the older revision comes last, so the order in
        // the file must not decide. Of 3, 4 and 5 June the revised series excludes the 4th, and
        // the change moves the 5th to 11:00.
        QTest::newRow("the highest SEQUENCE of several revisions holds")
            << vevent("v", ":20240605T110000Z", ":20240605T113000Z", "Moved", "RECURRENCE-ID:20240605T090000Z")
                   + vevent("v", ":20240603T090000Z", ":20240603T093000Z", "Revised",
                            "SEQUENCE:2\nRRULE:FREQ=DAILY;COUNT=3\nEXDATE:20240604T090000Z")
                   + vevent("v", ":20240603T090000Z", ":20240603T093000Z", "First", "SEQUENCE:1\nRRULE:FREQ=DAILY;COUNT=3")
            << june3 << utc("2024-06-06T00:00:00")
            << QStringList{"2024-06-03T09:00:00Z Revised", "2024-06-05T11:00:00Z Moved"} << -1;
        // The change covers its own slot and those after it. It shifts 09:00 to 10:00 on 10, 17
        // and 24 June, while 3 June stays as it was.
        QTest::newRow("RANGE=THISANDFUTURE")
            << vevent("w", ":20240603T090000Z", ":20240603T100000Z", "Weekly", "RRULE:FREQ=WEEKLY;COUNT=4")
                   + vevent("w", ":20240610T100000Z", ":20240610T103000Z", "Later",
                            "RECURRENCE-ID;RANGE=THISANDFUTURE:20240610T090000Z")
            << june3 << utc("2024-07-01T00:00:00")
            << QStringList{"2024-06-03T09:00:00Z Weekly", "2024-06-10T10:00:00Z Later", "2024-06-17T10:00:00Z Later",
                           "2024-06-24T10:00:00Z Later"} << -1;
        // The value alone is 16 bytes more than 1 MiB, and the whole file is skipped rather than
        // read with the text cut short.
        QTest::newRow("line longer than 1 MiB")
            << vevent("l", ":20240603T090000Z", ":20240603T100000Z", "Long",
                      "DESCRIPTION:" + QByteArray(1024 * 1024 + 16, 'x'))
            << june3 << june4 << QStringList{} << -1;
        // The calendar and the event are two levels; the rest is nested inside the event.
        auto nested = [](int levels) { return QByteArray("BEGIN:X-A\n").repeated(levels) + QByteArray("END:X-A\n").repeated(levels); };
        // Two levels and 62 more make 64, the deepest still read. The next row has one more and
        // the file is refused.
        QTest::newRow("components nested 64 levels deep")
            << vevent("n", ":20240603T090000Z", ":20240603T100000Z", "Nested", nested(62)) << june3 << june4
            << QStringList{"2024-06-03T09:00:00Z Nested"} << -1;
        QTest::newRow("components nested deeper than 64 levels")
            << vevent("n", ":20240603T090000Z", ":20240603T100000Z", "Nested", nested(63)) << june3 << june4
            << QStringList{} << -1;
        // A time has six digits. With one lacking the file is refused, since any reading of it
        // would be a guess.
        QTest::newRow("a time with five digits")
            << vevent("t", ":20240603T09000Z", ":20240603T100000Z", "Short") << june3 << june4 << QStringList{} << -1;
        // Passing over just the bad value would show an occurrence that somebody had excluded, so
        // the whole file is refused.
        QTest::newRow("an exclusion with a malformed time")
            << vevent("x", ":20240603T090000Z", ":20240603T100000Z", "Daily",
                      "RRULE:FREQ=DAILY;COUNT=3\nEXDATE:2024064T090000Z")
            << june3 << june4 << QStringList{} << -1;
        // 09:05 is 745024 minutes after the start, or 106432 steps of seven. The occurrence before
        // it runs from 08:58 to 09:00 and ends as the span begins, so it is not listed.
        QTest::newRow("endless rule from long ago")
            << vevent("m", ":20230101T000100Z", ":20230101T000300Z", "Minutely",
                      "RRULE:FREQ=MINUTELY;INTERVAL=7")
            << utc("2024-06-01T09:00:00") << utc("2024-06-01T09:20:00")
            << QStringList{"2024-06-01T09:05:00Z Minutely", "2024-06-01T09:12:00Z Minutely",
                           "2024-06-01T09:19:00Z Minutely"} << -1;
        // 09:00 on 1 June is 219420 minutes after the start, well within the count, so reaching
        // the span must not use up what a query may follow.
        QTest::newRow("counted rule far into its count")
            << vevent("k", ":20240101T000000Z", ":20240101T000030Z", "Counted", "RRULE:FREQ=MINUTELY;COUNT=500000")
            << utc("2024-06-01T09:00:00") << utc("2024-06-01T09:03:00")
            << QStringList{"2024-06-01T09:00:00Z Counted", "2024-06-01T09:01:00Z Counted", "2024-06-01T09:02:00Z Counted"} << -1;
        // The thousandth minute is 16:39 on 1 January. The series gives nothing in June, and the
        // single event beside it is still found.
        QTest::newRow("counted rule past its count")
            << vevent("k", ":20240101T000000Z", ":20240101T000030Z", "Counted", "RRULE:FREQ=MINUTELY;COUNT=1000")
                   + vevent("s", ":20240601T090000Z", ":20240601T091000Z", "Single")
            << utc("2024-06-01T09:00:00") << utc("2024-06-01T09:03:00") << QStringList{"2024-06-01T09:00:00Z Single"} << -1;
        // 07:01 is 12415 hours after the start, which is 2483 steps of five.
        QTest::newRow("endless hourly rule from long ago")
            << vevent("h", ":20230101T000100Z", ":20230101T000300Z", "Hourly", "RRULE:FREQ=HOURLY;INTERVAL=5")
            << utc("2024-06-01T07:00:00") << utc("2024-06-01T13:00:00")
            << QStringList{"2024-06-01T07:01:00Z Hourly", "2024-06-01T12:01:00Z Hourly"} << -1;
        // Midnight is 425 days, or 36720000 seconds, after the start, and 5 seconds past a step,
        // so the next step falls at 00:00:08. From there to 23:59:53 there are 6645 steps, hence
        // 6646 occurrences.
        QTest::newRow("endless rule every 13 seconds, a day a year on")
            << vevent("s", ":20250101T000000Z", ":20250101T000005Z", "Seconds", "RRULE:FREQ=SECONDLY;INTERVAL=13")
            << utc("2026-03-02T00:00:00") << utc("2026-03-03T00:00:00")
            << QStringList{"2026-03-02T00:00:08Z Seconds", "2026-03-02T23:59:53Z Seconds"} << 6646;
        // The seconds of the start carry through: one occurrence at half past each of the day's
        // 1440 minutes.
        QTest::newRow("endless minutely rule over a day")
            << vevent("m", ":20250601T000030Z", ":20250601T000040Z", "Minutely", "RRULE:FREQ=MINUTELY")
            << utc("2026-01-01T00:00:00") << utc("2026-01-02T00:00:00")
            << QStringList{"2026-01-01T00:00:30Z Minutely", "2026-01-01T23:59:30Z Minutely"} << 1440;
        // One a second for an hour. The occurrence of 09:59:59 ends just as the span begins and is
        // not among the 3600.
        QTest::newRow("endless secondly rule, an hour long after its start")
            << vevent("s", ":20250101T000000Z", ":20250101T000001Z", "Secondly", "RRULE:FREQ=SECONDLY")
            << utc("2026-12-18T10:00:00") << utc("2026-12-18T11:00:00")
            << QStringList{"2026-12-18T10:00:00Z Secondly", "2026-12-18T10:59:59Z Secondly"} << 3600;
        // A day is a whole number of three-second steps, so 10:00:00 is on the rule, and an hour
        // holds 1200 of them.
        QTest::newRow("endless rule every third second, an hour long after its start")
            << vevent("s", ":20250101T000000Z", ":20250101T000001Z", "Every3", "RRULE:FREQ=SECONDLY;INTERVAL=3")
            << utc("2026-12-18T10:00:00") << utc("2026-12-18T11:00:00")
            << QStringList{"2026-12-18T10:00:00Z Every3", "2026-12-18T10:59:57Z Every3"} << 1200;
        // 28 days a month since 1400 come to more than 209000 occurrences before the span, too
        // many to walk through for two days' events.
        QTest::newRow("monthly rule on many days since 1400")
            << vevent("o", ":14000101T090000Z", ":14000101T093000Z", "Old",
                      "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28")
            << june3 << utc("2024-06-05T00:00:00") << QStringList{"2024-06-03T09:00:00Z Old", "2024-06-04T09:00:00Z Old"}
            << -1;
        // 2024 is 624 years after the start, an even number, so it is one of the rule's years. The
        // phase of the interval has to survive any jump ahead.
        QTest::newRow("yearly rule every other year since 1400")
            << vevent("y", ":14000603T090000Z", ":14000603T093000Z", "Every2", "RRULE:FREQ=YEARLY;INTERVAL=2;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=9,10")
            << june3 << june4 << QStringList{"2024-06-03T09:00:00Z Every2", "2024-06-03T10:00:00Z Every2"} << -1;
        // Counted with BY parts, so stepped from its start: farther than a query follows.
        QTest::newRow("counted rule too long to follow is reported")
            << vevent("c", ":20240101T000000Z", ":20240101T000010Z", "Counted", "RRULE:FREQ=MINUTELY;BYSECOND=0,30;COUNT=4000000")
            << utc("2026-06-01T09:00:00") << utc("2026-06-01T09:01:00") << QStringList{} << -1;
        // Events without a UID must not be merged into one. The change still finds its series
        // through its slot: Training at 06:00 disappears and the early one at 07:00 takes its
        // place.
        QTest::newRow("events without a UID are each their own")
            << withoutUids(vevent("-", ":20240603T080000Z", ":20240603T083000Z", "Dentist")
                           + vevent("-", ":20240603T100000Z", ":20240603T110000Z", "Board")
                           + vevent("-", ":20240601T060000Z", ":20240601T063000Z", "Training", "RRULE:FREQ=DAILY")
                           + vevent("-", ":20240603T070000Z", ":20240603T073000Z", "Training (early)",
                                    "RECURRENCE-ID:20240603T060000Z"))
            << june3 << june4
            << QStringList{"2024-06-03T07:00:00Z Training (early)", "2024-06-03T08:00:00Z Dentist",
                           "2024-06-03T10:00:00Z Board"} << -1;
        // 30 February never comes, so only the event's own start is left. The search for a next
        // date has to end instead of trying every minute.
        QTest::newRow("a rule by the minute limited to a day that never comes")
            << vevent("n", ":20240603T090000Z", ":20240603T090010Z", "Never", "RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30")
            << june3 << utc("2025-06-04T00:00:00") << QStringList{"2024-06-03T09:00:00Z Never"} << -1;
        // 31 December 2026 is the Thursday of an ISO week 53. The rule allows the one minute from
        // 09:00, so 60 occurrences come out. The event's start is not in this span.
        QTest::newRow("a rule by the second limited to a week that comes every few years")
            << vevent("w", ":20240603T090000Z", ":20240603T090001Z", "Week53",
                      "RRULE:FREQ=SECONDLY;BYWEEKNO=53;BYDAY=TH;BYHOUR=9;BYMINUTE=0")
            << utc("2026-12-30T00:00:00") << utc("2027-01-02T00:00:00")
            << QStringList{"2026-12-31T09:00:00Z Week53", "2026-12-31T09:00:59Z Week53"} << 60;
        // No second 60 is ever listed; only the start counts, which belongs to the series although
        // the rule does not match it.
        QTest::newRow("a rule by the second limited to a leap second")
            << vevent("l", ":20240603T090000Z", ":20240603T090001Z", "Leap", "RRULE:FREQ=SECONDLY;BYSECOND=60")
            << june3 << june4 << QStringList{"2024-06-03T09:00:00Z Leap"} << -1;
        // The twelve-hour step keeps its phase from the year before, so the Mondays 2 and 9 June
        // 2025 have occurrences at 09:00 and 21:00.
        QTest::newRow("a rule by the hour limited to Mondays of June")
            << vevent("j", ":20240603T090000Z", ":20240603T091000Z", "June", "RRULE:FREQ=HOURLY;INTERVAL=12;BYDAY=MO;BYMONTH=6")
            << utc("2025-05-31T00:00:00") << utc("2025-06-10T00:00:00")
            << QStringList{"2025-06-02T09:00:00Z June", "2025-06-02T21:00:00Z June", "2025-06-09T09:00:00Z June",
                           "2025-06-09T21:00:00Z June"} << -1;
        // An event cannot end before it starts, so the file is refused.
        QTest::newRow("a length of minus 99999999 weeks is refused")
            << vevent("d", ":20240603T090000Z", {}, "Negative", "DURATION:-P99999999W") << june3 << june4 << QStringList{}
            << -1;
        // 3560 weeks are 2153088000 seconds, just over what a signed 32-bit number holds. Were the
        // length to wrap, the event would not reach 2090.
        QTest::newRow("a length of 3560 weeks lasts 68 years")
            << vevent("d", ":20240603T090000Z", {}, "Long", "DURATION:P3560W") << utc("2090-01-01T00:00:00")
            << utc("2090-01-02T00:00:00") << QStringList{"2024-06-03T09:00:00Z Long"} << -1;
        // The number is 2^32 + 1, which would wrap to 1 in 32 bits and turn the rule into a daily
        // one.
        QTest::newRow("an interval that does not fit is refused")
            << vevent("i", ":20240603T090000Z", ":20240603T100000Z", "Wrapped", "RRULE:FREQ=DAILY;INTERVAL=4294967297")
            << june3 << utc("2024-06-05T00:00:00") << QStringList{} << -1;
        // The same number as a count of weeks: wrapped, it would pass for a length of one week.
        QTest::newRow("a length whose weeks do not fit is refused")
            << vevent("d", ":20240603T090000Z", {}, "Wrapped", "DURATION:P4294967297W") << june3 << june4 << QStringList{}
            << -1;
        // The lower SEQUENCE stands later in the file and must not win by that. The slot of 10
        // June shows the change to 11:00 only.
        QTest::newRow("two changes of one occurrence: the higher SEQUENCE holds")
            << vevent("w", ":20240603T090000Z", ":20240603T100000Z", "Weekly", "RRULE:FREQ=WEEKLY;COUNT=3")
                   + vevent("w", ":20240610T110000Z", ":20240610T120000Z", "Moved", "SEQUENCE:2\nRECURRENCE-ID:20240610T090000Z")
                   + vevent("w", ":20240610T130000Z", ":20240610T140000Z", "Moved earlier",
                            "SEQUENCE:1\nRECURRENCE-ID:20240610T090000Z")
            << june3 << utc("2024-07-01T00:00:00")
            << QStringList{"2024-06-03T09:00:00Z Weekly", "2024-06-10T11:00:00Z Moved", "2024-06-17T09:00:00Z Weekly"} << -1;
        // The two parts take turns at even and odd minutes, so the offset changes about half a
        // million times a year. The file is refused instead of working all of those out since
        // 1970.
        QTest::newRow("a zone whose offset changes every minute is refused")
            << "BEGIN:VTIMEZONE\nTZID:Restless\n"
               "BEGIN:STANDARD\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0000\nDTSTART:19700101T000000\nRRULE:FREQ=MINUTELY;INTERVAL=2\nEND:STANDARD\n"
               "BEGIN:DAYLIGHT\nTZOFFSETFROM:+0000\nTZOFFSETTO:+0100\nDTSTART:19700101T000100\nRRULE:FREQ=MINUTELY;INTERVAL=2\nEND:DAYLIGHT\n"
               "END:VTIMEZONE\n"
                   + zoned("Restless")
            << june3 << june4 << QStringList{} << -1;
        // The empty value after the comma is ignored and the one before it still excludes 4 June.
        // Compare the malformed time above, which costs the file.
        QTest::newRow("an exclusion list with a trailing comma")
            << vevent("x", ":20240603T090000Z", ":20240603T100000Z", "Daily", "RRULE:FREQ=DAILY;COUNT=3\nEXDATE:20240604T090000Z,")
            << june3 << utc("2024-06-06T00:00:00") << QStringList{"2024-06-03T09:00:00Z Daily", "2024-06-05T09:00:00Z Daily"}
            << -1;
    }

    void hostileInput()
    {
        QFETCH(QByteArray, components);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QStringList, expected);
        QFETCH(int, count);
        CalendarFixture f;
        f.write(QStringLiteral("a/c/file.ics"), vcalendar(components));
        auto store = f.store();
        QList<CalendarEvent> events = eventsOf(*store, QStringLiteral("a/c"), from, to);
        // The size is compared first, and a failed QCOMPARE leaves the function, so first() and
        // last() are not called on an empty list.
        if (count >= 0) {
            QCOMPARE(events.size(), count);
            events = {events.first(), events.last()};
        }
        QStringList found;
        for (const CalendarEvent &e : std::as_const(events))
            found << e.startDate().toUTC().toString(Qt::ISODate) + QLatin1Char(' ') + e.title().value_or(QString());
        QCOMPARE(found, expected);
        // Works both ways: a file that gave nothing has to be reported, and one that gave its
        // events must not be.
        QCOMPARE(store->unreadableFiles().contains(f.path(QStringLiteral("a/c/file.ics"))), expected.isEmpty());
    }

    // Files of rules by the minute or second hold far more occurrences than anyone reads: a query
    // follows them only as far as its budget goes, lists what it found (from the span's start on,
    // every file its first ones) and reports them as not fully read. Rows: the rules, one file
    // each, and the span.
    void frequentRulesAreBoundedPerQuery_data()
    {
        QTest::addColumn<QByteArrayList>("rules");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        // That is 525600 occurrences for the one file.
        QTest::newRow("one minutely rule over a whole year")
            << QByteArrayList{"FREQ=MINUTELY"} << utc("2026-01-01T00:00:00") << utc("2027-01-01T00:00:00");
        QByteArrayList twenty;
        // Odd files repeat by the second. Even ones repeat every one, three or two minutes in
        // turn: 0, 2 and 4 get 1, 3 and 2.
        for (int i = 0; i < 20; ++i)
            twenty << (i % 2 ? "FREQ=SECONDLY" : "FREQ=MINUTELY;INTERVAL=" + QByteArray::number(1 + i % 3));
        // Over 14 days a single rule by the second already has 1209600 occurrences, and there are
        // ten of them.
        QTest::newRow("twenty minutely and secondly rules over 14 days")
            << twenty << utc("2026-12-18T00:00:00") << utc("2027-01-01T00:00:00");
        QTest::newRow("twenty minutely and secondly rules over a year")
            << twenty << utc("2026-01-01T00:00:00") << utc("2027-01-01T00:00:00");
    }

    void frequentRulesAreBoundedPerQuery()
    {
        QFETCH(QByteArrayList, rules);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        CalendarFixture f;
        // The file's number is also the event's summary, by which the occurrences are sorted back
        // to their files below.
        for (qsizetype i = 0; i < rules.size(); ++i)
            f.write(QStringLiteral("a/c/f%1.ics").arg(i),
                    vcalendar(vevent("f" + QByteArray::number(i), ":20250101T000000Z", ":20250101T000001Z",
                                     QByteArray::number(i), "RRULE:" + rules[i])));
        auto store = f.store();
        const QList<CalendarEvent> events = eventsOf(*store, QStringLiteral("a/c"), from, to);
        // Each file's occurrences, in order: its rule's steps from the span's start on, none missing.
        QHash<QString, QList<QDateTime>> byFile;
        for (const CalendarEvent &e : events)
            byFile[*e.title()] << e.startDate();
        // No file may be left out because those before it used up the budget.
        QCOMPARE(byFile.size(), rules.size());
        for (qsizetype i = 0; i < rules.size(); ++i) {
            const QList<QDateTime> &starts = byFile[QString::number(i)];
            // The series start at midnight, and steps of 1, 2 or 3 minutes or of a second divide a
            // day evenly, so each has an occurrence exactly at the span's start.
            QCOMPARE(starts.first(), from);
            const qsizetype interval = rules[i].indexOf("INTERVAL=");
            // The step in seconds, read back from the rule's text. INTERVAL= has nine characters
            // and its number ends the rule, so what follows them is the number; without it the
            // interval is 1.
            const qint64 step = (rules[i].startsWith("FREQ=SECONDLY") ? 1 : 60)
                * (interval < 0 ? 1 : rules[i].sliced(interval + 9).toInt());
            // n occurrences lie n - 1 steps apart from first to last. A step left out would make
            // the distance longer than that.
            QCOMPARE(starts.first().secsTo(starts.last()), step * (starts.size() - 1));
            // Listed to the span's end, or reported.
            const bool whole = starts.last().addSecs(step) >= to;
            // A list is whole when the next step would fall at or after the span's end. The report
            // must agree with that in both directions, so a shortened list is never passed off as
            // complete.
            QCOMPARE(store->unreadableFiles().contains(f.path(QStringLiteral("a/c/f%1.ics").arg(i))), !whole);
        }
        // Bounded by the query, not by each file.
        QVERIFY(!store->unreadableFiles().isEmpty());
        // The limit holds for all files together; on failure the message gives the number found.
        QVERIFY2(events.size() <= IcsBudget::perQuery, qPrintable(QString::number(events.size())));
    }

    void accessIsAskedThroughThePromptAndCanBeAskedAgain()
    {
        CalendarFixture f;
        f.write(QStringLiteral("a/c/e.ics"), vcalendar(vevent("e", ":20240710T100000Z", ":20240710T110000Z", "E")));
        QList<CalendarStore::AccessRequest> asked;
        bool answer = false;
        // Filled in by hand, because the fixture's store() brings a prompt that always refuses and
        // normally grants access beforehand.
        CalendarStore::Options options;
        options.rootPath = f.root();
        options.preferences = &f.preferences();
        // Captures by reference, so the test can change the answer between two requests and count
        // the prompts.
        options.prompt = [&](CalendarStore::AccessRequest request) -> QCoro::Task<std::optional<bool>> {
            asked.append(request);
            co_return answer;
        };
        CalendarStore store(options);
        // Before any answer the calendars stay hidden, although the folder holds one.
        QCOMPARE(store.authorizationStatus(), CalendarStore::AuthorizationStatus::NotDetermined);
        QVERIFY(store.calendars().isEmpty());

        Result<bool> result = QCoro::waitFor(store.requestFullAccessToEvents());
        // A refusal is a successful result holding false, not an error. Compare the root that does
        // not exist in the next test, where the result itself fails.
        QVERIFY(result);
        QVERIFY(!*result);
        QCOMPARE(store.authorizationStatus(), CalendarStore::AuthorizationStatus::Denied);
        // After a refusal reading gives an empty list, while saving fails with a text that can be
        // shown.
        QVERIFY(store.events(utc("2024-07-10T00:00:00"), utc("2024-07-11T00:00:00")).isEmpty());
        CalendarEvent event;
        const Result<void> saved = store.save(event, CalendarSpan::ThisEvent);
        QVERIFY(!saved);
        QVERIFY(!saved.error().text.isEmpty());

        // An earlier refusal does not settle the matter: the next request prompts again.
        answer = true;
        result = QCoro::waitFor(store.requestFullAccessToEvents());
        QVERIFY(result && *result);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].rootPath, f.root());
        QVERIFY(asked[1].rootAvailable);
        QCOMPARE(store.authorizationStatus(), CalendarStore::AuthorizationStatus::FullAccess);
        // The answer is kept in the preferences, under the key the fixture uses to grant access in
        // advance.
        QCOMPARE(f.preferences().string(CalendarStore::accessKey), std::optional<QString>(QStringLiteral("granted")));
        // The same store now gives the event; it does not have to be opened again.
        QCOMPARE(store.events(utc("2024-07-10T00:00:00"), utc("2024-07-11T00:00:00")).size(), 1);

        // Once granted, a request does not ask again.
        QVERIFY(*QCoro::waitFor(store.requestFullAccessToEvents()));
        // Still two prompts: the stored answer was enough.
        QCOMPARE(asked.size(), 2);
    }

    void missingRootIsRestrictedAndTheDialogNamesIt()
    {
        CalendarFixture f;
        const QString missing = f.root() + QStringLiteral("/not-there");
        QList<CalendarStore::AccessRequest> asked;
        CalendarStore::Options options;
        options.rootPath = missing;
        options.preferences = &f.preferences();
        options.prompt = [&](CalendarStore::AccessRequest request) -> QCoro::Task<std::optional<bool>> {
            asked.append(request);
            co_return true;
        };
        // Granted beforehand, so the status below can only come from the folder not being there.
        f.preferences().setString(CalendarStore::accessKey, QStringLiteral("granted"));
        CalendarStore store(options);
        QCOMPARE(store.authorizationStatus(), CalendarStore::AuthorizationStatus::Restricted);
        QVERIFY(store.calendars().isEmpty());

        const Result<bool> result = QCoro::waitFor(store.requestFullAccessToEvents());
        // The prompt returns true, yet the request fails, since there is nothing to give access
        // to. The text names the folder.
        QVERIFY(!result);
        QVERIFY(result.error().text.contains(missing));
        // The prompt is still shown once, and rootAvailable tells it that the folder could not be
        // found.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].rootPath, missing);
        QVERIFY(!asked[0].rootAvailable);

        // The folder appears later: the earlier answer holds again.
        QDir().mkpath(missing);
        // The same store notices the folder: its status depends on whether the root exists now,
        // not on what was found when it was opened.
        QCOMPARE(store.authorizationStatus(), CalendarStore::AuthorizationStatus::FullAccess);
    }

    void rootComesFromTheEnvironment()
    {
        // The trailing slash is taken off, so paths can be joined to the root with one slash.
        qputenv("QUORUMDESK_CALENDAR_ROOT", "/tmp/somewhere/calendars/");
        QCOMPARE(CalendarStore::defaultRootPath(), QStringLiteral("/tmp/somewhere/calendars"));
        // Removed again, both for the default checked next and because the environment belongs to
        // the whole process.
        qunsetenv("QUORUMDESK_CALENDAR_ROOT");
        QVERIFY(CalendarStore::defaultRootPath().endsWith(QStringLiteral("/calendars")));
    }
};

QTEST_MAIN(TestCalendarStore)
#include "tst_calendar_store.moc"
