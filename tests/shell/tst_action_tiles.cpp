// The panel's action tiles: the two-by-two grid, what each tile does, and that a window tile
// tapped twice opens one window that sees the panel's own stores.

#include "calendar/calendar_selection_store.h"
#include "eventtypes/proposal_view.h"
#include "eventtypes/proposal_window.h"
#include "polls/poll_view.h"
#include "polls/poll_window.h"
#include "shell/action_tiles_view.h"
#include "shell/app_delegate.h"
#include "shell/floating_panel.h"
#include "shell/menu_content_view.h"
#include "shell/menu_style.h"
#include "shell/menu_view_state.h"
#include "support/app_fixture.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

class TestActionTiles : public QObject {
    Q_OBJECT

private slots:
    void gridOfFourTiles();
    void tilesAskForTheirSurfaces();
    void proposeTimesTwiceOpensOneWindow();
    void runPollTwiceOpensOneWindow();
};

void TestActionTiles::gridOfFourTiles()
{
    MenuViewState state;
    ActionTilesView tiles(state);
    auto *grid = qobject_cast<QGridLayout *>(tiles.layout());
    QVERIFY(grid);
    QCOMPARE(grid->horizontalSpacing(), 8);
    QCOMPARE(grid->verticalSpacing(), 8);
    const QList<std::pair<CardButton *, QString>> expected{{tiles.calendarsTile(), QStringLiteral("Calendars")},
                                                           {tiles.eventTypesTile(), QStringLiteral("Event types")},
                                                           {tiles.proposeTimesTile(), QStringLiteral("Propose times")},
                                                           {tiles.runPollTile(), QStringLiteral("Run a poll")}};
    for (int n = 0; n < expected.size(); ++n) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(expected[n].first), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, n / 2);
        QCOMPARE(column, n % 2);
        QCOMPARE(expected[n].first->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly) != nullptr, true);
        QCOMPARE(expected[n].first->accessibleName(), expected[n].second);
    }

    // The window tiles whose windows are not in the program yet stay hidden until made available.
    tiles.resize(292, 200);
    tiles.show();
    QVERIFY(tiles.calendarsTile()->isVisible());
    QVERIFY(tiles.proposeTimesTile()->isVisible());
    QVERIFY(!tiles.runPollTile()->isVisible());
    QVERIFY(!tiles.eventTypesTile()->isVisible());
    tiles.setRunPollAvailable(true);
    tiles.setEventTypesAvailable(true);
    QVERIFY(tiles.runPollTile()->isVisible());
    QVERIFY(tiles.eventTypesTile()->isVisible());
    // Each tile fills the width of its cell.
    QCOMPARE(tiles.calendarsTile()->width(), tiles.eventTypesTile()->width());
    QVERIFY(tiles.calendarsTile()->width() >= (292 - 8) / 2 - 1);
}

void TestActionTiles::tilesAskForTheirSurfaces()
{
    MenuViewState state;
    ActionTilesView tiles(state);
    tiles.setRunPollAvailable(true);
    tiles.setEventTypesAvailable(true);
    QSignalSpy eventTypes(&tiles, &ActionTilesView::eventTypesRequested);
    QSignalSpy propose(&tiles, &ActionTilesView::proposeTimesRequested);
    QSignalSpy poll(&tiles, &ActionTilesView::runPollRequested);

    tiles.calendarsTile()->click();
    QVERIFY(state.showingCalendars());
    tiles.eventTypesTile()->click();
    tiles.proposeTimesTile()->click();
    tiles.runPollTile()->click();
    QCOMPARE(eventTypes.count(), 1);
    QCOMPARE(propose.count(), 1);
    QCOMPARE(poll.count(), 1);
}

void TestActionTiles::proposeTimesTwiceOpensOneWindow()
{
    DevServer server;
    QVERIFY(server.listen(0));
    AppFixture fixture;
    ProposalWindow::shared().setServerOptions(fixture.options(server).server);
    AppDelegate delegate(fixture.options(server));
    delegate.togglePanel();
    auto *content = qobject_cast<MenuContentView *>(delegate.panel()->content());
    QVERIFY(content);
    ActionTilesView *tiles = content->actionGrid();
    // The event-type and poll windows exist: their tiles show.
    QVERIFY(!tiles->eventTypesTile()->isHidden());
    QVERIFY(!tiles->runPollTile()->isHidden());

    tiles->proposeTimesTile()->click();
    QWidget *window = ProposalWindow::shared().window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The panel stays; a second tap fronts the same window.
    QVERIFY(delegate.panel()->isVisible());
    tiles->proposeTimesTile()->click();
    QCOMPARE(ProposalWindow::shared().window(), window);
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                           [](QWidget *w) { return w->windowTitle() == QStringLiteral("Propose Times"); }),
             1);
    // The window works on the delegate's own stores.
    QCOMPARE(&ProposalWindow::shared().view()->bookingLinks(), &delegate.bookingLinks());
}

void TestActionTiles::runPollTwiceOpensOneWindow()
{
    DevServer server;
    QVERIFY(server.listen(0));
    AppFixture fixture;
    PollWindow::shared().setServerOptions(fixture.options(server).server.value_or(ServerClient::Options()));
    AppDelegate delegate(fixture.options(server));
    delegate.togglePanel();
    auto *content = qobject_cast<MenuContentView *>(delegate.panel()->content());
    QVERIFY(content);
    ActionTilesView *tiles = content->actionGrid();
    tiles->runPollTile()->click();
    QWidget *window = PollWindow::shared().window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(delegate.panel()->isVisible());
    tiles->runPollTile()->click();
    QCOMPARE(PollWindow::shared().window(), window);
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                           [](QWidget *w) { return w->windowTitle() == QStringLiteral("Meeting Polls"); }),
             1);
    // The window works on the delegate's own stores.
    const PollContext &context = PollWindow::shared().view()->context();
    QCOMPARE(context.bookingLinks, &delegate.bookingLinks());
    QCOMPARE(context.calendarAccess, &delegate.calendarAccess());
    QCOMPARE(context.calendarSelection, &delegate.calendarSelection());
}

QTEST_MAIN(TestActionTiles)
#include "tst_action_tiles.moc"
