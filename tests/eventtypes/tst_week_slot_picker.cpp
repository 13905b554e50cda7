// The week grid's model: week geometry (a daylight-saving week included), the state of each cell,
// the click rules, the week actions, startOfWeek and slotLabel.

#include "support/grid_fixture.h"

#include <QLocale>
#include <QTest>

using CellKind = WeekSlotPicker::CellKind;

namespace {

// The test week starts on Monday 9 March 2026; the clock reads Monday 10:07.
const QDate weekMonday(2026, 3, 9);

// "1 10:00": Tuesday 10:00 of the test week.
QDateTime at(const QString &dayAndTime)
{
    // The number in front counts days from Monday, so 0 is Monday and 6 is Sunday. Without the
    // space parts[1] would be out of range. The result is in local time.
    const QStringList parts = dayAndTime.split(QLatin1Char(' '));
    return QDateTime(weekMonday.addDays(parts[0].toInt()), QTime::fromString(parts[1], QStringLiteral("HH:mm")));
}

QStringList specs(const QList<QDateTime> &times)
{
    QStringList out;
    for (const QDateTime &t : times)
        out << QString::number(weekMonday.daysTo(t.date())) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm"));
    return out;
}

QSet<QDateTime> starts(const QStringList &list)
{
    QSet<QDateTime> out;
    for (const QString &s : list)
        out.insert(at(s));
    return out;
}

// Each marker's text repeats its spec, such as "marker 1 10:00". No length is given here: a
// marker's end follows from the slot duration passed to make(), as the 20-minute rows of cellKinds
// show.
QList<WeekSlotPicker::ExistingMarker> markers(const QStringList &list)
{
    QList<WeekSlotPicker::ExistingMarker> out;
    for (const QString &s : list)
        out.append({at(s), QStringLiteral("marker ") + s});
    return out;
}

// "1 10:00-11:00" becomes an event file in the Main calendar.
void addBusy(GridFixture &f, const QStringList &list)
{
    int n = 0;
    for (const QString &s : list) {
        const QStringList parts = s.split(QLatin1Char('-'));
        const QDateTime start = at(parts[0]);
        const QDateTime end(start.date(), QTime::fromString(parts[1], QStringLiteral("HH:mm")));
        f.addEvent(QStringLiteral("home/main"), "busy-" + QByteArray::number(++n), start, end, "Busy " + s.toUtf8());
    }
}

} // namespace

// The picker tests follow one path: fill a GridFixture with events and chosen slots, let make()
// build the picker, then tap or change the week and read the result back. A slot ending in _data
// fills a table, and Qt Test runs the slot of the same name once for each row.
class TestWeekSlotPicker : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots, so that the zone is set before local times are made.
    // weekMonday is built earlier still, but a QDate carries no zone.
    void initTestCase() { useBerlinLocalTime(); }

    void cellKinds_data();
    void cellKinds();
    void taps_data();
    void taps();
    void weekCellsAgreeWithTheRules();
    void daylightSavingWeeks_data();
    void daylightSavingWeeks();
    void weekActions();
    void startOfWeekIsMonday_data();
    void startOfWeekIsMonday();
    void slotLabels();
    void labelsNeverShowSeconds_data();
    void labelsNeverShowSeconds();
    void timeFormatsLoseTheirSeconds_data();
    void timeFormatsLoseTheirSeconds();
};

// The rows fix the order in which the states win: Past, then Selected, then OnPoll, then Busy, and
// Open when nothing applies. Durations are in seconds, so 1800 is a 30-minute slot over two
// 15-minute cells.
void TestWeekSlotPicker::cellKinds_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QStringList>("busy");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<CellKind>("kind");

    const QStringList none;
    QTest::newRow("open") << 1800.0 << none << none << none << "1 09:00" << CellKind::Open;
    // The cell's start decides, not its end: at 10:07 the 10:00 cell still has eight minutes to
    // run and is Past, while the 10:15 cell is Open.
    QTest::newRow("a cell that has begun is past") << 1800.0 << none << none << none << "0 10:00" << CellKind::Past;
    QTest::newRow("a later cell today is open") << 1800.0 << none << none << none << "0 10:15" << CellKind::Open;
    QTest::newRow("past before selected") << 1800.0 << QStringList{"0 09:00"} << none << none << "0 09:00" << CellKind::Past;
    QTest::newRow("past before on poll") << 1800.0 << none << QStringList{"0 09:00"} << none << "0 09:15" << CellKind::Past;
    QTest::newRow("past before busy") << 1800.0 << none << none << QStringList{"0 08:00-09:00"} << "0 08:15" << CellKind::Past;
    QTest::newRow("inside a selected slot") << 1800.0 << QStringList{"1 10:00"} << none << none << "1 10:15" << CellKind::Selected;
    QTest::newRow("after a selected slot") << 1800.0 << QStringList{"1 10:00"} << none << none << "1 10:30" << CellKind::Open;
    // Selected needs the whole cell inside the slot. 1200 seconds from 10:00 end at 10:20, but the
    // 10:15 cell runs to 10:30, so it stays Open.
    QTest::newRow("20-minute slot: second cell not wholly inside") << 1200.0 << QStringList{"1 10:00"} << none << none
                                                                    << "1 10:15" << CellKind::Open;
    QTest::newRow("selected before on poll and busy") << 1800.0 << QStringList{"1 10:00"} << QStringList{"1 10:00"}
                                                      << QStringList{"1 10:00-11:00"} << "1 10:00" << CellKind::Selected;
    QTest::newRow("on poll before busy") << 1800.0 << none << QStringList{"1 11:00"} << QStringList{"1 11:00-12:00"}
                                         << "1 11:15" << CellKind::OnPoll;
    // A marker needs less than a chosen slot: touching the cell is enough. The same 20 minutes
    // from 11:00 reach five minutes into the 11:15 cell and make it OnPoll.
    QTest::newRow("20-minute marker touches its second cell") << 1200.0 << none << QStringList{"1 11:00"} << none
                                                              << "1 11:15" << CellKind::OnPoll;
    QTest::newRow("marker ended when the cell starts") << 1800.0 << none << QStringList{"1 11:00"} << none << "1 11:30"
                                                       << CellKind::Open;
    QTest::newRow("busy") << 1800.0 << none << none << QStringList{"1 10:05-10:10"} << "1 10:00" << CellKind::Busy;
    // Ranges are half-open: an event ending at 09:00 and one starting at 09:15 both leave the cell
    // from 09:00 to 09:15 free.
    QTest::newRow("event ended when the cell starts") << 1800.0 << none << none << QStringList{"1 08:00-09:00"}
                                                      << "1 09:00" << CellKind::Open;
    QTest::newRow("event starts when the cell ends") << 1800.0 << none << none << QStringList{"1 09:15-10:00"}
                                                     << "1 09:00" << CellKind::Open;
}

void TestWeekSlotPicker::cellKinds()
{
    QFETCH(double, duration);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, marked);
    QFETCH(QStringList, busy);
    QFETCH(QString, cell);
    QFETCH(CellKind, kind);

    GridFixture f;
    // The events must be in place before make(), because the picker has loaded them by the time it
    // returns and reloads them when the week changes.
    addBusy(f, busy);
    f.chosen.setStarts(starts(selected));
    WeekSlotPicker &picker = f.make(duration, true, markers(marked));
    QCOMPARE(picker.busyEvents().size(), busy.size());
    QCOMPARE(picker.cellKind(at(cell)), kind);

    // The redraw's whole-week computation gives the same answer.
    const int day = int(weekMonday.daysTo(at(cell).date()));
    // Turns the time into a position in the day: cells begin at 07:00 and last 900 seconds, so
    // 10:15 gives (36900 - 25200) / 900 = 13. Wall-clock arithmetic is enough because no clock
    // change falls in the test week. Cells in the table must not lie before 07:00.
    const int index = int((at(cell).time().msecsSinceStartOfDay() / 1000 - 7 * 3600) / 900);
    QCOMPARE(picker.cells(f.now).at(day, index).kind, kind);
}

// "after" must be listed in ascending order, because taps() compares it with ascending(). The last
// row taps 10:30 before 09:30 and still lists 09:30 first.
void TestWeekSlotPicker::taps_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QStringList>("busy");
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<QStringList>("after");

    const QStringList none;
    QTest::newRow("open cell adds a slot") << 1800.0 << true << none << none << none << QStringList{"1 09:00"}
                                           << QStringList{"1 09:00"};
    QTest::newRow("disabled: nothing") << 1800.0 << false << QStringList{"1 09:00"} << none << none
                                       << QStringList{"1 09:15", "1 11:00"} << QStringList{"1 09:00"};
    QTest::newRow("a cell that began minutes ago: nothing") << 1800.0 << true << none << none << none
                                                            << QStringList{"0 10:00"} << none;
    QTest::newRow("inside a slot removes it, again adds one there")
        << 1800.0 << true << QStringList{"1 10:00"} << none << none << QStringList{"1 10:15", "1 10:15"}
        << QStringList{"1 10:15"};
    // The drawn state and the tap rule differ here. The slot runs to 10:20, so the 10:15 cell is
    // drawn Open, yet the tap falls inside the slot and removes it instead of adding one that
    // would overlap.
    QTest::newRow("20-minute slot: the cell drawn open removes it") << 1200.0 << true << QStringList{"1 10:00"} << none
                                                                    << none << QStringList{"1 10:15"} << none;
    // 19:45 is the day's last cell and ends at 20:00, while the slot goes on to 20:45. The grid's
    // edge does not limit a slot.
    QTest::newRow("60 minutes at 19:45 runs past the last cell") << 3600.0 << true << none << none << none
                                                                 << QStringList{"1 19:45"} << QStringList{"1 19:45"};
    // The whole slot has to be free, not just the tapped cell: 10:00 to 10:15 is clear, but the
    // slot would run to 11:00 and meet the event at 10:30.
    QTest::newRow("open cell, but the slot would reach a busy event")
        << 3600.0 << true << none << none << QStringList{"1 10:30-11:00"} << QStringList{"1 10:00"} << none;
    QTest::newRow("slot ending as an event starts") << 3600.0 << true << none << none << QStringList{"1 11:00-12:00"}
                                                    << QStringList{"1 10:00"} << QStringList{"1 10:00"};
    QTest::newRow("busy cell") << 1800.0 << true << none << none << QStringList{"1 10:00-11:00"}
                               << QStringList{"1 10:30"} << none;
    QTest::newRow("a marker's cell ignores taps") << 1800.0 << true << none << QStringList{"1 10:00"} << none
                                                  << QStringList{"1 10:15"} << none;
    QTest::newRow("slot reaching into a marker") << 1800.0 << true << none << QStringList{"1 10:30"} << none
                                                 << QStringList{"1 10:15"} << none;
    QTest::newRow("slot overlapping another chosen slot") << 3600.0 << true << QStringList{"1 10:00"} << none << none
                                                          << QStringList{"1 09:30"} << QStringList{"1 10:00"};
    QTest::newRow("next to a chosen slot") << 1800.0 << true << QStringList{"1 10:00"} << none << none
                                           << QStringList{"1 10:30", "1 09:30"}
                                           << QStringList{"1 09:30", "1 10:00", "1 10:30"};
}

void TestWeekSlotPicker::taps()
{
    QFETCH(double, duration);
    QFETCH(bool, enabled);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, marked);
    QFETCH(QStringList, busy);
    QFETCH(QStringList, taps);
    QFETCH(QStringList, after);

    GridFixture f;
    addBusy(f, busy);
    f.chosen.setStarts(starts(selected));
    WeekSlotPicker &picker = f.make(duration, enabled, markers(marked));
    for (const QString &tap : taps)
        picker.handleTap(at(tap));
    QCOMPARE(specs(f.chosen.ascending()), after);
}

void TestWeekSlotPicker::weekCellsAgreeWithTheRules()
{
    // Overlapping events, markers and slots of odd lengths, some in the past: the redraw's
    // whole-week pass and the per-cell rules name the same kind and the same first event.
    GridFixture f(local(2026, 3, 11, 13, 40));
    // The events probe the edges: one begins before the first cell at 07:00, two overlap on
    // Tuesday with the later start listed first, one spans the current time, one runs past the
    // last cell and one lasts a single minute.
    addBusy(f, {"0 06:30-07:40", "1 09:10-09:20", "1 09:00-12:00", "2 12:00-14:10", "3 19:50-23:00", "6 07:00-07:01"});
    f.chosen.setStarts(starts({"2 15:00", "4 07:00", "6 19:30"}));
    // 1500 seconds are 25 minutes, not a whole number of cells. On Friday the chosen slot from
    // 07:00 to 07:25 and the marker from 07:10 to 07:35 overlap, so the order of the states
    // matters too.
    WeekSlotPicker &picker = f.make(1500, true, markers({"2 09:00", "3 11:05", "4 07:10"}));
    const WeekSlotPicker::WeekCells week = picker.cells(f.now);
    for (int d = 0; d < WeekSlotPicker::dayCount; ++d) {
        for (int i = 0; i < WeekSlotPicker::cellsPerDay; ++i) {
            const QDateTime start = picker.cellStart(d, i);
            const WeekSlotPicker::Cell &cell = week.at(d, i);
            QCOMPARE(cell.startMs, start.toMSecsSinceEpoch());
            QCOMPARE(cell.kind, picker.cellKind(start, f.now));
            const BusyEvent *busy = picker.busyAt(start);
            // busyAt() gives a pointer into the picker's list and the cell holds an index, so
            // subtracting the start of the array makes them comparable. -1 stands for no event.
            // Comparing positions also tells two overlapping events apart.
            QCOMPARE(cell.busy, busy ? int(busy - picker.busyEvents().constData()) : -1);
            const auto *marker = picker.existingAt(start);
            QCOMPARE(cell.marker, marker ? int(marker - picker.existingMarkers().constData()) : -1);
        }
    }
}

// The first cell is counted in elapsed hours. In spring Sunday begins at 23:00 UTC on Saturday,
// and seven hours later it is 06:00 UTC, which reads 08:00 in Berlin instead of 07:00. Saturday's
// first cell is at 06:00 UTC too, so the two lie exactly 24 hours apart.
void TestWeekSlotPicker::daylightSavingWeeks_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("monday");
    QTest::addColumn<QDateTime>("saturdayFirstCell");
    QTest::addColumn<QDateTime>("sundayFirstCell");
    QTest::addColumn<QDateTime>("sundayLastCellEnd");

    // Berlin: clocks go forward on 29 March 2026 and back on 25 October 2026. Cells start seven
    // hours after the start of the day, so on those Sundays they run an hour later or earlier.
    QTest::newRow("spring forward") << local(2026, 3, 24, 12) << local(2026, 3, 23) << utc("2026-03-28T06:00:00")
                                    << utc("2026-03-29T06:00:00") << utc("2026-03-29T19:00:00");
    // In autumn Sunday begins at 22:00 UTC on Saturday; seven hours later it is 05:00 UTC, or
    // 06:00 in Berlin. Thirteen hours of cells then end at 18:00 UTC, or 19:00 on the clock.
    QTest::newRow("fall back") << local(2026, 10, 20, 12) << local(2026, 10, 19) << utc("2026-10-24T05:00:00")
                               << utc("2026-10-25T05:00:00") << utc("2026-10-25T18:00:00");
}

void TestWeekSlotPicker::daylightSavingWeeks()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, monday);
    QFETCH(QDateTime, saturdayFirstCell);
    QFETCH(QDateTime, sundayFirstCell);
    QFETCH(QDateTime, sundayLastCellEnd);

    GridFixture f(now);
    WeekSlotPicker &picker = f.make();
    QCOMPARE(picker.weekStart(), monday);
    for (int d = 0; d < WeekSlotPicker::dayCount; ++d)
        QCOMPARE(picker.dayStart(d), local(monday.date().year(), monday.date().month(), monday.date().day()).addDays(d));
    QCOMPARE(picker.cellStart(5, 0), saturdayFirstCell);
    QCOMPARE(picker.cellStart(6, 0), sundayFirstCell);
    // The end of the last cell is its start plus 900 elapsed seconds. It lies 13 hours after the
    // first cell's start on both Sundays, which makes 52 cells.
    QCOMPARE(picker.cellStart(6, WeekSlotPicker::cellsPerDay - 1).addSecs(900), sundayLastCellEnd);

    // A tap on the shifted Sunday cell takes that instant as the slot's start.
    picker.handleTap(picker.cellStart(6, 0));
    QCOMPARE(f.chosen.ascending(), QList<QDateTime>{sundayFirstCell});
    QCOMPARE(picker.cells(f.now).at(6, 0).kind, CellKind::Selected);

    // The next week starts on Monday 00:00 again, and back is where we began.
    picker.showNextWeek();
    QCOMPARE(picker.weekStart(), monday.addDays(7));
    // Moving by 7 times 24 hours would miss midnight: from the spring week it would land on Monday
    // 01:00, from the autumn one on Sunday 23:00.
    QCOMPARE(picker.weekStart().time(), QTime(0, 0));
    picker.showPreviousWeek();
    QCOMPARE(picker.weekStart(), monday);
}

void TestWeekSlotPicker::weekActions()
{
    GridFixture f;
    // An event next week: each change of week reloads the busy events, and only then.
    f.addEvent(QStringLiteral("home/main"), "next", local(2026, 3, 17, 9), local(2026, 3, 17, 10), "Next week");
    WeekSlotPicker &picker = f.make();
    int loads = 0;
    connect(&picker, &WeekSlotPicker::changed, this, [&loads] { ++loads; });
    QCOMPARE(picker.weekStart(), local(2026, 3, 9));
    QVERIFY(picker.busyEvents().isEmpty());

    picker.showNextWeek();
    QCOMPARE(picker.weekStart(), local(2026, 3, 16));
    QCOMPARE(picker.busyEvents().size(), 1);
    QCOMPARE(loads, 1);

    // The selection belongs to no week: a slot chosen next week stays while another week shows.
    picker.handleTap(local(2026, 3, 18, 9));
    picker.showPreviousWeek();
    QCOMPARE(picker.weekStart(), local(2026, 3, 9));
    QVERIFY(picker.busyEvents().isEmpty());
    QCOMPARE(f.chosen.size(), 1);
    // One from going forward and one from going back. The tap between them emitted no changed
    // signal on the picker.
    QCOMPARE(loads, 2);

    // "This week" while this week is shown changes and loads nothing.
    picker.showThisWeek();
    QCOMPARE(loads, 2);
    picker.showPreviousWeek();
    picker.showThisWeek();
    QCOMPARE(picker.weekStart(), local(2026, 3, 9));
    QCOMPARE(loads, 4);
}

void TestWeekSlotPicker::startOfWeekIsMonday_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("monday");
    // Sunday closes a week: 15 March goes back six days to the 9th, not forward to the 16th.
    QTest::newRow("Sunday night") << local(2026, 3, 15, 23, 59) << local(2026, 3, 9);
    QTest::newRow("Monday 00:00 itself") << local(2026, 3, 9) << local(2026, 3, 9);
    QTest::newRow("Wednesday") << local(2026, 3, 11, 14) << local(2026, 3, 9);
    // 23:30 UTC on Sunday is already 00:30 on Monday in Berlin, so the date has to become local
    // before its weekday is taken. Otherwise the answer would be 2 March.
    QTest::newRow("instant given in UTC") << utc("2026-03-08T23:30:00") << local(2026, 3, 9);
    QTest::newRow("Sunday after the clocks went forward") << local(2026, 3, 29, 12) << local(2026, 3, 23);
    QTest::newRow("across a new year") << local(2027, 1, 1, 8) << local(2026, 12, 28);
}

void TestWeekSlotPicker::startOfWeekIsMonday()
{
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, monday);
    // A locale whose weeks start on Sunday changes nothing.
    const QLocale previous;
    // If the locale were asked for the first day of the week, the Wednesday row would give Sunday
    // 8 March. The default applies to the whole process, so previous keeps the old one.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(startOfWeek(date), monday);
    QLocale::setDefault(previous);
}

void TestWeekSlotPicker::slotLabels()
{
    const QDateTime start = local(2026, 1, 5, 15);
    QString us = slotLabel(start, QLocale(QLocale::English, QLocale::UnitedStates));
    // Newer locale data puts a narrow no-break space before the marker.
    us.replace(QChar(0x202F), QLatin1Char(' '));
    QCOMPARE(us, QStringLiteral("Mon, Jan 5, 3:00 PM"));
    QCOMPARE(slotLabel(start, QLocale(QLocale::English, QLocale::UnitedKingdom)), QStringLiteral("Mon, 5 Jan, 15:00"));

    // Local time, and never a year, whatever the locale's long date looks like.
    QVERIFY(slotLabel(utc("2026-01-05T14:00:00"), QLocale(QLocale::English, QLocale::UnitedStates)).contains(QStringLiteral("3:00")));
    // These locales order the date differently, so the checks ask for parts and not for one text:
    // no year, the day number, and the hour written as 15 or 3:00.
    for (const char *name : {"de_DE", "fr_FR", "es_ES", "ru_RU", "ja_JP", "ko_KR", "hu_HU", "pt_BR"}) {
        const QString label = slotLabel(start, QLocale(QString::fromLatin1(name)));
        QVERIFY2(!label.contains(QStringLiteral("2026")), qPrintable(QString::fromLatin1(name) + QStringLiteral(": ") + label));
        QVERIFY2(label.contains(QStringLiteral("5")) && (label.contains(QStringLiteral("15")) || label.contains(QStringLiteral("3:00"))),
                 qPrintable(label));
    }
}

// A session without LANG runs in the C locale, whose short time format carries seconds: a label
// shows hours and minutes all the same, in every locale, given or taken as the default.
void TestWeekSlotPicker::labelsNeverShowSeconds_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("asDefault");
    QTest::addColumn<QString>("time");
    QTest::newRow("C, the default") << QStringLiteral("C") << true << QStringLiteral("09:41");
    QTest::newRow("C") << QStringLiteral("C") << false << QStringLiteral("09:41");
    QTest::newRow("en_US") << QStringLiteral("en_US") << false << QStringLiteral("9:41");
    QTest::newRow("en_GB") << QStringLiteral("en_GB") << false << QStringLiteral("09:41");
    QTest::newRow("de_DE, the default") << QStringLiteral("de_DE") << true << QStringLiteral("09:41");
    QTest::newRow("fi_FI") << QStringLiteral("fi_FI") << false << QStringLiteral("9.41");
    QTest::newRow("fr_CA") << QStringLiteral("fr_CA") << false << QStringLiteral("41");
    QTest::newRow("ja_JP") << QStringLiteral("ja_JP") << false << QStringLiteral("9:41");
    QTest::newRow("ko_KR") << QStringLiteral("ko_KR") << false << QStringLiteral("9:41");
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << false << QStringLiteral("09:41");
    QTest::newRow("ar_EG") << QStringLiteral("ar_EG") << false << QString();
}

void TestWeekSlotPicker::labelsNeverShowSeconds()
{
    QFETCH(QString, locale);
    QFETCH(bool, asDefault);
    QFETCH(QString, time);
    const QLocale named = locale == QLatin1String("C") ? QLocale::c() : QLocale(locale);
    // 41 * 60 + 37 seconds after 09:00 is 09:41:37. Seconds that got into the label would show as
    // 37, a number the date 5 January cannot contribute.
    const QDateTime start = local(2026, 1, 5, 9).addSecs(41 * 60 + 37);
    const QLocale previous;
    QLocale::setDefault(named);
    const QString label = asDefault ? slotLabel(start) : slotLabel(start, named);
    QLocale::setDefault(previous);
    // named.toString() writes numbers with the locale's own digits, so these checks also work
    // where a label has no Latin digits. A row with an empty time skips the third check.
    QVERIFY2(!label.contains(named.toString(37)), qPrintable(label));
    QVERIFY2(label.contains(named.toString(41)), qPrintable(label));
    QVERIFY2(time.isEmpty() || label.contains(time), qPrintable(label));
}

// The separator before the seconds goes with them, and so does a fraction after them, while an AP
// marker stays on its side. A quoted s is literal text, not a field. When nothing is left, or
// nothing was given, HH:mm is used.
void TestWeekSlotPicker::timeFormatsLoseTheirSeconds_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("C") << QStringLiteral("HH:mm:ss") << QStringLiteral("HH:mm");
    QTest::newRow("12-hour") << QStringLiteral("h:mm:ss AP") << QStringLiteral("h:mm AP");
    QTest::newRow("marker first") << QStringLiteral("AP h:mm:ss") << QStringLiteral("AP h:mm");
    QTest::newRow("dots") << QStringLiteral("H.mm.ss") << QStringLiteral("H.mm");
    QTest::newRow("fraction") << QStringLiteral("HH:mm:ss.zzz") << QStringLiteral("HH:mm");
    QTest::newRow("one s") << QStringLiteral("H:mm:s") << QStringLiteral("H:mm");
    QTest::newRow("quoted s kept") << QStringLiteral("HH 'h' mm 's'") << QStringLiteral("HH 'h' mm 's'");
    QTest::newRow("no seconds") << QStringLiteral("HH:mm") << QStringLiteral("HH:mm");
    QTest::newRow("empty") << QString() << QStringLiteral("HH:mm");
    QTest::newRow("seconds alone") << QStringLiteral("ss") << QStringLiteral("HH:mm");
}

void TestWeekSlotPicker::timeFormatsLoseTheirSeconds()
{
    QFETCH(QString, format);
    QFETCH(QString, shown);
    QCOMPARE(timeWithoutSeconds(format), shown);
}

// The GUILESS main runs on QCoreApplication, so the model is tested without a display. The moc
// line after it is needed because the Q_OBJECT class stands in a .cpp file.
QTEST_GUILESS_MAIN(TestWeekSlotPicker)
#include "tst_week_slot_picker.moc"
