// Writing through the calendar store: saves that read back identically, held changes with commit
// and reset, removals of events and occurrences, and changes made by other programs.

#include "support/calendar_fixture.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>

using Availability = CalendarEvent::Availability;

namespace {

// The ids are also the folders below the fixture's root, so a file is reached as id, slash and
// file name.
const QString work = QStringLiteral("acc/work");
const QString home = QStringLiteral("acc/home");

// An unknown calendar gives an empty list instead of a crash, so a missing calendar shows as a
// failed comparison in the calling test.
QList<CalendarEvent> eventsIn(CalendarStore &store, const QString &calendarId, const QDateTime &from,
                              const QDateTime &to)
{
    const std::optional<Calendar> calendar = store.calendar(calendarId);
    return calendar ? store.events(from, to, {*calendar}) : QList<CalendarEvent>{};
}

// Turns each event into one text such as "Keep@2024-06-03T08:00:00Z", with "-" for a missing
// title. The query's order is kept, so comparing these lists checks the order as well.
QStringList titlesAndStarts(const QList<CalendarEvent> &events)
{
    QStringList out;
    for (const CalendarEvent &e : events)
        out << e.title().value_or(QStringLiteral("-")) + QLatin1Char('@') + e.startDate().toUTC().toString(Qt::ISODate);
    return out;
}

// Only fills in an event; nothing is held or written until the caller saves it. The calendar must
// exist, as the optional is dereferenced without a check.
CalendarEvent newEvent(CalendarStore &store, const QString &calendarId, const QString &title, const QDateTime &start,
                       const QDateTime &end)
{
    CalendarEvent e = store.newEvent();
    e.setCalendar(*store.calendar(calendarId));
    e.setTitle(title);
    e.setStartDate(start);
    e.setEndDate(end);
    return e;
}

// A weekly Monday series in Berlin (2024-03-04 to 2024-04-08, six occurrences), its 2024-03-25
// occurrence moved to the afternoon.
QByteArray weeklySeries()
{
    // The series keeps 10:00 on the Berlin clock, so in UTC it starts at 09:00 through March and
    // at 08:00 from 1 April, after summer time begins on 31 March. The second event has the same
    // UID, and its RECURRENCE-ID names the start it replaces: 10:00 on 25 March becomes 15:00,
    // which is 14:00 UTC.
    return vcalendar(vevent("series", ";TZID=Europe/Berlin:20240304T100000", ";TZID=Europe/Berlin:20240304T103000",
                            "Weekly", "RRULE:FREQ=WEEKLY;COUNT=6")
                     + vevent("series", ";TZID=Europe/Berlin:20240325T150000", ";TZID=Europe/Berlin:20240325T153000",
                              "Weekly (moved)", "RECURRENCE-ID;TZID=Europe/Berlin:20240325T100000"));
}

// The span from 1 March to 1 May holds all six occurrences with room on both sides, so an
// occurrence wrongly added or shifted near the ends would show too.
const QDateTime seriesFrom = utc("2024-03-01T00:00:00");
const QDateTime seriesTo = utc("2024-05-01T00:00:00");

} // namespace

// Each test builds its own CalendarFixture, so no files carry over from one to the next. Where a
// result is read back through another store from f.store(), it comes from the files and not from
// changes still held in the first store.
class TestCalendarStoreWrites : public QObject {
    Q_OBJECT

private slots:
    // All-day events are built and compared as local midnights, and the expected UTC times assume
    // Berlin, so the zone is set before any row is made.
    void initTestCase() { useBerlinLocalTime(); }

    void savedEventsReadBackIdentically_data()
    {
        QTest::addColumn<CalendarEvent>("event");
        // Every row starts from this timed event, 08:00 to 09:30 UTC, and changes what it is
        // about. The title is an optional so that a row can have none at all.
        auto make = [](std::optional<QString> title) {
            CalendarEvent e;
            e.setTitle(std::move(title));
            e.setStartDate(utc("2024-06-03T08:00:00"));
            e.setEndDate(utc("2024-06-03T09:30:00"));
            return e;
        };
        QTest::newRow("plain") << make(QStringLiteral("Planning"));

        // Comma, semicolon and backslash are escaped in iCalendar text; the quotation marks are
        // not.
        CalendarEvent escaped = make(QStringLiteral("A, B; C \\ D \"quoted\""));
        // The notes mix real line breaks, an empty line and a backslash followed by the letter n.
        // Reading must turn only the escaped line breaks back into breaks and leave that last pair
        // as two characters.
        escaped.setNotes(QStringLiteral("first line\nsecond, with; marks\n\n[gathersmith-mirror] source:x synced:y\n"
                                        "a literal \\n stays"));
        escaped.setLocation(QStringLiteral("Room 1; floor 2, east"));
        // The comma, the semicolon and the %20 in the query must come back exactly as given.
        escaped.setUrl(QUrl(QStringLiteral("https://meet.example.com/abc?pwd=1,2;3&x=%20y")));
        QTest::newRow("escaping") << escaped;

        // iCalendar folds long lines by bytes, while é takes two bytes in UTF-8 and the emoji
        // four. A title of more than 600 bytes needs many folds, and no character may be damaged
        // where one falls.
        CalendarEvent folded = make(QString(300, QChar(0x00E9)) + QStringLiteral(" ✓ 日本語 🙂"));
        folded.setNotes(QString(500, QLatin1Char('x')));
        QTest::newRow("long lines with multi-byte characters") << folded;

        // make(QString()) passes an optional that holds a text and make(std::nullopt) one that
        // holds none, so these two rows cover an empty title and a missing one.
        CalendarEvent empty = make(QString());
        empty.setNotes(QString());
        empty.setLocation(QString());
        QTest::newRow("empty texts") << empty;
        QTest::newRow("no texts") << make(std::nullopt);

        for (Availability a : {Availability::Free, Availability::Tentative, Availability::Unavailable}) {
            CalendarEvent e = make(QStringLiteral("availability"));
            e.setAvailability(a);
            // The number in the row's name keeps the three rows apart in the test output.
            QTest::newRow(qPrintable(QStringLiteral("availability %1").arg(int(a)))) << e;
        }

        CalendarEvent allDay = make(QStringLiteral("Conference"));
        allDay.setAllDay(true);
        allDay.setStartDate(QDateTime(QDate(2024, 6, 3), QTime(0, 0), Qt::LocalTime));
        // The end is exclusive: midnight of 3 June to midnight of 5 June is an event of two days,
        // the 3rd and the 4th.
        allDay.setEndDate(QDateTime(QDate(2024, 6, 5), QTime(0, 0), Qt::LocalTime));
        QTest::newRow("all day") << allDay;

        CalendarEvent instant = make(QStringLiteral("Deadline"));
        // Start and end are both 08:00 UTC, the one row in which no DTEND may be written.
        instant.setEndDate(instant.startDate());
        QTest::newRow("no length") << instant;
    }

    void savedEventsReadBackIdentically()
    {
        QFETCH(CalendarEvent, event);
        CalendarFixture f;
        f.addCalendar(work);
        auto store = f.store();
        // The rows carry no calendar, because the calendar only exists once this test's own
        // fixture and store do.
        event.setCalendar(*store->calendar(work));
        {
            const Result<void> outcome = saveAndCommit(*store, event, CalendarSpan::ThisEvent);
            QVERIFY2(outcome, qPrintable(failureText(outcome)));
        }
        // Saving fills the identifier into the caller's event. It begins with the calendar's id,
        // as in "acc/work/" and then the name.
        QVERIFY(event.eventIdentifier());
        QVERIFY(event.eventIdentifier()->startsWith(work + QLatin1Char('/')));

        const QStringList files = f.icsFiles(work);
        QCOMPARE(files.size(), 1);
        const QByteArray written = f.read(work + QLatin1Char('/') + files[0]);
        QVERIFY(written.startsWith("BEGIN:VCALENDAR\r\n"));
        // Splitting at the line feed leaves the carriage return at the end of each piece, so this
        // proves CRLF throughout. The piece after the last line break is empty and is let through.
        for (const QByteArray &line : written.split('\n'))
            QVERIFY(line.isEmpty() || line.endsWith('\r'));
        // All-day events are written as plain dates without a zone, timed ones from this store in
        // UTC with a closing Z.
        QVERIFY(event.isAllDay() ? written.contains("DTSTART;VALUE=DATE:") : written.contains("Z\r\n"));
        // A DTEND equal to DTSTART is invalid and read elsewhere as an hour: no length, no end.
        QCOMPARE(written.contains("DTEND"), event.isAllDay() || event.endDate() > event.startDate());

        // A second store has only the file to go by, so the comparison below covers both writing
        // and parsing.
        auto fresh = f.store();
        const QList<CalendarEvent> read = eventsIn(*fresh, work, utc("2024-06-01T00:00:00"), utc("2024-06-10T00:00:00"));
        QCOMPARE(read.size(), 1);
        QVERIFY(read[0].sameContent(event));
        QCOMPARE(read[0].eventIdentifier(), event.eventIdentifier());

        // Writing back what was read changes nothing on disk.
        const QFileInfo before(f.path(work + QLatin1Char('/') + files[0]));
        CalendarEvent again = read[0];
        // Saving an event equal to what is stored must hold nothing, and the commit after it must
        // succeed with nothing to do.
        QVERIFY(fresh->save(again, CalendarSpan::ThisEvent));
        QVERIFY(!fresh->hasPendingChanges());
        QVERIFY(fresh->commit());
        QCOMPARE(f.read(work + QLatin1Char('/') + files[0]), written);
        QCOMPARE(QFileInfo(f.path(work + QLatin1Char('/') + files[0])).lastModified(), before.lastModified());
    }

    void savesThatFail_data()
    {
        // An empty calendar column means the event is given no calendar at all. The error column
        // is the complete message, so a change of wording has to be made here too.
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("error");

        const QDateTime nine = utc("2024-06-03T09:00:00"), ten = utc("2024-06-03T10:00:00");
        QTest::newRow("end before start") << work << ten << nine << "The event's end is before its start.";
        // An invalid QDateTime stands for the missing date, here the start and in the next row the
        // end.
        QTest::newRow("no start") << work << QDateTime() << ten << "The event has no start.";
        QTest::newRow("no end") << work << nine << QDateTime() << "The event has no end.";
        QTest::newRow("no calendar") << QString() << nine << ten << "The event has no calendar.";
        // This calendar exists and the dates are in order, so being read-only is the single reason
        // for the refusal.
        QTest::newRow("read-only calendar") << QStringLiteral("acc/holidays") << nine << ten
                                            << "The calendar “holidays” is read-only.";
    }

    void savesThatFail()
    {
        QFETCH(QString, calendar);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, error);
        CalendarFixture f;
        f.addCalendar(work);
        f.addCalendar(QStringLiteral("acc/holidays"));
        // An empty file named .read-only in a calendar's folder is what makes that calendar
        // read-only. It is in place before the store is created.
        f.write(QStringLiteral("acc/holidays/.read-only"), "");
        auto store = f.store();
        CalendarEvent e = store->newEvent();
        if (!calendar.isEmpty())
            e.setCalendar(*store->calendar(calendar));
        e.setStartDate(start);
        e.setEndDate(end);
        // The first failure is what the helper reports. A refused save must leave no trace: the
        // checks below want no identifier on the event, no held change and no file.
        QCOMPARE(failureText(saveAndCommit(*store, e, CalendarSpan::ThisEvent)), error);
        QVERIFY(!e.eventIdentifier());
        QVERIFY(!store->hasPendingChanges());
        QVERIFY(f.icsFiles(work).isEmpty());
    }

    void readOnlyCalendarRefusesRemovals()
    {
        CalendarFixture f;
        f.write(QStringLiteral("acc/holidays/day.ics"), vcalendar(vevent("day", ";VALUE=DATE:20240603", {}, "Holiday")));
        f.write(QStringLiteral("acc/holidays/.read-only"), "");
        auto store = f.store();
        // seriesTo is 1 May, so three months are added to take in the holiday on 3 June.
        const QList<CalendarEvent> events = eventsIn(*store, QStringLiteral("acc/holidays"), seriesFrom, seriesTo.addMonths(3));
        QCOMPARE(events.size(), 1);
        // Refusal has to come with a message that says why; the file count below shows that the
        // event itself is still there.
        QVERIFY(failureText(removeAndCommit(*store, events[0], CalendarSpan::ThisEvent)).contains(QStringLiteral("read-only")));
        QCOMPARE(f.icsFiles(QStringLiteral("acc/holidays")).size(), 1);
    }

    // Held changes are seen by queries of the same store only; reset() drops them, commit()
    // writes them and announces one change.
    void heldChangesCommitAndReset()
    {
        CalendarFixture f;
        f.write(work + QStringLiteral("/keep.ics"),
                vcalendar(vevent("keep", ":20240603T080000Z", ":20240603T090000Z", "Keep")));
        f.write(work + QStringLiteral("/drop.ics"),
                vcalendar(vevent("drop", ":20240603T100000Z", ":20240603T110000Z", "Drop")));
        // The bytes are kept to show later that holding a change does not touch the file.
        const QByteArray keepBefore = f.read(work + QStringLiteral("/keep.ics"));
        auto store = f.store();
        auto other = f.store();
        const QDateTime from = utc("2024-06-03T00:00:00"), to = utc("2024-06-04T00:00:00");

        // The same three changes, a rename, a removal and a new event, are held twice: once to be
        // dropped by reset() and once to be committed.
        auto stage = [&] {
            QList<CalendarEvent> events = eventsIn(*store, work, from, to);
            // Events come in order of start, so entry 0 is Keep at 08:00 and entry 1 is Drop at
            // 10:00. On the second call the count of two also shows that reset() left nothing of
            // the first.
            QCOMPARE(events.size(), 2);
            CalendarEvent keep = events[0];
            keep.setTitle(QStringLiteral("Kept, renamed"));
            QVERIFY(store->save(keep, CalendarSpan::ThisEvent));
            QVERIFY(store->remove(events[1], CalendarSpan::ThisEvent));
            CalendarEvent added = newEvent(*store, work, QStringLiteral("Added"), utc("2024-06-03T12:00:00"),
                                           utc("2024-06-03T13:00:00"));
            QVERIFY(store->save(added, CalendarSpan::ThisEvent));
        };
        // Drop is gone and Added comes last, as its start at 12:00 is later than 08:00.
        const QStringList staged{"Kept, renamed@2024-06-03T08:00:00Z", "Added@2024-06-03T12:00:00Z"};
        const QStringList original{"Keep@2024-06-03T08:00:00Z", "Drop@2024-06-03T10:00:00Z"};

        stage();
        QVERIFY(store->hasPendingChanges());
        QCOMPARE(titlesAndStarts(eventsIn(*store, work, from, to)), staged);
        // The second store knows nothing of the held changes and still answers from the files.
        QCOMPARE(titlesAndStarts(eventsIn(*other, work, from, to)), original);
        QCOMPARE(f.read(work + QStringLiteral("/keep.ics")), keepBefore);
        // Still two files: Added has not been written and drop.ics has not been deleted.
        QCOMPARE(f.icsFiles(work).size(), 2);

        store->reset();
        QVERIFY(!store->hasPendingChanges());
        QCOMPARE(titlesAndStarts(eventsIn(*store, work, from, to)), original);

        stage();
        // The spy starts after the changes are held, so it counts only what is announced from here
        // on.
        QSignalSpy changed(store.get(), &CalendarStore::storeChanged);
        QVERIFY(store->commit());
        QVERIFY(!store->hasPendingChanges());
        QCOMPARE(titlesAndStarts(eventsIn(*store, work, from, to)), staged);
        // The other store is asked before any wait for a signal, so its query itself has to find
        // the changed files.
        QCOMPARE(titlesAndStarts(eventsIn(*other, work, from, to)), staged);
        QVERIFY(!QFile::exists(f.path(work + QStringLiteral("/drop.ics"))));
        // QSignalSpy::wait() is satisfied only by a signal that arrives while it waits, so the
        // announcement must come through the event loop after commit() has returned.
        QVERIFY(changed.wait(2000));
        // The commit changed three files: one rewritten, one deleted and one added. The extra wait
        // gives a second signal time to appear, so a count of one shows that they were announced
        // together.
        QTest::qWait(400);
        QCOMPARE(changed.count(), 1);
    }

    void removals_data()
    {
        QTest::addColumn<QString>("occurrence"); // UTC start of the occurrence acted on
        // The span travels as a number and is turned back into a CalendarSpan in removals().
        QTest::addColumn<int>("span");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<bool>("fileLeft");

        // 10:00 in Berlin on 11 March is 09:00 UTC. The other five stay, and the last two show the
        // shift to 08:00 UTC in summer time.
        QTest::newRow("one occurrence")
            << "2024-03-11T09:00:00Z" << int(CalendarSpan::ThisEvent)
            << QStringList{"Weekly@2024-03-04T09:00:00Z", "Weekly@2024-03-18T09:00:00Z",
                           "Weekly (moved)@2024-03-25T14:00:00Z", "Weekly@2024-04-01T08:00:00Z",
                           "Weekly@2024-04-08T08:00:00Z"}
            << true;
        // The occurrence is named by the start it now has, 14:00 UTC. Removing it must not bring
        // back the one it replaced: neither 09:00 nor 14:00 UTC may be left on 25 March.
        QTest::newRow("the moved occurrence")
            << "2024-03-25T14:00:00Z" << int(CalendarSpan::ThisEvent)
            << QStringList{"Weekly@2024-03-04T09:00:00Z", "Weekly@2024-03-11T09:00:00Z", "Weekly@2024-03-18T09:00:00Z",
                           "Weekly@2024-04-01T08:00:00Z", "Weekly@2024-04-08T08:00:00Z"}
            << true;
        // The moved occurrence of 25 March is a separate event in the file, yet it belongs to the
        // later ones and has to go with them.
        QTest::newRow("an occurrence and the later ones")
            << "2024-03-18T09:00:00Z" << int(CalendarSpan::FutureEvents)
            << QStringList{"Weekly@2024-03-04T09:00:00Z", "Weekly@2024-03-11T09:00:00Z"} << true;
        // The cut falls on the last occurrence, which starts at 08:00 UTC rather than 09:00. Only
        // 8 April may go; 1 April, at the same UTC hour, and the moved one stay.
        QTest::newRow("after summer time begins")
            << "2024-04-08T08:00:00Z" << int(CalendarSpan::FutureEvents)
            << QStringList{"Weekly@2024-03-04T09:00:00Z", "Weekly@2024-03-11T09:00:00Z", "Weekly@2024-03-18T09:00:00Z",
                           "Weekly (moved)@2024-03-25T14:00:00Z", "Weekly@2024-04-01T08:00:00Z"}
            << true;
        // Nothing of the series would be left, so the file itself must be deleted instead of
        // staying behind without an occurrence.
        QTest::newRow("the first occurrence and the later ones")
            << "2024-03-04T09:00:00Z" << int(CalendarSpan::FutureEvents) << QStringList{} << false;
    }

    void removals()
    {
        QFETCH(QString, occurrence);
        QFETCH(int, span);
        QFETCH(QStringList, left);
        QFETCH(bool, fileLeft);

        CalendarFixture f;
        f.write(work + QStringLiteral("/series.ics"), weeklySeries());
        // Another event in the same calendar, on a day the series also uses. Its file must have
        // the same bytes after the removal.
        const QByteArray neighbour = vcalendar(vevent("other", ":20240311T120000Z", ":20240311T130000Z", "Other"));
        f.write(work + QStringLiteral("/other.ics"), neighbour);
        auto store = f.store();

        const QList<CalendarEvent> events = eventsIn(*store, work, seriesFrom, seriesTo);
        // Six occurrences of the series and the one neighbour.
        QCOMPARE(events.size(), 7);
        // The UID alone would match every occurrence, so the start picks the one that the row
        // names.
        const auto target = std::find_if(events.cbegin(), events.cend(), [&](const CalendarEvent &e) {
            return e.uid() == QLatin1String("series") && e.startDate().toUTC().toString(Qt::ISODate) == occurrence;
        });
        QVERIFY(target != events.cend());
        {
            const Result<void> outcome = removeAndCommit(*store, *target, CalendarSpan(span));
            QVERIFY2(outcome, qPrintable(failureText(outcome)));
        }

        auto fresh = f.store();
        QStringList series = titlesAndStarts(eventsIn(*fresh, work, seriesFrom, seriesTo));
        // The neighbour is taken out so that the rows need to list the series only.
        series.removeAll(QStringLiteral("Other@2024-03-11T12:00:00Z"));
        QCOMPARE(series, left);
        QCOMPARE(QFile::exists(f.path(work + QStringLiteral("/series.ics"))), fileLeft);
        QCOMPARE(f.read(work + QStringLiteral("/other.ics")), neighbour);

        // Removing it again, or any occurrence already gone, succeeds and changes nothing.
        const QByteArray after = f.read(work + QStringLiteral("/series.ics"));
        // The target came from the first store and is handed to another one, which has read the
        // file after the removal. The occurrence must be recognised as gone and not reported as an
        // error.
        QVERIFY(removeAndCommit(*fresh, *target, CalendarSpan(span)));
        for (const CalendarEvent &e : events) {
            // Only occurrences missing from the expected list are removed again here, each turned
            // into the same text as the list uses. Removing one of those still left would change
            // the file and break the comparison below.
            if (e.uid() == QLatin1String("series") && !left.contains(titlesAndStarts({e}).first()))
                QVERIFY(removeAndCommit(*fresh, e, CalendarSpan::ThisEvent));
        }
        QCOMPARE(f.read(work + QStringLiteral("/series.ics")), after);
    }

    // The auto-delete pass removes the first occurrence it meets with the later ones, then meets
    // the later ones again: each further removal succeeds without a change.
    void removingFutureOccurrencesOneByOne()
    {
        CalendarFixture f;
        f.write(work + QStringLiteral("/series.ics"), weeklySeries());
        auto store = f.store();
        const QList<CalendarEvent> events = eventsIn(*store, work, utc("2024-03-14T00:00:00"), seriesTo);
        // From 14 March these are the 18th, the moved 25th, 1 April and 8 April.
        QCOMPARE(events.size(), 4);
        for (const CalendarEvent &e : events) {
            {
                // The first round, for 18 March, already takes the other three. The rounds after
                // it use events fetched earlier that no longer exist in the store.
                const Result<void> outcome = store->remove(e, CalendarSpan::FutureEvents);
                QVERIFY2(outcome, qPrintable(failureText(outcome)));
            }
        }
        // The result is checked twice, here with the changes still held in this store and after
        // the commit through a new store that reads the file.
        QCOMPARE(titlesAndStarts(eventsIn(*store, work, seriesFrom, seriesTo)),
                 (QStringList{"Weekly@2024-03-04T09:00:00Z", "Weekly@2024-03-11T09:00:00Z"}));
        QVERIFY(store->commit());
        QCOMPARE(titlesAndStarts(eventsIn(*f.store(), work, seriesFrom, seriesTo)),
                 (QStringList{"Weekly@2024-03-04T09:00:00Z", "Weekly@2024-03-11T09:00:00Z"}));
    }

    void removalsOfAllDayAndSingleEvents()
    {
        CalendarFixture f;
        // UNTIL counts its own day in, so this is five all-day events from 4 to 8 March.
        f.write(work + QStringLiteral("/days.ics"),
                vcalendar(vevent("days", ";VALUE=DATE:20240304", ";VALUE=DATE:20240305", "Gym", "RRULE:FREQ=DAILY;UNTIL=20240308")));
        f.write(work + QStringLiteral("/single.ics"), vcalendar(vevent("single", ":20240305T120000Z", ":20240305T130000Z", "Single")));
        // Two events in one file (as some exports have it): removing one keeps the other.
        f.write(work + QStringLiteral("/pair.ics"),
                vcalendar(vevent("first", ":20240306T120000Z", ":20240306T130000Z", "First")
                          + vevent("second", ":20240307T120000Z", ":20240307T130000Z", "Second")));
        auto store = f.store();
        const QDateTime from = utc("2024-03-01T00:00:00"), to = utc("2024-03-10T00:00:00");
        for (const CalendarEvent &e : eventsIn(*store, work, from, to)) {
            // The date is taken in local time on purpose: midnight in Berlin on 6 March is 23:00
            // UTC on the 5th, so the UTC date would pick the wrong day.
            const bool gym = e.title() == QStringLiteral("Gym") && e.startDate().date() == QDate(2024, 3, 6);
            if (gym || e.title() == QStringLiteral("Single") || e.title() == QStringLiteral("First"))
                QVERIFY(store->remove(e, CalendarSpan::ThisEvent));
        }
        QVERIFY(store->commit());
        // The removed day is recorded as an exception in the form the series' start has, a plain
        // date; a date with a time would not match an all-day occurrence.
        QVERIFY(f.read(work + QStringLiteral("/days.ics")).contains("EXDATE;VALUE=DATE:20240306\r\n"));
        // Its only event is gone, so the file goes too, while pair.ics has to stay for Second.
        QVERIFY(!QFile::exists(f.path(work + QStringLiteral("/single.ics"))));
        QStringList left;
        for (const CalendarEvent &e : eventsIn(*f.store(), work, from, to))
            left << e.title().value_or(QString()) + QLatin1Char(' ') + e.startDate().date().toString(Qt::ISODate);
        // The all-day Gym on 7 March starts at midnight and so comes before Second, which starts
        // at 12:00 UTC that day.
        QCOMPARE(left, (QStringList{"Gym 2024-03-04", "Gym 2024-03-05", "Gym 2024-03-07", "Second 2024-03-07",
                                    "Gym 2024-03-08"}));
    }

    // A change to an event another program wrote keeps what this program does not know of, and
    // keeps the event's time zone.
    void changesKeepForeignProperties()
    {
        CalendarFixture f;
        // The text has plain line feeds, an own time zone block, an organizer, an attendee,
        // categories, a private X- property and an alarm. None of these is touched by the change
        // below.
        const QByteArray foreign =
            "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Other//App//EN\n"
            "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:STANDARD\nDTSTART:19701025T030000\nTZOFFSETFROM:+0200\n"
            "TZOFFSETTO:+0100\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\nEND:STANDARD\nBEGIN:DAYLIGHT\n"
            "DTSTART:19700329T020000\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
            "END:DAYLIGHT\nEND:VTIMEZONE\n"
            "BEGIN:VEVENT\nUID:foreign@example.com\nDTSTAMP:20240101T000000Z\n"
            "DTSTART;TZID=Europe/Berlin:20240603T100000\nDTEND;TZID=Europe/Berlin:20240603T110000\n"
            "SUMMARY:Review\nORGANIZER;CN=Ann:mailto:ann@example.com\n"
            "ATTENDEE;PARTSTAT=ACCEPTED;CN=Me:mailto:me@example.com\nCATEGORIES:work,review\n"
            "X-OTHER-APP-COLOR:teal\n"
            "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:Reminder\nTRIGGER:-PT15M\nEND:VALARM\n"
            "END:VEVENT\nEND:VCALENDAR\n";
        f.write(work + QStringLiteral("/foreign.ics"), foreign);
        auto store = f.store();
        const QDateTime from = utc("2024-06-01T00:00:00"), to = utc("2024-06-10T00:00:00");
        QList<CalendarEvent> events = eventsIn(*store, work, from, to);
        QCOMPARE(events.size(), 1);
        CalendarEvent e = events[0];
        e.setTitle(QStringLiteral("Review (moved)"));
        // The new times are given in UTC, while the file must keep Berlin time: 12:00 UTC on 4
        // June is written as 14:00 with TZID=Europe/Berlin.
        e.setStartDate(utc("2024-06-04T12:00:00"));
        e.setEndDate(utc("2024-06-04T13:00:00"));
        QVERIFY(saveAndCommit(*store, e, CalendarSpan::ThisEvent));

        const QByteArray written = f.read(work + QStringLiteral("/foreign.ics"));
        // Each text must be somewhere in the rewritten file, and a failure names the one that is
        // missing. The list holds the foreign properties as well as the new title and times.
        for (const char *kept : {"ORGANIZER;CN=Ann:mailto:ann@example.com", "ATTENDEE;PARTSTAT=ACCEPTED;CN=Me:mailto:me@example.com",
                                 "CATEGORIES:work", "X-OTHER-APP-COLOR:teal", "BEGIN:VALARM", "TRIGGER:-PT15M",
                                 "BEGIN:VTIMEZONE", "UID:foreign@example.com",
                                 "DTSTART;TZID=Europe/Berlin:20240604T140000", "DTEND;TZID=Europe/Berlin:20240604T150000",
                                 "SUMMARY:Review (moved)"})
            QVERIFY2(written.contains(kept), kept);
        QCOMPARE(titlesAndStarts(eventsIn(*f.store(), work, from, to)), QStringList{"Review (moved)@2024-06-04T12:00:00Z"});
    }

    // A change to one event of a file of many zones leaves the zones as they were, in the file's
    // order and wherever they stood: the file differs from before only in that event.
    void aChangeKeepsTheFilesZonesAsTheyWere()
    {
        CalendarFixture f;
        // A zone with one fixed offset and a name that no time zone database has, so the offset
        // can come only from the file's own block.
        auto zone = [](const QByteArray &name, const QByteArray &offset) {
            return "BEGIN:VTIMEZONE\r\nTZID:" + name + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:"
                + offset + "\r\nTZOFFSETTO:" + offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
        };
        // Every event is at 09:00 to 10:00 on its zone's clock, which makes the UTC start depend
        // on the zone alone.
        auto event = [](const QByteArray &uid, const QByteArray &zoneName, const QByteArray &title) {
            return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=" + zoneName
                + ":20240603T090000\r\nDTEND;TZID=" + zoneName + ":20240603T100000\r\nSUMMARY:" + title
                + "\r\nEND:VEVENT\r\n";
        };
        // Office C stands between the two events and Office B is used by none, so a writer that
        // gathers the zones at the top or drops unused ones would be caught. PRODID before VERSION
        // tests the order of the head in the same way.
        const QByteArray before = "BEGIN:VCALENDAR\r\nPRODID:-//Other//App//EN\r\nVERSION:2.0\r\n" + zone("Office A", "+0100")
            + zone("Office B", "+0200") + event("a", "Office A", "Alpha") + zone("Office C", "+0300")
            + event("c", "Office C", "Gamma") + "END:VCALENDAR\r\n";
        f.write(work + QStringLiteral("/zones.ics"), before);
        auto store = f.store();
        const QDateTime from = utc("2024-06-03T00:00:00"), to = utc("2024-06-04T00:00:00");
        QList<CalendarEvent> events = eventsIn(*store, work, from, to);
        // 09:00 at +0300 is 06:00 UTC and 09:00 at +0100 is 08:00 UTC, so Gamma comes first
        // although it is second in the file.
        QCOMPARE(titlesAndStarts(events), (QStringList{"Gamma@2024-06-03T06:00:00Z", "Alpha@2024-06-03T08:00:00Z"}));
        events[1].setTitle(QStringLiteral("Alpha (moved room)"));
        const Result<void> outcome = saveAndCommit(*store, events[1], CalendarSpan::ThisEvent);
        QVERIFY2(outcome, qPrintable(failureText(outcome)));

        const QByteArray after = f.read(work + QStringLiteral("/zones.ics"));
        // This makes sure the new title was written, since the comparison below leaves that line
        // out.
        QVERIFY(after.contains("\r\nSUMMARY:Alpha (moved room)\r\n"));
        // Line by line the same but for the title and the stamps of the changed event.
        auto unchanged = [](const QByteArray &text) {
            QByteArrayList kept;
            for (const QByteArray &line : text.split('\n')) {
                // These lines may differ or be added, so they are left out of both texts; Gamma's
                // title is still compared. The remaining lines are compared in order, which also
                // shows a zone or event that changed place.
                if (!line.startsWith("DTSTAMP:") && !line.startsWith("LAST-MODIFIED:") && !line.startsWith("SUMMARY:Alpha"))
                    kept << line;
            }
            return kept;
        };
        QCOMPARE(unchanged(after), unchanged(before));
    }

    // A file holding an event and its later revision shows the later one: a change goes to that
    // one, and a removal takes both, or the older would show again.
    void revisionsOfOneEvent()
    {
        CalendarFixture f;
        // Both events have the same UID and no RECURRENCE-ID, so they are two versions of one
        // event, and the higher SEQUENCE decides.
        f.write(work + QStringLiteral("/revised.ics"),
                vcalendar(vevent("rev", ":20240603T090000Z", ":20240603T100000Z", "Old", "SEQUENCE:1")
                          + vevent("rev", ":20240603T110000Z", ":20240603T120000Z", "Revised", "SEQUENCE:2")));
        auto store = f.store();
        const QDateTime from = utc("2024-06-01T00:00:00"), to = utc("2024-06-10T00:00:00");
        QList<CalendarEvent> events = eventsIn(*store, work, from, to);
        QCOMPARE(titlesAndStarts(events), QStringList{"Revised@2024-06-03T11:00:00Z"});
        CalendarEvent e = events[0];
        e.setTitle(QStringLiteral("Renamed"));
        QVERIFY(saveAndCommit(*store, e, CalendarSpan::ThisEvent));
        // Had the new title gone to the version with SEQUENCE 1, this query would still show
        // Revised.
        QCOMPARE(titlesAndStarts(eventsIn(*f.store(), work, from, to)), QStringList{"Renamed@2024-06-03T11:00:00Z"});

        auto fresh = f.store();
        events = eventsIn(*fresh, work, from, to);
        // The rename must not have added a further event; the file still shows just one.
        QCOMPARE(events.size(), 1);
        QVERIFY(removeAndCommit(*fresh, events[0], CalendarSpan::ThisEvent));
        QVERIFY(eventsIn(*f.store(), work, from, to).isEmpty());
    }

    // A feed whose events carry no UID: each is an event of its own, named by the file and its
    // place there the same way on every read, and a write reaches the one it was asked for.
    void eventsWithoutUid_data()
    {
        // The column says what is done, "left" is what stays in the work calendar and "moved" what
        // arrives in the home calendar. "Second" and "third" in the row names count by place in
        // the file, not by time.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("moved");
        QTest::newRow("rename the second") << "rename"
                                           << QStringList{"Training@2024-06-03T06:00:00Z", "Dentist@2024-06-03T08:00:00Z",
                                                          "Board (new room)@2024-06-03T10:00:00Z",
                                                          "Training@2024-06-04T06:00:00Z"}
                                           << QStringList{};
        QTest::newRow("delete the second") << "delete"
                                           << QStringList{"Training@2024-06-03T06:00:00Z", "Dentist@2024-06-03T08:00:00Z",
                                                          "Training@2024-06-04T06:00:00Z"}
                                           << QStringList{};
        // The third event in the file is the daily Training. Its occurrence on 3 June goes and the
        // one on 4 June stays.
        QTest::newRow("delete one occurrence of the third")
            << "delete occurrence"
            << QStringList{"Dentist@2024-06-03T08:00:00Z", "Board@2024-06-03T10:00:00Z", "Training@2024-06-04T06:00:00Z"}
            << QStringList{};
        // Moving takes Board out of the feed's file and puts it in the other calendar, so the two
        // lists together still hold all events.
        QTest::newRow("move the second") << "move"
                                         << QStringList{"Training@2024-06-03T06:00:00Z", "Dentist@2024-06-03T08:00:00Z",
                                                        "Training@2024-06-04T06:00:00Z"}
                                         << QStringList{"Board@2024-06-03T10:00:00Z"};
    }

    void eventsWithoutUid()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, left);
        QFETCH(QStringList, moved);
        CalendarFixture f;
        f.addCalendar(home);
        QByteArray feed = vcalendar(vevent("-", ":20240603T080000Z", ":20240603T083000Z", "Dentist")
                                    + vevent("-", ":20240603T100000Z", ":20240603T110000Z", "Board")
                                    + vevent("-", ":20240603T060000Z", ":20240603T063000Z", "Training",
                                             "RRULE:FREQ=DAILY;COUNT=2"));
        // The events are built with the UID "-" and those lines are then cut out, all three in one
        // call. The pattern includes the CRLF, so no empty lines stay behind.
        feed.replace("UID:-\r\n", "");
        f.write(work + QStringLiteral("/feed.ics"), feed);
        const QDateTime from = utc("2024-06-03T00:00:00"), to = utc("2024-06-05T00:00:00");
        auto store = f.store();
        const QList<CalendarEvent> events = eventsIn(*store, work, from, to);
        // The query sorts by start: Training, last in the file, comes first with its occurrence at
        // 06:00 UTC, and its second occurrence comes last.
        QCOMPARE(titlesAndStarts(events), (QStringList{"Training@2024-06-03T06:00:00Z", "Dentist@2024-06-03T08:00:00Z",
                                                       "Board@2024-06-03T10:00:00Z", "Training@2024-06-04T06:00:00Z"}));
        QStringList ids;
        for (const CalendarEvent &e : events)
            ids << e.eventIdentifier().value_or(QString());
        // The identifier is the calendar, the file's name without .ics and, from the second event
        // on, the place in the file. Both Training occurrences therefore share "#3", while
        // Dentist, the first in the file, has no number.
        QCOMPARE(ids, (QStringList{"acc/work/feed#3", "acc/work/feed", "acc/work/feed#2", "acc/work/feed#3"}));
        // A new store must arrive at the same identifiers from the file alone.
        QStringList again;
        for (const CalendarEvent &e : eventsIn(*f.store(), work, from, to))
            again << e.eventIdentifier().value_or(QString());
        QCOMPARE(again, ids);

        Result<void> outcome;
        if (change == QLatin1String("rename")) {
            // Entry 2 in order of time is Board, the second event in the file. Its neighbours in
            // the file are the ones a write by the wrong place would hit.
            CalendarEvent board = events[2];
            board.setTitle(QStringLiteral("Board (new room)"));
            outcome = saveAndCommit(*store, board, CalendarSpan::ThisEvent);
        } else if (change == QLatin1String("delete")) {
            outcome = removeAndCommit(*store, events[2], CalendarSpan::ThisEvent);
        } else if (change == QLatin1String("delete occurrence")) {
            // Entry 0 is the first occurrence of Training, so only that day is removed and not the
            // series.
            outcome = removeAndCommit(*store, events[0], CalendarSpan::ThisEvent);
        } else {
            // Giving the event another calendar and saving it is how a move is asked for; there is
            // no separate call for it.
            CalendarEvent board = events[2];
            board.setCalendar(*store->calendar(home));
            outcome = saveAndCommit(*store, board, CalendarSpan::ThisEvent);
        }
        // One check serves all four kinds of change, and the message tells why a save or removal
        // was refused.
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
        QCOMPARE(titlesAndStarts(eventsIn(*f.store(), work, from, to)), left);
        QCOMPARE(titlesAndStarts(eventsIn(*f.store(), home, from, to)), moved);
    }

    void changingOneOccurrence()
    {
        CalendarFixture f;
        f.write(work + QStringLiteral("/series.ics"), weeklySeries());
        auto store = f.store();
        // The span of a single day picks the occurrence of 1 April, which runs from 08:00 to 08:30
        // UTC.
        QList<CalendarEvent> events = eventsIn(*store, work, utc("2024-04-01T00:00:00"), utc("2024-04-02T00:00:00"));
        QCOMPARE(events.size(), 1);
        CalendarEvent occurrence = events[0];
        occurrence.setTitle(QStringLiteral("Weekly (long)"));
        occurrence.setEndDate(occurrence.endDate().addSecs(3600));
        // A change to one occurrence cannot be saved for the later ones too: the store answers
        // with an error. The same event is then saved with ThisEvent, so the refusal must not
        // spoil it.
        QVERIFY(!failureText(store->save(occurrence, CalendarSpan::FutureEvents)).isEmpty());
        {
            const Result<void> outcome = saveAndCommit(*store, occurrence, CalendarSpan::ThisEvent);
            QVERIFY2(outcome, qPrintable(failureText(outcome)));
        }

        const QByteArray written = f.read(work + QStringLiteral("/series.ics"));
        // The changed occurrence is tied to the series by the start it had there, 10:00 in Berlin,
        // written in the series' own zone.
        QVERIFY(written.contains("RECURRENCE-ID;TZID=Europe/Berlin:20240401T100000"));
        auto fresh = f.store();
        events = eventsIn(*fresh, work, seriesFrom, seriesTo);
        // Still six occurrences: the changed one takes the place of the original instead of
        // standing beside it, and the one moved earlier is kept.
        QCOMPARE(titlesAndStarts(events),
                 (QStringList{"Weekly@2024-03-04T09:00:00Z", "Weekly@2024-03-11T09:00:00Z", "Weekly@2024-03-18T09:00:00Z",
                              "Weekly (moved)@2024-03-25T14:00:00Z", "Weekly (long)@2024-04-01T08:00:00Z",
                              "Weekly@2024-04-08T08:00:00Z"}));
        QVERIFY(events[4].isDetached());
        // The end moved by an hour from 08:30 to 09:30 UTC, while 8 April below keeps its half
        // hour.
        QCOMPARE(events[4].endDate(), utc("2024-04-01T09:30:00"));
        QCOMPARE(events[5].endDate(), utc("2024-04-08T08:30:00"));
    }

    // A file holding two changes of one occurrence shows the higher revision: a change goes to that
    // one, so that it shows afterwards.
    void anOccurrenceChangedTwiceIsChangedWhereItShows()
    {
        CalendarFixture f;
        // Both changes name the same original start, 10 June at 09:00 UTC. The higher SEQUENCE
        // comes first in the file, so taking simply the last one found would give Older.
        f.write(work + QStringLiteral("/twice.ics"),
                vcalendar(vevent("w", ":20240603T090000Z", ":20240603T100000Z", "Weekly", "RRULE:FREQ=WEEKLY;COUNT=2")
                          + vevent("w", ":20240610T110000Z", ":20240610T120000Z", "Moved", "SEQUENCE:2\nRECURRENCE-ID:20240610T090000Z")
                          + vevent("w", ":20240610T130000Z", ":20240610T140000Z", "Older", "SEQUENCE:1\nRECURRENCE-ID:20240610T090000Z")));
        auto store = f.store();
        const QDateTime from = utc("2024-06-01T00:00:00"), to = utc("2024-06-20T00:00:00");
        QList<CalendarEvent> events = eventsIn(*store, work, from, to);
        QCOMPARE(titlesAndStarts(events), (QStringList{"Weekly@2024-06-03T09:00:00Z", "Moved@2024-06-10T11:00:00Z"}));
        CalendarEvent moved = events[1];
        // If the title were written to the change with SEQUENCE 1, the query at the end would
        // still show Moved.
        moved.setTitle(QStringLiteral("Renamed"));
        const Result<void> outcome = saveAndCommit(*store, moved, CalendarSpan::ThisEvent);
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
        QCOMPARE(titlesAndStarts(eventsIn(*f.store(), work, from, to)),
                 (QStringList{"Weekly@2024-06-03T09:00:00Z", "Renamed@2024-06-10T11:00:00Z"}));
    }

    void movingAnEventToAnotherCalendar()
    {
        CalendarFixture f;
        f.addCalendar(home);
        f.write(work + QStringLiteral("/lunch.ics"), vcalendar(vevent("lunch", ":20240603T110000Z", ":20240603T120000Z", "Lunch")));
        auto store = f.store();
        const QDateTime from = utc("2024-06-03T00:00:00"), to = utc("2024-06-04T00:00:00");
        // value(0) gives a default event if the query finds nothing, so the test then fails at a
        // check and not by reading outside the list.
        CalendarEvent lunch = eventsIn(*store, work, from, to).value(0);
        lunch.setCalendar(*store->calendar(home));
        {
            const Result<void> outcome = saveAndCommit(*store, lunch, CalendarSpan::ThisEvent);
            QVERIFY2(outcome, qPrintable(failureText(outcome)));
        }
        // The caller's event gets its new identifier on saving: the calendar part changes and the
        // file's name stays.
        QCOMPARE(lunch.eventIdentifier(), std::optional<QString>(QStringLiteral("acc/home/lunch")));
        // The old file must be gone, or the event would show in both calendars.
        QVERIFY(f.icsFiles(work).isEmpty());
        QCOMPARE(f.icsFiles(home), QStringList{"lunch.ics"});
        QCOMPARE(titlesAndStarts(eventsIn(*f.store(), home, from, to)), QStringList{"Lunch@2024-06-03T11:00:00Z"});
    }

    // Another program changed the file between a held change and the commit: the held change is
    // made again on the file's new text, so neither change is lost.
    void heldChangeMeetsAChangeByAnotherProgram()
    {
        CalendarFixture f;
        f.write(work + QStringLiteral("/e.ics"), vcalendar(vevent("e", ":20240603T080000Z", ":20240603T090000Z", "Old")));
        auto store = f.store();
        const QDateTime from = utc("2024-06-03T00:00:00"), to = utc("2024-06-04T00:00:00");
        CalendarEvent e = eventsIn(*store, work, from, to).value(0);
        e.setTitle(QStringLiteral("New title"));
        // Here the change is worked out on the file as it was, without a location, and held.
        QVERIFY(store->save(e, CalendarSpan::ThisEvent));

        // The replacement keeps UID, times and title and adds a location. The held change was made
        // on a text without it, so writing that text out would lose Room 7.
        f.write(work + QStringLiteral("/e.ics"),
                vcalendar(vevent("e", ":20240603T080000Z", ":20240603T090000Z", "Old", "LOCATION:Room 7")));
        QVERIFY(store->commit());
        const QList<CalendarEvent> read = eventsIn(*f.store(), work, from, to);
        QCOMPARE(read.size(), 1);
        // The title comes from the held change and the location from the other program's text.
        QCOMPARE(read[0].title(), std::optional<QString>(QStringLiteral("New title")));
        QCOMPARE(read[0].location(), std::optional<QString>(QStringLiteral("Room 7")));
    }

    // A change that cannot be written stays held and fails every commit of all changes; the write
    // of another event reports its own outcome and succeeds.
    void aWriteReportsItsOwnOutcome()
    {
        CalendarFixture f;
        f.addCalendar(work);
        auto store = f.store();
        // This event is new, so its file does not exist yet and is to be named after its UID; that
        // name is taken below before the commit.
        CalendarEvent blocked = newEvent(*store, work, QStringLiteral("Blocked"), utc("2024-06-03T08:00:00"),
                                         utc("2024-06-03T09:00:00"));
        QVERIFY(store->save(blocked, CalendarSpan::ThisEvent));
        // Another program takes the new event's file name meanwhile.
        f.write(work + QLatin1Char('/') + blocked.uid() + QStringLiteral(".ics"),
                vcalendar(vevent("other", ":20240603T100000Z", ":20240603T110000Z", "Other")));
        // The commit may not overwrite the file that appeared under this name; it fails and says
        // that this happened meanwhile.
        const Result<void> all = store->commit();
        QVERIFY(!all);
        QVERIFY(all.error().text.contains(QStringLiteral("meanwhile")));

        CalendarEvent booking = newEvent(*store, work, QStringLiteral("Booking"), utc("2024-06-03T12:00:00"),
                                         utc("2024-06-03T13:00:00"));
        // Two changes are held now, the one that cannot be written and this one.
        QVERIFY(store->save(booking, CalendarSpan::ThisEvent));
        // Given an event, commit() writes that event's change alone, so the blocked one does not
        // make it fail.
        const Result<void> own = store->commit(booking);
        QVERIFY2(own, qPrintable(failureText(own)));
        QVERIFY(f.icsFiles(work).contains(booking.uid() + QStringLiteral(".ics")));
        // The blocked change is still held after the other was written, so the commit of
        // everything fails once more.
        QVERIFY(store->hasPendingChanges());
        QVERIFY(!store->commit());
    }

    // A file whose name is not UTF-8 is read, and written back under the same name.
    void fileNamesThatAreNotUtf8()
    {
        CalendarFixture f;
        f.addCalendar(work);
        // The folder's path is turned into the bytes the file system uses, so that a name can be
        // added to it byte by byte.
        const QByteArray folder = QFile::encodeName(f.path(work));
        // The bytes E9 and FF, as they stand here, do not form valid UTF-8, so this name cannot be
        // had by encoding a QString.
        const QByteArray name = folder + "/caf\xE9-\xFF.ics";
        {
            const QByteArray text = vcalendar(vevent("latin1", ":20240603T080000Z", ":20240603T090000Z", "Latin-1 name"));
            // The C function takes the name as raw bytes; QFile would take a QString and encode
            // it.
            FILE *file = std::fopen(name.constData(), "wb");
            QVERIFY(file);
            std::fwrite(text.constData(), 1, size_t(text.size()), file);
            std::fclose(file);
        }
        auto store = f.store();
        const QDateTime from = utc("2024-06-03T00:00:00"), to = utc("2024-06-04T00:00:00");
        QList<CalendarEvent> events = eventsIn(*store, work, from, to);
        QCOMPARE(events.size(), 1);
        // The file must not be listed as unreadable because of its name alone.
        QVERIFY(store->unreadableFiles().isEmpty());
        events[0].setTitle(QStringLiteral("Renamed"));
        QVERIFY(saveAndCommit(*store, events[0], CalendarSpan::ThisEvent));
        struct stat st;
        // Asked with the same bytes, the file must still be there, so the save did not write it
        // under a converted name only.
        QCOMPARE(::stat(name.constData(), &st), 0);
        QCOMPARE(eventsIn(*f.store(), work, from, to).value(0).title(), std::optional<QString>(QStringLiteral("Renamed")));
        QVERIFY(removeAndCommit(*store, events[0], CalendarSpan::ThisEvent));
        // The removal, too, must reach the file under its real name.
        QVERIFY(::stat(name.constData(), &st) != 0);
    }

    // A sync tool writes a burst of files (through temporary files), then an editor rewrites one in
    // place and another is deleted: the watcher tells, once per burst, and queries follow.
    void changesByOtherProgramsAreSeenThroughTheWatcher()
    {
        CalendarFixture f;
        f.write(work + QStringLiteral("/base.ics"), vcalendar(vevent("base", ":20240603T060000Z", ":20240603T070000Z", "Base")));
        auto store = f.store();
        const QDateTime from = utc("2024-06-03T00:00:00"), to = utc("2024-06-04T00:00:00");
        QCOMPARE(eventsIn(*store, work, from, to).size(), 1);
        // The spy is set up after the first query and before the first foreign write, so the
        // counts below cover the other program's changes only.
        QSignalSpy changed(store.get(), &CalendarStore::storeChanged);

        for (int i = 0; i < 20; ++i) {
            // QSaveFile writes to a temporary file and renames it on commit(), so twenty files
            // cause many more than twenty changes in the folder.
            QSaveFile file(f.path(work + QStringLiteral("/synced-%1.ics").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(vcalendar(vevent("synced-" + QByteArray::number(i), ":20240603T100000Z", ":20240603T110000Z", "Synced")));
            QVERIFY(file.commit());
        }
        QVERIFY(changed.wait(3000));
        // The wait goes on after the first signal so that a second one for the same burst would be
        // counted.
        QTest::qWait(400);
        QCOMPARE(changed.count(), 1);
        // The twenty synced events and the one from base.ics.
        QCOMPARE(eventsIn(*store, work, from, to).size(), 21);

        {
            QFile inPlace(f.path(work + QStringLiteral("/base.ics")));
            // The file is emptied and written again under its own name, without a rename. The
            // block closes it, which flushes the text before the next step.
            QVERIFY(inPlace.open(QIODevice::WriteOnly | QIODevice::Truncate));
            inPlace.write(vcalendar(vevent("base", ":20240603T060000Z", ":20240603T070000Z", "Base, edited")));
        }
        QVERIFY(QFile::remove(f.path(work + QStringLiteral("/synced-0.ics"))));
        QVERIFY(changed.wait(3000));
        const QList<CalendarEvent> events = eventsIn(*store, work, from, to);
        // One of the 21 events was deleted. Base starts at 06:00 UTC, before the others at 10:00,
        // so it is entry 0.
        QCOMPARE(events.size(), 20);
        QCOMPARE(events[0].title(), std::optional<QString>(QStringLiteral("Base, edited")));

        // A new calendar folder of the same account is seen as well.
        f.write(QStringLiteral("acc/new-cal/x.ics"), vcalendar(vevent("x", ":20240603T100000Z", ":20240603T110000Z", "X")));
        // The folder did not exist when the store was created, so a watch on the known calendars'
        // folders alone would miss it.
        QVERIFY(changed.wait(3000));
        QVERIFY(store->calendar(QStringLiteral("acc/new-cal")));
    }

    // The occurrences a query hands out share what they have in common until one is changed: a
    // change to one copy reaches neither its siblings nor the store, and a calendar renamed on disk
    // is seen by the next query.
    void handedOutEventsAreValuesAndFollowTheirCalendar()
    {
        CalendarFixture f;
        f.write(work + QStringLiteral("/series.ics"), weeklySeries());
        // The text in the file displayname is the calendar's title, here without its line break.
        f.write(work + QStringLiteral("/displayname"), "Work\n");
        auto store = f.store();
        QList<CalendarEvent> events = eventsIn(*store, work, seriesFrom, seriesTo);
        QCOMPARE(events.size(), 6);
        // Two different occurrences are changed, one in its title and the other in its notes, and
        // neither is saved. The checks below look for each change in the siblings.
        events[0].setTitle(QStringLiteral("Changed here only"));
        events[1].setNotes(QStringLiteral("a note"));
        // Entry 2 was not changed at all and must show neither the title set on entry 0 nor the
        // note set on entry 1.
        QCOMPARE(events[2].title(), std::optional<QString>(QStringLiteral("Weekly")));
        QCOMPARE(events[2].notes(), std::nullopt);
        QCOMPARE(events[1].title(), std::optional<QString>(QStringLiteral("Weekly")));

        // A new query of the same store must give the original values; the unsaved changes live in
        // the copies alone.
        const QList<CalendarEvent> again = eventsIn(*store, work, seriesFrom, seriesTo);
        QCOMPARE(titlesAndStarts(again).first(), QStringLiteral("Weekly@2024-03-04T09:00:00Z"));
        QCOMPARE(again[1].notes(), std::nullopt);
        QCOMPARE(again[0].calendar()->title, QStringLiteral("Work"));

        // The spy is in place before the rename so that its signal cannot be missed.
        QSignalSpy changed(store.get(), &CalendarStore::storeChanged);
        QSaveFile name(f.path(work + QStringLiteral("/displayname")));
        QVERIFY(name.open(QIODevice::WriteOnly));
        name.write("Office\n");
        QVERIFY(name.commit());
        QVERIFY(changed.wait(3000));
        const QList<CalendarEvent> renamed = eventsIn(*store, work, seriesFrom, seriesTo);
        QCOMPARE(renamed.size(), 6);
        // Not one of the six may still carry the old title, the moved occurrence included,
        // although it is a separate event in the file.
        for (const CalendarEvent &e : renamed)
            QCOMPARE(e.calendar()->title, QStringLiteral("Office"));
        // What was handed out before keeps what it was given.
        QCOMPARE(again[0].calendar()->title, QStringLiteral("Work"));
    }

    // Series another program adds, moves and deletes while queries keep asking about the same
    // weeks: each query sees the files as they are, and events starting together keep the order
    // of their files' names.
    void repeatingSeriesChangedByOtherPrograms()
    {
        CalendarFixture f;
        // The UID serves as the title too, so the lists below show directly which file an event
        // came from.
        auto weekly = [](const QByteArray &uid, const QByteArray &start, const QByteArray &end) {
            return vcalendar(vevent(uid, start, end, uid, "RRULE:FREQ=WEEKLY;COUNT=10"));
        };
        // Files a and c come first and leave room for b between them. With ten occurrences from 3
        // June, each series ends on 5 August.
        f.write(work + QStringLiteral("/a.ics"), weekly("a", ":20240603T100000Z", ":20240603T110000Z"));
        f.write(work + QStringLiteral("/c.ics"), weekly("c", ":20240603T100000Z", ":20240603T110000Z"));
        auto store = f.store();
        const QDateTime from = utc("2024-06-10T00:00:00"), to = utc("2024-06-11T00:00:00");
        // All queries go through the one store, so anything it keeps between them is put to the
        // test.
        auto titles = [&](const QDateTime &start, const QDateTime &end) {
            return titlesAndStarts(eventsIn(*store, work, start, end));
        };
        // 10 June is the second occurrence of both. They start at the same time, so the file names
        // decide the order.
        QCOMPARE(titles(from, to), QStringList({"a@2024-06-10T10:00:00Z", "c@2024-06-10T10:00:00Z"}));

        QSaveFile added(f.path(work + QStringLiteral("/b.ics")));
        QVERIFY(added.open(QIODevice::WriteOnly));
        added.write(weekly("b", ":20240603T100000Z", ":20240603T110000Z"));
        QVERIFY(added.commit());
        // The query follows the write at once, without waiting for a signal. The new series was
        // added last but belongs between a and c by its file's name.
        QCOMPARE(titles(from, to),
                 QStringList({"a@2024-06-10T10:00:00Z", "b@2024-06-10T10:00:00Z", "c@2024-06-10T10:00:00Z"}));

        // The whole series moves to 12:00 to 12:30 UTC, and c.ics is deleted next; both must show
        // in one query.
        f.write(work + QStringLiteral("/a.ics"), weekly("a", ":20240603T120000Z", ":20240603T123000Z"));
        QVERIFY(QFile::remove(f.path(work + QStringLiteral("/c.ics"))));
        QCOMPARE(titles(from, to), QStringList({"b@2024-06-10T10:00:00Z", "a@2024-06-10T12:00:00Z"}));
        // A minute inside the same weeks, and one far off where no series reaches.
        QCOMPARE(titles(utc("2024-06-17T12:10:00"), utc("2024-06-17T12:11:00")), QStringList({"a@2024-06-17T12:00:00Z"}));
        // The last occurrence was on 5 August 2024, so nothing may be found a year later.
        QCOMPARE(titles(utc("2025-06-17T12:10:00"), utc("2025-06-17T12:11:00")), QStringList());
        // The earlier span is asked for once more to show that the far query has not disturbed the
        // answer for these weeks.
        QCOMPARE(titles(from, to), QStringList({"b@2024-06-10T10:00:00Z", "a@2024-06-10T12:00:00Z"}));
    }
};

QTEST_MAIN(TestCalendarStoreWrites)
#include "tst_calendar_store_writes.moc"
