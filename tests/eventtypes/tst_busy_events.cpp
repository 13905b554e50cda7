// The week's busy events from a calendar folder tree: which calendars are read, which events
// count, their order and fields, and when the grid reads them.

#include "core/preferences.h"
#include "support/grid_fixture.h"

#include <QSignalSpy>
#include <QTest>

// Fills a temporary calendar tree, builds a week picker over it and compares the busy events the
// picker has loaded with a hand-worked list. The fixture owns the tree, the calendar access, the
// selection and the picker, so each test or data row starts afresh. Order matters throughout:
// events and calendar choices are set before the picker is made when its first load should see
// them, and after it when the test is about what a later load picks up.
class TestBusyEvents : public QObject {
    Q_OBJECT

private slots:
    // Fixes the local zone, so the week's boundaries and the expected times do not depend on the
    // machine's own setting.
    void initTestCase() { useBerlinLocalTime(); }

    void whichEventsCount();
    void whichCalendarsAreRead_data();
    void whichCalendarsAreRead();
    void readWhenShownOrWeekChanges();
};

namespace {

// Keeps order and duplicates, so one comparison checks which events are present, how often and in
// what sequence.
QStringList titles(const QList<BusyEvent> &events)
{
    QStringList out;
    for (const BusyEvent &e : events)
        out << e.title;
    return out;
}

} // namespace

// Each event probes one rule, and its title shows in the expected list whether it counts. Nine
// entries remain, three of them from the series.
void TestBusyEvents::whichEventsCount()
{
    GridFixture f; // week of Monday 9 March 2026
    const QString main = QStringLiteral("home/main");
    f.addEvent(main, "plain", local(2026, 3, 10, 9), local(2026, 3, 10, 10), "Plain");
    // Marked transparent, so it is left out; the tentative and declined events below still count
    // as busy.
    f.addEvent(main, "free", local(2026, 3, 10, 11), local(2026, 3, 10, 12), "Free", "TRANSP:TRANSPARENT");
    f.addEvent(main, "tentative", local(2026, 3, 11, 9), local(2026, 3, 11, 10), "Tentative",
               "X-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE");
    // The blocker tag in the description drops this event, while the mirror tag on the next one
    // does not.
    f.addEvent(main, "blocker", local(2026, 3, 11, 11), local(2026, 3, 11, 12), "Blocker",
               "DESCRIPTION:[gathersmith-blocker] placeholder");
    f.addEvent(main, "mirror", local(2026, 3, 11, 13), local(2026, 3, 11, 14), "Mirror copy",
               "DESCRIPTION:[gathersmith-mirror] source:abc");
    // Start equals end, so it takes up no time and is absent from the expected list.
    f.addEvent(main, "zero", local(2026, 3, 12, 9), local(2026, 3, 12, 9), "Zero length");
    f.addEvent(main, "declined", local(2026, 3, 12, 10), local(2026, 3, 12, 11), "Declined",
               "ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.com");
    f.addEvent(main, "untitled", local(2026, 3, 12, 15), local(2026, 3, 12, 16), QByteArray());
    f.addEvent(main, "overnight", local(2026, 3, 8, 23), local(2026, 3, 9, 1), "Overnight");
    f.addEvent(main, "nextweek", local(2026, 3, 16, 9), local(2026, 3, 16, 10), "Next week");
    // A date-only end is exclusive, so this covers 13 March alone. It lies within the week and is
    // still left out.
    f.calendars.write(main + QStringLiteral("/allday.ics"),
                      vcalendar(vevent("allday", ";VALUE=DATE:20260313", ";VALUE=DATE:20260314", "All day")));
    // Four daily occurrences fall on 13, 14, 15 and 16 March. The last is the following Monday, so
    // three are expected.
    f.calendars.write(main + QStringLiteral("/series.ics"),
                      vcalendar(vevent("series", icsTime(local(2026, 3, 13, 8)), icsTime(local(2026, 3, 13, 8, 30)),
                                       "Daily", "RRULE:FREQ=DAILY;COUNT=4")));

    WeekSlotPicker &picker = f.make();
    // Kept in the store's order (by start); the overnight event from last week stays although it
    // covers no cell.
    QCOMPARE(titles(picker.busyEvents()),
             (QStringList{"Overnight", "Plain", "Tentative", "Mirror copy", "Declined", "", "Daily", "Daily", "Daily"}));
    // Calendars that were read count even without events: every event here is in home/main.
    QCOMPARE(picker.calendarsUsed(), 3);

    const BusyEvent &plain = picker.busyEvents()[1];
    QCOMPARE(plain.start, local(2026, 3, 10, 9));
    QCOMPARE(plain.end, local(2026, 3, 10, 10));
    QCOMPARE(plain.calendarTitle, QStringLiteral("Main"));
    QVERIFY(!plain.id.isNull());

    // A new load makes new identifiers and replaces the list whole.
    const QUuid first = plain.id;
    // The old identifier was copied out first, because the load replaces the list that `plain`
    // refers to.
    picker.loadBusy();
    QCOMPARE(picker.busyEvents().size(), 9);
    QVERIFY(picker.busyEvents()[1].id != first);
}

void TestBusyEvents::whichCalendarsAreRead_data()
{
    QTest::addColumn<QString>("workCalendar");
    QTest::addColumn<QStringList>("unticked");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("calendarsUsed");

    QTest::newRow("counted calendars") << QString() << QStringList{"home/other"} << QStringList{"Main", "Office"} << 2;
    QTest::newRow("work calendar alone, mirror off") << "work/office" << QStringList() << QStringList{"Office"} << 1;
    QTest::newRow("work calendar even when unticked") << "work/office" << QStringList{"work/office"}
                                                      << QStringList{"Office"} << 1;
    // A work calendar that does not exist is ignored and the ticks decide: without home/main,
    // Other and Office remain.
    QTest::newRow("work calendar that is gone") << "work/gone" << QStringList{"home/main"}
                                                << QStringList{"Other", "Office"} << 2;
    QTest::newRow("everything unticked: every calendar")
        << QString() << QStringList{"home/main", "home/other", "work/office"} << QStringList{"Main", "Other", "Office"} << 3;
}

void TestBusyEvents::whichCalendarsAreRead()
{
    QFETCH(QString, workCalendar);
    QFETCH(QStringList, unticked);
    QFETCH(QStringList, expected);
    QFETCH(int, calendarsUsed);

    GridFixture f;
    // The start times 9, 11 and 13 fix the expected order, and each title equals its calendar's
    // title for the check below.
    f.addEvent(QStringLiteral("home/main"), "a", local(2026, 3, 10, 9), local(2026, 3, 10, 10), "Main");
    f.addEvent(QStringLiteral("home/other"), "b", local(2026, 3, 10, 11), local(2026, 3, 10, 12), "Other");
    f.addEvent(QStringLiteral("work/office"), "c", local(2026, 3, 10, 13), local(2026, 3, 10, 14), "Office");
    f.calendars.preferences().setBool(QStringLiteral("workMirrorEnabled"), false);
    f.access = std::make_unique<CalendarAccess>(f.calendars.store());
    f.selection = std::make_unique<CalendarSelectionStore>(f.access->store(), f.calendars.preferences());
    f.selection->refresh();
    for (const QString &id : unticked)
        f.selection->setEnabled(id, false);
    if (!workCalendar.isEmpty())
        f.selection->setWorkCalendarId(workCalendar);

    // Attached after the setup above, so changes made by the ticks are not counted.
    QSignalSpy republished(f.selection.get(), &CalendarSelectionStore::availableChanged);
    WeekSlotPicker &picker = f.make();
    QCOMPARE(titles(picker.busyEvents()), expected);
    for (const BusyEvent &e : picker.busyEvents())
        QCOMPARE(e.calendarTitle, e.title);
    QCOMPARE(picker.calendarsUsed(), calendarsUsed);
    // Each load rebuilds the selection's list for everyone who shows it.
    QVERIFY(republished.count() >= 1);
}

void TestBusyEvents::readWhenShownOrWeekChanges()
{
    GridFixture f;
    WeekSlotPicker &picker = f.make();
    QVERIFY(picker.busyEvents().isEmpty());

    // A change made by another program is announced by the store, but the grid does not follow it.
    QSignalSpy storeChanged(&f.access->store(), &CalendarStore::storeChanged);
    f.addEvent(QStringLiteral("home/main"), "late", local(2026, 3, 10, 9), local(2026, 3, 10, 10), "Added later");
    // Without this wait the list could be empty merely because the store had not noticed the new
    // file yet.
    QVERIFY(storeChanged.wait(10000));
    QVERIFY(picker.busyEvents().isEmpty());

    // The next change of week reads it.
    picker.showNextWeek();
    // The event is on 10 March, so it can show only once the picker is back on the first week.
    picker.showPreviousWeek();
    QCOMPARE(titles(picker.busyEvents()), QStringList{"Added later"});
}

// Runs without a GUI application, so nothing these tests reach may create a widget.
QTEST_GUILESS_MAIN(TestBusyEvents)
#include "tst_busy_events.moc"
