// Every window and sheet the program opens carries the comment layer under its own name, on screen
// with its tab: the panel, the four windows through the window host's decorator, and the panel's
// sheets as the sheet presenter shows them (all but the add-identity sheet).

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "backend/process_sign_in_sheet.h"
#include "backend/support/web_session_fixture.h"
#include "calendar/calendar_selection_store.h"
#include "devserver/dev_server.h"
#include "eventtypes/config_window.h"
#include "eventtypes/proposal_window.h"
#include "feedback/feedback_controller.h"
#include "feedback/feedback_overlay.h"
#include "platform/keychain.h"
#include "polls/poll_window.h"
#include "shell/action_tiles_view.h"
#include "shell/app_delegate.h"
#include "shell/floating_panel.h"
#include "shell/menu_content_view.h"
#include "shell/menu_view_state.h"
#include "shell/sheet_presenter.h"
#include "support/app_fixture.h"
#include "welcome/welcome_store.h"
#include "welcome/welcome_window.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

namespace {

MenuContentView *menuOf(AppDelegate &delegate)
{
    return delegate.panel() ? qobject_cast<MenuContentView *>(delegate.panel()->content()) : nullptr;
}

QString overlayName(QWidget *window)
{
    FeedbackOverlay *overlay = window ? FeedbackOverlay::of(window) : nullptr;
    return overlay ? overlay->windowName() : QStringLiteral("<none>");
}

} // namespace

class TestFeedbackLayers : public QObject {
    Q_OBJECT

    DevServer m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(WebTest::startSite(m_server));
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.feedbacklayers"));
    }

    void cleanup() { ProcessRefresher::shared().stop(); }

    void everyWindowAndSheetHasItsLayer_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Menubar", "EventTypes", "Propose", "Polls", "Welcome", "CalendarPicker", "ClaudeLogin",
                                 "Settings", "SignIn"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyWindowAndSheetHasItsLayer()
    {
        QFETCH(QString, name);
        AppFixture f;
        f.preferences->setString(CalendarStore::accessKey, QStringLiteral("granted"));
        f.preferences->setBool(WelcomeStore::enabledKey, false);
        if (name != QLatin1String("SignIn"))
            f.auth.setJWT(m_server.issueToken(QStringLiteral("ann@example.com")));
        AppDelegate delegate(f.options(m_server));
        delegate.showPanel();
        MenuContentView *menu = menuOf(delegate);
        QVERIFY(menu);
        QVERIFY(QTest::qWaitForWindowExposed(delegate.panel()));

        QPointer<QWidget> window;
        if (name == QLatin1String("Menubar")) {
            window = delegate.panel();
        } else if (name == QLatin1String("EventTypes")) {
            emit menu->actionGrid()->eventTypesRequested();
            window = ConfigWindow::shared().window();
        } else if (name == QLatin1String("Propose")) {
            emit menu->actionGrid()->proposeTimesRequested();
            window = ProposalWindow::shared().window();
        } else if (name == QLatin1String("Polls")) {
            emit menu->actionGrid()->runPollRequested();
            window = PollWindow::shared().window();
        } else if (name == QLatin1String("Welcome")) {
            delegate.showWelcome();
            window = WelcomeWindow::shared().window();
        } else {
            if (name == QLatin1String("CalendarPicker"))
                menu->state().setShowingCalendars(true);
            else if (name == QLatin1String("ClaudeLogin"))
                menu->state().setShowingClaudeLogin(true);
            else if (name == QLatin1String("Settings"))
                menu->state().setShowingSettings(true);
            else
                f.auth.setShowingSignIn(true);
            QTRY_VERIFY(menu->sheets().current());
            window = menu->sheets().current();
        }
        QVERIFY(window);
        if (auto *signIn = qobject_cast<ProcessSignInSheet *>(window.data())) {
            // The web helper shows this sheet and lays the layer on it: comment mode goes across
            // both ways.
            FeedbackController &comments = FeedbackController::shared();
            comments.setActive(true);
            QCOMPARE(signIn->commentMode(), (SignInExchange::CommentMode{true, comments.counter()}));
            const int pinnedThere = comments.counter() + 1;
            emit signIn->commentModeReported({false, pinnedThere});
            QVERIFY(!comments.isActive());
            QCOMPARE(comments.counter(), pinnedThere);
            QCOMPARE(signIn->commentMode(), (SignInExchange::CommentMode{false, pinnedThere}));
            signIn->reject();
            return;
        }
        QCOMPARE(overlayName(window), name);

        // The layer and its tab are on screen, the tab on top at the right edge, where it switches
        // comment mode off again (a sheet would otherwise swallow every click until Esc).
        FeedbackOverlay *overlay = FeedbackOverlay::of(window);
        QTRY_VERIFY(window->isVisible());
        QVERIFY(overlay->isVisible());
        QAbstractButton *tab = overlay->tab();
        QVERIFY(tab->isVisible());
        QCOMPARE(QRectF(tab->geometry()).center().x(), window->width() - 18.0);
        QCOMPARE(window->childAt(tab->geometry().center()), tab);
        FeedbackController &comments = FeedbackController::shared();
        comments.setActive(true);
        QVERIFY(overlay->clickCatcher()->isVisible());
        QTest::mouseClick(tab, Qt::LeftButton);
        QVERIFY(!comments.isActive());
        QVERIFY(!overlay->clickCatcher()->isVisible());

        // Windows live for the run; close them so that no later row paints this delegate's stores.
        if (QDialog *sheet = qobject_cast<QDialog *>(window.data()))
            sheet->reject();
        else if (window != delegate.panel())
            window->close();
    }
};

QUORUMDESK_WEB_TEST_MAIN(TestFeedbackLayers)

#include "tst_feedback_layers.moc"
