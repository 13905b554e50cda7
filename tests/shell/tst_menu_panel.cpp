// The panel as the application builds it: the real calendar picker and sign-in sheets presented
// from their flags, a flag raised while the panel is hidden presented at the next opening, and the
// tour's request opening the panel with its sheet, built or not.

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "backend/process_sign_in_sheet.h"
#include "backend/support/web_session_fixture.h"
#include "calendar/calendar_picker_view.h"
#include "core/preferences.h"
#include "core/signal_hub.h"
#include "devserver/dev_server.h"
#include "platform/keychain.h"
#include "shell/app_delegate.h"
#include "shell/floating_panel.h"
#include "shell/menu_content_view.h"
#include "shell/menu_view_state.h"
#include "support/app_fixture.h"

#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Calendar access granted unless a test takes it back.
struct Fixture : AppFixture {
    Fixture() { preferences->setString(CalendarStore::accessKey, QStringLiteral("granted")); }
};

MenuContentView *menuOf(AppDelegate &delegate)
{
    return delegate.panel() ? qobject_cast<MenuContentView *>(delegate.panel()->content()) : nullptr;
}

} // namespace

class TestMenuPanel : public QObject {
    Q_OBJECT

    DevServer m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(WebTest::startSite(m_server));
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.menupanel"));
    }

    void cleanup()
    {
        ProcessRefresher::shared().stop();
        QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
    }

    void tourRequestBeforeAndAfterThePanelIsBuilt()
    {
        Fixture f;
        f.auth.setJWT(m_server.issueToken(QStringLiteral("ann@example.com")));
        AppDelegate delegate(f.options(m_server));

        // The tour asks for the calendar picker before the panel was ever opened: the panel is
        // built and opens with the picker over it.
        QCOMPARE(delegate.panel(), nullptr);
        emit SignalHub::shared().welcomeOpenCalendars();
        MenuContentView *menu = menuOf(delegate);
        QVERIFY(menu);
        QVERIFY(QTest::qWaitForWindowExposed(delegate.panel()));
        QTRY_VERIFY(delegate.panel()->findChild<CalendarPickerView *>());
        QPointer<CalendarPickerView> first = delegate.panel()->findChild<CalendarPickerView *>();
        QTRY_VERIFY(first->isVisible());
        first->findChild<QPushButton *>(QStringLiteral("done"))->click();
        QTRY_VERIFY(!first);

        // Closed, the panel comes back for the next request, again with the picker over it.
        delegate.panel()->close();
        QVERIFY(!delegate.panel()->isVisible());
        emit SignalHub::shared().welcomeOpenCalendars();
        QVERIFY(delegate.panel()->isVisible());
        QTRY_VERIFY(delegate.panel()->findChild<CalendarPickerView *>());
        QPointer<CalendarPickerView> picker = delegate.panel()->findChild<CalendarPickerView *>();
        QTRY_VERIFY(picker->isVisible());
        QCOMPARE(picker->windowModality(), Qt::WindowModal);
        QCOMPARE(picker->parentWidget(), delegate.panel());

        // "Done" closes it and lowers the flag.
        picker->findChild<QPushButton *>(QStringLiteral("done"))->click();
        QVERIFY(!menu->state().showingCalendars());
        QTRY_VERIFY(!picker);
    }

    void signInSheetFromTheSessionFlag()
    {
        Fixture f;
        AppDelegate delegate(f.options(m_server));
        // Raised before the panel exists (the launch task does so without a session).
        f.auth.setShowingSignIn(true);
        delegate.togglePanel();
        QTRY_VERIFY(delegate.panel()->findChild<ProcessSignInSheet *>());
        QPointer<ProcessSignInSheet> sheet = delegate.panel()->findChild<ProcessSignInSheet *>();
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        // The helper shows the real sheet; the web engine never comes into this process.
        QVERIFY(sheet->isHelperRunning());

        // Closed (as Cancel in the helper's sheet closes it): the sheet goes and the session
        // store's flag is lowered.
        sheet->reject();
        QVERIFY(!f.auth.showingSignIn());
        QTRY_VERIFY(!sheet);

        // Raised while the panel is hidden (a refused request in a background cycle): nothing
        // shows until the panel is opened again.
        delegate.togglePanel();
        QVERIFY(!delegate.panel()->isVisible());
        f.auth.setShowingSignIn(true);
        QTest::qWait(50);
        QCOMPARE(delegate.panel()->findChild<ProcessSignInSheet *>(), nullptr);
        delegate.togglePanel();
        QTRY_VERIFY(delegate.panel()->findChild<ProcessSignInSheet *>());
        QTRY_VERIFY(delegate.panel()->findChild<ProcessSignInSheet *>()->isVisible());
    }

    void accountRowRaisesTheProcessSignInSheet()
    {
        Fixture f;
        // Without calendar access no sync cycle starts, so the identities refresh is the only
        // refused request; a later one would raise the sheet again after Cancel.
        f.preferences->remove(CalendarStore::accessKey);
        AppDelegate delegate(f.options(m_server));
        delegate.togglePanel();
        MenuContentView *menu = menuOf(delegate);
        QVERIFY(QTest::qWaitForWindowExposed(delegate.panel()));
        // The on-screen refresh is refused without a session, which raises the sheet as well.
        QTRY_VERIFY(delegate.panel()->findChild<ProcessSignInSheet *>());
        delegate.panel()->findChild<ProcessSignInSheet *>()->reject();
        QTRY_COMPARE(delegate.panel()->findChild<ProcessSignInSheet *>(), nullptr);

        QPushButton *signIn = menu->findChild<QPushButton *>();
        for (QPushButton *button : menu->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("Sign in"))
                signIn = button;
        QCOMPARE(signIn->text(), QStringLiteral("Sign in"));
        signIn->click();
        QVERIFY(f.auth.showingSignIn());
        QTRY_VERIFY(delegate.panel()->findChild<ProcessSignInSheet *>());
    }
};

QUORUMDESK_WEB_TEST_MAIN(TestMenuPanel)

#include "tst_menu_panel.moc"
