// The panel's "Event types" tile opens the event type settings window: one window however often
// it is tapped, working on the panel's own booking links store.

#include "eventtypes/config_window.h"
#include "eventtypes/event_config_view.h"
#include "shell/action_tiles_view.h"
#include "shell/app_delegate.h"
#include "shell/floating_panel.h"
#include "shell/menu_content_view.h"
#include "shell/menu_style.h"
#include "support/app_fixture.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

class TestEventTypesTile : public QObject {
    Q_OBJECT

private slots:
    void tappedTwiceOpensOneWindow()
    {
        // The delegate is built from options that take the fixture and the server, so both are
        // declared first and destroyed after it.
        DevServer server;
        QVERIFY(server.listen(0));
        AppFixture fixture;
        AppDelegate delegate(fixture.options(server));
        delegate.togglePanel();
        auto *content = qobject_cast<MenuContentView *>(delegate.panel()->content());
        QVERIFY(content);
        ActionTilesView *tiles = content->actionGrid();
        QVERIFY(!tiles->eventTypesTile()->isHidden());

        // No event loop runs between the click and the checks, so the window has to be open by the
        // time click() returns.
        tiles->eventTypesTile()->click();
        QWidget *window = ConfigWindow::shared().window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Event Type Settings"));
        QVERIFY(delegate.panel()->isVisible());

        // Closing has to hide the window, not delete it: the same pointer is compared and used
        // again after the second tap.
        window->close();
        tiles->eventTypesTile()->click();
        QCOMPARE(ConfigWindow::shared().window(), window);
        QVERIFY(window->isVisible());
        // topLevelWidgets() also returns hidden windows, so a second settings window left hidden
        // would make the count 2.
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                               [](QWidget *w) { return w->windowTitle() == QStringLiteral("Event Type Settings"); }),
                 1);
        // Addresses are compared: a separate store with equal contents would fail.
        QCOMPARE(&ConfigWindow::shared().view()->bookingLinks(), &delegate.bookingLinks());
    }
};

QTEST_MAIN(TestEventTypesTile)
#include "tst_event_types_tile.moc"
