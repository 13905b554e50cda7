// The drawn week grid: header texts, day headers, hour labels, legend and summary, each cell's
// text and tooltip, and clicks and loads through the widget.

#include "eventtypes/week_grid_view.h"
#include "support/grid_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using CellKind = WeekSlotPicker::CellKind;

class TestWeekGridView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useBerlinLocalTime();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void hourLabels();
    void weekAndDayLabels_data();
    void weekAndDayLabels();
    void legendAndSummary();
    void busyEventTextsAndTooltips();
    void markerTextsAndTooltips();
    void clicksAndLoadsThroughTheWidget();
};

namespace {

QString plain(QString text)
{
    return text.replace(QChar(0x202F), QLatin1Char(' '));
}

} // namespace

void TestWeekGridView::hourLabels()
{
    QStringList labels;
    for (int row = 0; row <= 12; ++row)
        labels << WeekGridView::hourLabel(row);
    QCOMPARE(labels, (QStringList{"7am", "8am", "9am", "10am", "11am", "12pm", "1pm", "2pm", "3pm", "4pm", "5pm",
                                  "6pm", "7pm"}));
}

void TestWeekGridView::weekAndDayLabels_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("week");
    QTest::addColumn<QString>("monday");
    QTest::addColumn<QString>("sunday");
    QTest::newRow("one month") << local(2026, 1, 7, 12) << QStringLiteral("Jan 5 \u2013 Jan 11") << "Mon 1/5" << "Sun 1/11";
    QTest::newRow("into a new year") << local(2026, 12, 31, 12) << QStringLiteral("Dec 28 \u2013 Jan 3") << "Mon 12/28"
                                     << "Sun 1/3";
    QTest::newRow("clocks go forward on Sunday") << local(2026, 3, 25, 12) << QStringLiteral("Mar 23 \u2013 Mar 29")
                                                 << "Mon 3/23" << "Sun 3/29";
}

void TestWeekGridView::weekAndDayLabels()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, week);
    QFETCH(QString, monday);
    QFETCH(QString, sunday);
    GridFixture f(now);
    WeekGridView view(f.make());
    QCOMPARE(view.weekLabel(), week);
    QCOMPARE(view.weekLabelWidget()->text(), week);
    QCOMPARE(view.dayHeader(0), monday);
    QCOMPARE(view.dayHeader(6), sunday);
}

void TestWeekGridView::legendAndSummary()
{
    GridFixture f;
    // One counted calendar, no events: "1 cal".
    f.calendars.preferences().setStringList(CalendarSelectionStore::defaultsKey, {"home/other", "work/office"});
    WeekSlotPicker &picker = f.make();
    WeekGridView view(picker);
    QCOMPARE(view.legendLabels(), (QStringList{"Open", "Past", "Busy", "Selected"}));
    QCOMPARE(view.busySummary(), QStringLiteral("\u00B7 0 busy from 1 cal"));
    QCOMPARE(view.summaryLabel()->text(), view.busySummary());
    QVERIFY(view.findChild<QWidget *>(QStringLiteral("On poll"))->isHidden());

    // Three calendars and five events, one of them outside the shown hours.
    f.calendars.preferences().setStringList(CalendarSelectionStore::defaultsKey, {});
    f.selection = std::make_unique<CalendarSelectionStore>(f.access->store(), f.calendars.preferences());
    for (int n = 0; n < 5; ++n)
        f.addEvent(n % 2 ? QStringLiteral("home/other") : QStringLiteral("work/office"), "e" + QByteArray::number(n),
                   local(2026, 3, 10 + n, n == 4 ? 5 : 9), local(2026, 3, 10 + n, n == 4 ? 6 : 10), "Event");
    WeekSlotPicker &again = f.make(1800, true, {{local(2026, 3, 12, 9), QStringLiteral("2 yes")}});
    WeekGridView second(again);
    QCOMPARE(second.busySummary(), QStringLiteral("\u00B7 5 busy from 3 cals"));
    // With a marker, "On poll" joins between "Busy" and "Selected".
    QCOMPARE(second.legendLabels(), (QStringList{"Open", "Past", "Busy", "On poll", "Selected"}));
    QVERIFY(!second.findChild<QWidget *>(QStringLiteral("On poll"))->isHidden());
    again.setExistingMarkers({});
    QVERIFY(second.findChild<QWidget *>(QStringLiteral("On poll"))->isHidden());

    // The swatches are the cells' own colours.
    QCOMPARE(WeekGridView::kindColor(CellKind::Selected).alphaF(), 0.85f);
    QCOMPARE(WeekGridView::kindColor(CellKind::Busy).alphaF(), 0.55f);
}

void TestWeekGridView::busyEventTextsAndTooltips()
{
    GridFixture f;
    const QString main = QStringLiteral("home/main");
    f.addEvent(main, "standup", local(2026, 3, 10, 9), local(2026, 3, 10, 10), "Standup");
    f.addEvent(main, "late", local(2026, 3, 10, 10, 5), local(2026, 3, 10, 10, 50), "Late start");
    f.addEvent(main, "early", local(2026, 3, 11, 6, 30), local(2026, 3, 11, 7, 30), "Early");
    f.addEvent(main, "untitled", local(2026, 3, 12, 14), local(2026, 3, 12, 14, 30), QByteArray());
    // Two events in one cell: the first in the store's order names it.
    f.addEvent(main, "first", local(2026, 3, 13, 9), local(2026, 3, 13, 11), "First");
    f.addEvent(main, "second", local(2026, 3, 13, 9, 30), local(2026, 3, 13, 10), "Second");
    WeekSlotPicker &picker = f.make();
    WeekGridView view(picker);

    const QString standup = QStringLiteral("Standup \u2014 9:00 AM to 10:00 AM \u00B7 Main");
    for (int minute : {0, 15, 30, 45}) {
        const QDateTime cell = local(2026, 3, 10, 9, minute);
        QCOMPARE(picker.cellKind(cell), CellKind::Busy);
        QCOMPARE(plain(view.cellTooltip(cell)), standup);
        QCOMPARE(view.cellText(cell), minute == 0 ? QStringLiteral("Standup") : QString());
    }
    QCOMPARE(view.cellText(local(2026, 3, 10, 10)), QStringLiteral("Late start"));
    QCOMPARE(plain(view.cellTooltip(local(2026, 3, 10, 10))),
             QStringLiteral("Late start \u2014 10:05 AM to 10:50 AM \u00B7 Main"));
    QCOMPARE(picker.cellKind(local(2026, 3, 11, 7)), CellKind::Busy);
    QCOMPARE(picker.cellKind(local(2026, 3, 11, 7, 15)), CellKind::Busy);
    QCOMPARE(picker.cellKind(local(2026, 3, 11, 7, 30)), CellKind::Open);
    QCOMPARE(view.cellText(local(2026, 3, 11, 7)), QString());
    QCOMPARE(view.cellText(local(2026, 3, 12, 14)), QStringLiteral("(busy)"));
    QVERIFY(view.cellTooltip(local(2026, 3, 12, 14, 15)).startsWith(QStringLiteral("(busy) \u2014 2:00")));
    QVERIFY(view.cellTooltip(local(2026, 3, 13, 9, 30)).startsWith(QStringLiteral("First \u2014")));
    QCOMPARE(view.cellText(local(2026, 3, 13, 9, 30)), QString());
    // An open cell has no tooltip; a past cell where an event starts still shows its title.
    QCOMPARE(view.cellTooltip(local(2026, 3, 10, 12)), QString());
    f.now = local(2026, 3, 10, 12);
    QCOMPARE(picker.cellKind(local(2026, 3, 10, 9)), CellKind::Past);
    QCOMPARE(view.cellText(local(2026, 3, 10, 9)), QStringLiteral("Standup"));
}

void TestWeekGridView::markerTextsAndTooltips()
{
    GridFixture f;
    f.addEvent(QStringLiteral("home/main"), "busy", local(2026, 3, 10, 9), local(2026, 3, 10, 10), "Meeting");
    // An event that starts inside a marker's slot, in a cell where the marker does not start.
    f.addEvent(QStringLiteral("home/main"), "review", local(2026, 3, 11, 9, 30), local(2026, 3, 11, 10), "Review");
    WeekSlotPicker &picker = f.make(2700, true, {{local(2026, 3, 10, 9, 15), QStringLiteral("3 yes")},
                                                 {local(2026, 3, 11, 9), QStringLiteral("2 yes")}});
    WeekGridView view(picker);
    QCOMPARE(view.cellText(local(2026, 3, 11, 9)), QStringLiteral("2 yes"));
    QCOMPARE(view.cellText(local(2026, 3, 11, 9, 15)), QString());
    QCOMPARE(view.cellText(local(2026, 3, 11, 9, 30)), QStringLiteral("Review"));
    // The marker covers 09:15 … 09:45; its label only in its first cell, its tooltip on every cell.
    QCOMPARE(view.cellText(local(2026, 3, 10, 9)), QStringLiteral("Meeting"));
    QCOMPARE(view.cellText(local(2026, 3, 10, 9, 15)), QStringLiteral("3 yes"));
    QCOMPARE(view.cellText(local(2026, 3, 10, 9, 30)), QString());
    for (int minute : {15, 30, 45}) {
        QCOMPARE(view.cellTooltip(local(2026, 3, 10, 9, minute)), QStringLiteral("Already on the poll \u00B7 3 yes"));
        QCOMPARE(picker.cellKind(local(2026, 3, 10, 9, minute)), CellKind::OnPoll);
    }
    QVERIFY(view.cellTooltip(local(2026, 3, 10, 9)).startsWith(QStringLiteral("Meeting")));
}

void TestWeekGridView::clicksAndLoadsThroughTheWidget()
{
    GridFixture f;
    WeekSlotPicker &picker = f.make();
    WeekGridView view(picker);
    view.resize(700, 500);

    // Showing the grid reads the calendars again (the event came after the first load).
    f.addEvent(QStringLiteral("home/main"), "x", local(2026, 3, 11, 9), local(2026, 3, 11, 10), "Later");
    QVERIFY(picker.busyEvents().isEmpty());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(picker.busyEvents().size(), 1);

    // A click on Tuesday 09:00 (day 1, cell 8) adds that slot; a second click removes it.
    const QPoint tuesdayNine = view.cellRect(1, 8).center().toPoint();
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, tuesdayNine);
    QCOMPARE(f.chosen.ascending(), QList<QDateTime>{local(2026, 3, 10, 9)});
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, tuesdayNine);
    QVERIFY(f.chosen.isEmpty());
    // A click on the busy Wednesday cell or in the gutter changes nothing.
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, view.cellRect(2, 8).center().toPoint());
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, QPoint(10, 100));
    QVERIFY(f.chosen.isEmpty());

    // The header buttons move the week.
    view.nextButton()->click();
    QCOMPARE(view.weekLabelWidget()->text(), QStringLiteral("Mar 16 \u2013 Mar 22"));
    view.previousButton()->click();
    view.previousButton()->click();
    QCOMPARE(picker.weekStart(), local(2026, 3, 2));
    view.thisWeekButton()->click();
    QCOMPARE(picker.weekStart(), local(2026, 3, 9));

    // The whole grid fits 624 px of cells in its scroll area.
    QCOMPARE(view.canvas()->height(), 52 * 12);
    QCOMPARE(view.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

QTEST_MAIN(TestWeekGridView)
#include "tst_week_grid_view.moc"
