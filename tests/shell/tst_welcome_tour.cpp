// The tour as the program runs it: opened by the launch task once and not after it was finished
// or switched off, fronted and restarted from the delegate, its calls to action wired to what the
// program has (the setup buttons opening the panel with their sheet), and its switch and the
// panel's mirror-busy card showing one setting.

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "backend/support/web_session_fixture.h"
#include "core/signal_hub.h"
#include "devserver/dev_server.h"
#include "eventtypes/config_window.h"
#include "platform/keychain.h"
#include "polls/poll_window.h"
#include "shell/app_delegate.h"
#include "shell/menu_content_view.h"
#include "shell/menu_view_state.h"
#include "shell/mirror_busy_card.h"
#include "support/app_fixture.h"
#include "support/menu_fixture.h"
#include "welcome/chapter_content_view.h"
#include "welcome/double_book_inline_toggle.h"
#include "welcome/welcome_store.h"
#include "welcome/welcome_view.h"
#include "welcome/welcome_window.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace {

// Counts top-level widgets by object name, hidden ones included, so a tour window that was closed
// but not destroyed still counts. A second window built by mistake would give 2.
int tourWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += widget->objectName() == QLatin1String("Welcome") ? 1 : 0;
    return count;
}

} // namespace

// The dev server is started once for the whole class, while fixtures and delegates are built anew
// in the tests that need them. The tour, config and poll windows are reached through process-wide
// shared() holders, so what one test leaves in them can be seen by the next.
class TestWelcomeTour : public QObject {
    Q_OBJECT

    DevServer m_server;

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip every test function, so none of them runs without the
        // site.
        QVERIFY(WebTest::startSite(m_server));
        // Set before any fixture or delegate is built, so the service name is in place ahead of
        // the first use in these tests.
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.welcometour"));
    }

    // Qt Test calls this after every test function and data row, failed ones too. The refresher is
    // shared by the process and would otherwise outlive the row's delegate.
    void cleanup() { ProcessRefresher::shared().stop(); }

    void launchOpensTheTour_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("opens");
        QTest::newRow("first launch") << true << false << true;
        QTest::newRow("completed") << true << true << false;
        QTest::newRow("switched off") << false << false << false;
        QTest::newRow("off and completed") << false << true << false;
    }

    void launchOpensTheTour()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, completed);
        QFETCH(bool, opens);
        AppFixture f;
        // Only departures from the starting state are written, and before the delegate is built.
        // The "first launch" row writes neither key, so it also checks how unset preferences are
        // read.
        if (!enabled)
            f.preferences->setBool(WelcomeStore::enabledKey, false);
        if (completed)
            f.preferences->setBool(WelcomeStore::completedKey, true);
        AppDelegate delegate(f.options(m_server));
        // Runs the event loop until the launch task has finished, so the checks below see its
        // final result.
        QCoro::waitFor(delegate.runLaunchTask());
        // May be null when launch opened nothing. The visibility check alone would accept a hidden
        // window for opens == false; the count of 0 after it rules that out.
        QWidget *window = WelcomeWindow::shared().window();
        QCOMPARE(window && window->isVisible(), opens);
        QCOMPARE(tourWindows(), opens ? 1 : 0);

        // The Help menu's way still opens it, and only ever one window.
        delegate.showWelcome();
        QVERIFY(WelcomeWindow::shared().window()->isVisible());
        // When launch had opened a window, showWelcome must front that same object; when it had
        // not, there is no earlier pointer to compare.
        QVERIFY(!window || WelcomeWindow::shared().window() == window);
        QCOMPARE(tourWindows(), 1);
        QCOMPARE(delegate.welcomeStore().completed(), completed); // showing changes no state
    }

    void launchAfterFinishingDoesNotOpen()
    {
        AppFixture f;
        {
            // The inner scope destroys this delegate before the next one is built, as a quit and
            // restart would. The fixture outlives both, so the second delegate reads the
            // preferences the first one left.
            AppDelegate delegate(f.options(m_server));
            QCoro::waitFor(delegate.runLaunchTask());
            WelcomeView *view = WelcomeWindow::shared().view();
            QVERIFY(view && view->isVisible());
            // The chapter's value serves as the row index, so the sidebar rows must keep the order
            // of the enum. Jumping to Ready makes the next forward click the one that ends the
            // tour.
            view->sidebarRows().at(WelcomeChapter::Ready)->click();
            view->forwardButton()->click(); // "Finish tour"
            QVERIFY(!WelcomeWindow::shared().window()->isVisible());
        }
        QVERIFY(!WelcomeWindow::shared().window()); // gone with the delegate's tour state

        AppDelegate next(f.options(m_server));
        QCoro::waitFor(next.runLaunchTask());
        QVERIFY(!WelcomeWindow::shared().window());
        // The chapter survives the restart: finishing leaves it at Ready and does not rewind it.
        QCOMPARE(next.welcomeStore().current(), WelcomeChapter(WelcomeChapter::Ready));

        // Restarting begins again at the first chapter, not completed, in the one window.
        next.restartWelcome();
        QVERIFY(WelcomeWindow::shared().window()->isVisible());
        QVERIFY(!next.welcomeStore().completed());
        QCOMPARE(WelcomeWindow::shared().view()->page()->chapter(), WelcomeChapter(WelcomeChapter::Welcome));
        QWidget *window = WelcomeWindow::shared().window();
        // Moves off the first chapter with the window open, so the second restart has something to
        // reset. Without this the check for Welcome would pass even if restarting did nothing.
        next.welcomeStore().setCurrent(WelcomeChapter::GroupPolls);
        next.restartWelcome();
        QCOMPARE(WelcomeWindow::shared().window(), window);
        QCOMPARE(next.welcomeStore().current(), WelcomeChapter(WelcomeChapter::Welcome));
        QCOMPARE(tourWindows(), 1);
    }

    void callsToActionFollowWhatTheProgramHas()
    {
        AppFixture f;
        f.preferences->setBool(WelcomeStore::enabledKey, false);
        AppDelegate delegate(f.options(m_server));
        delegate.welcomeStore().setCurrent(WelcomeChapter::PickCalendars);
        delegate.showWelcome();
        WelcomeView *view = WelcomeWindow::shared().view();
        // Built from the delegate's own objects to give the expected values: a button must show
        // exactly when its sheet entry converts to true, so the test does not fix which sheets
        // exist.
        const MenuContentView::Sheets sheets = MenuContentView::standardSheets(
            delegate.calendarSelection(), delegate.coordinator(), delegate.bookingLinks(), delegate.claudeLogin(),
            delegate.auth(), *f.preferences);

        // isVisibleTo ignores whether the window itself is on screen. The page is fetched again
        // after each chapter change, so no check relies on one page object staying in use.
        QCOMPARE(view->page()->ctaButton()->isVisibleTo(view), bool(sheets.calendars));
        delegate.welcomeStore().setCurrent(WelcomeChapter::ConnectPrimary);
        QCOMPARE(view->page()->ctaButton()->isVisibleTo(view), bool(sheets.addIdentity));
        delegate.welcomeStore().setCurrent(WelcomeChapter::ShareTest);
        QVERIFY(view->page()->ctaButton()->isVisibleTo(view)); // the booking links are there

        delegate.welcomeStore().setCurrent(WelcomeChapter::EventTypes);
        QVERIFY(view->page()->ctaButton()->isVisibleTo(view));
        view->page()->ctaButton()->click();
        QVERIFY(ConfigWindow::shared().window() && ConfigWindow::shared().window()->isVisible());
        QVERIFY(view->isVisible()); // the other window opens beside the tour
        ConfigWindow::shared().window()->close(); // it keeps this delegate's store: no painting later

        delegate.welcomeStore().setCurrent(WelcomeChapter::GroupPolls);
        QVERIFY(view->page()->ctaButton()->isVisibleTo(view));
        view->page()->ctaButton()->click();
        QVERIFY(PollWindow::shared().window() && PollWindow::shared().window()->isVisible());
        PollWindow::shared().window()->close();
    }

    void tourSwitchAndPanelCardShowOneSetting()
    {
        MenuFixture f;
        MenuContentView &panel = f.makeView();
        // The switch and the panel share nothing here but the fixture's preferences, so a click on
        // one has to reach the other through them.
        DoubleBookInlineToggle tourSwitch(*f.preferences);
        QVERIFY(!tourSwitch.toggle()->isChecked());
        QVERIFY(!panel.mirrorCard()->toggle()->isChecked());

        // No event loop runs between the click and the checks, so the card has to follow at once.
        tourSwitch.toggle()->click();
        QCOMPARE(f.preferences->boolValue(SyncCoordinator::blockersEnabledKey), true);
        QVERIFY(panel.mirrorCard()->toggle()->isChecked());
        QVERIFY(panel.mirrorCard()->mirrorBusy());

        panel.mirrorCard()->toggle()->click();
        // The fallback is true, so false can only come from a stored value and not from a missing
        // key.
        QCOMPARE(f.preferences->boolValue(SyncCoordinator::blockersEnabledKey, true), false);
        QVERIFY(!tourSwitch.toggle()->isChecked());
    }

    // The tour's setup buttons open the panel with their sheet over it, whether the panel was never
    // built (a tray icon keeps it so at first launch) or was opened once and closed.
    void setupButtonsOpenThePanelWithTheirSheet_data()
    {
        QTest::addColumn<WelcomeChapter>("chapter"); // its call to action; Welcome: the Claude request
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("panelBuilt");
        // Plain literals and enum cases keep the table short. They are converted when streamed
        // below, since Qt Test requires each value to have exactly its column's type.
        const struct {
            const char *name;
            WelcomeChapter::Case chapter;
            const char *sheet;
        } rows[] = {
            {"Connect Google account", WelcomeChapter::ConnectPrimary, "AddIdentitySheet"},
            {"Add another account", WelcomeChapter::ConnectSecondary, "AddIdentitySheet"},
            {"Open Calendars picker", WelcomeChapter::PickCalendars, "CalendarPickerView"},
            {"Open Calendars picker (one calendar)", WelcomeChapter::OneCalendar, "CalendarPickerView"},
            {"Claude login", WelcomeChapter::Welcome, "ClaudeLoginSheet"},
        };
        for (const auto &row : rows) {
            // Each entry gives two rows, ten in all, such as "Claude login, first launch" and
            // "Claude login, panel closed".
            for (const bool built : {false, true}) {
                QTest::addRow("%s, %s", row.name, built ? "panel closed" : "first launch")
                    << WelcomeChapter(row.chapter) << QString::fromLatin1(row.sheet) << built;
            }
        }
    }

    void setupButtonsOpenThePanelWithTheirSheet()
    {
        QFETCH(WelcomeChapter, chapter);
        QFETCH(QString, sheet);
        QFETCH(bool, panelBuilt);
        AppFixture f;
        f.preferences->setBool(WelcomeStore::enabledKey, false);
        // The token is stored before the delegate is built, so the delegate starts with a session
        // from the test server.
        f.auth.setJWT(m_server.issueToken(QStringLiteral("ann@example.com")));
        AppDelegate delegate(f.options(m_server));
        if (panelBuilt) {
            delegate.showPanel();
            // Waits until the panel is really on screen, so that the close below acts on a shown
            // window.
            QVERIFY(QTest::qWaitForWindowExposed(delegate.panel()));
            delegate.panel()->close();
            QVERIFY(!delegate.panel()->isVisible());
        }
        // Confirms the starting point: closing keeps the panel object, and without showPanel none
        // exists yet.
        QCOMPARE(bool(delegate.panel()), panelBuilt);

        delegate.welcomeStore().setCurrent(chapter);
        delegate.showWelcome();
        WelcomeView *view = WelcomeWindow::shared().view();
        if (chapter == WelcomeChapter::Welcome) {
            // No page carries this request; the tour sends it all the same.
            view->handleCTA(ChapterContent::CTA::Action(ChapterContent::CTA::Action::Kind::OpenClaudeLogin));
        } else {
            QPushButton *cta = view->page()->ctaButton();
            QVERIFY(cta && cta->isVisibleTo(view));
            cta->click();
        }

        QVERIFY(delegate.panel());
        QVERIFY(delegate.panel()->isVisible());
        auto *menu = qobject_cast<MenuContentView *>(delegate.panel()->content());
        // The sheet may come up only after the event loop has run, so this polls instead of
        // checking once.
        QTRY_VERIFY(menu->sheets().current());
        // QPointer turns null when the dialog is deleted, which the wait after reject() depends
        // on.
        QPointer<QDialog> shown = menu->sheets().current();
        // Compares the exact class, so a sheet of another type fails even if it is a dialog too.
        QCOMPARE(QString::fromLatin1(shown->metaObject()->className()), sheet);
        QTRY_VERIFY(shown->isVisible());
        QCOMPARE(shown->parentWidget(), delegate.panel());
        QVERIFY(view->isVisible()); // the tour stays open beside the panel

        shown->reject();
        // Waits for the dialog to be destroyed, not just hidden, while the panel and the delegate
        // still exist.
        QTRY_VERIFY(!shown);
        WelcomeWindow::shared().close();
    }
};

QUORUMDESK_WEB_TEST_MAIN(TestWelcomeTour)
#include "tst_welcome_tour.moc"
