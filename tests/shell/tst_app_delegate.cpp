// The application delegate: what the launch task does for each starting state, the tray icon's
// look, and the panel shown and hidden by toggle and by the global hot key. Runs on the xcb
// platform under Xvfb.

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "backend/support/web_session_fixture.h"
#include "core/preferences.h"
#include "devserver/dev_server.h"
#include "platform/keychain.h"
#include "shell/app_delegate.h"
#include "shell/floating_panel.h"
#include "support/app_fixture.h"

#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

enum class Access { NotAsked, Granted, Denied };

using Fixture = AppFixture;

void pressHotKey()
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+super+m")}), 0);
}

} // namespace

Q_DECLARE_METATYPE(Access)

class TestAppDelegate : public QObject {
    Q_OBJECT

    DevServer m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(WebTest::startSite(m_server));
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.appdelegate"));
    }

    void cleanup()
    {
        ProcessRefresher::shared().stop();
        QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
    }

    void launch_data()
    {
        QTest::addColumn<Access>("access");
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<bool>("cleanupDoneBefore");
        QTest::addColumn<bool>("cleanupDoneAfter");
        QTest::addColumn<bool>("signInRaised");

        QTest::newRow("first launch") << Access::NotAsked << false << false << false << true;
        QTest::newRow("authorised: clean-up runs once") << Access::Granted << false << false << true << true;
        QTest::newRow("authorised, clean-up done") << Access::Granted << true << true << true << false;
        QTest::newRow("denied: flag untouched") << Access::Denied << true << false << false << false;
    }

    void launch()
    {
        QFETCH(Access, access);
        QFETCH(bool, tokenStored);
        QFETCH(bool, cleanupDoneBefore);
        QFETCH(bool, cleanupDoneAfter);
        QFETCH(bool, signInRaised);

        Fixture f;
        if (access != Access::NotAsked)
            f.preferences->setString(CalendarStore::accessKey,
                                     access == Access::Granted ? QStringLiteral("granted") : QStringLiteral("denied"));
        if (cleanupDoneBefore)
            f.preferences->setBool(QStringLiteral("blockerLegacyCleanupV2"), true);
        if (tokenStored)
            QVERIFY(QCoro::waitFor(Keychain::write(AuthStore::jwtKey, m_server.issueToken(QStringLiteral("ann@example.com")))));
        m_server.clearRequests();

        AppDelegate delegate(f.options(m_server));
        QCoro::waitFor(delegate.runLaunchTask());

        QCOMPARE(f.preferences->boolValue(QStringLiteral("blockerLegacyCleanupV2")), cleanupDoneAfter);
        QCOMPARE(f.auth.showingSignIn(), signInRaised);
        QCOMPARE(ProcessRefresher::shared().isRunning(), tokenStored);
        // The identities are asked for whatever the calendar access.
        const bool fetched = std::any_of(m_server.requests().cbegin(), m_server.requests().cend(),
                                         [](const DevRequest &r) { return r.path == QLatin1String("/api/identities"); });
        QVERIFY(fetched);
    }

    void statusIcon_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("none") << 0 << "calendar.badge.clock" << "Quorumdesk";
        QTest::newRow("one") << 1 << "calendar.badge.exclamationmark" << "1 new poll vote";
        QTest::newRow("two") << 2 << "calendar.badge.exclamationmark" << "2 new poll votes";
        QTest::newRow("negative") << -3 << "calendar.badge.clock" << "Quorumdesk";
    }

    void statusIcon()
    {
        QFETCH(int, unread);
        QFETCH(QString, symbol);
        QFETCH(QString, tooltip);
        Fixture f;
        AppDelegate delegate(f.options(m_server));
        delegate.applyStatusIcon(unread);
        QCOMPARE(delegate.appliedSymbol(), symbol);
        QCOMPARE(delegate.appliedTooltip(), tooltip);
    }

    void panelTogglesAndReturnsToItsCorner()
    {
        Fixture f;
        AppDelegate delegate(f.options(m_server));
        delegate.togglePanel();
        FloatingPanel *panel = delegate.panel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QCOMPARE(panel->width(), FloatingPanel::panelWidth);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_COMPARE(panel->frameGeometry().topRight(), QPoint(area.right() - 12, area.top() + 12));

        delegate.togglePanel();
        QVERIFY(!panel->isVisible());

        panel->move(40, 300);
        delegate.togglePanel();
        QCOMPARE(delegate.panel(), panel); // the same panel, never rebuilt
        QVERIFY(panel->isVisible());
        QTRY_COMPARE(panel->frameGeometry().topRight(), QPoint(area.right() - 12, area.top() + 12));

        panel->close(); // closing only hides
        QVERIFY(!panel->isVisible());
        delegate.togglePanel();
        QCOMPARE(delegate.panel(), panel);
        QVERIFY(panel->isVisible());
    }

    void hotKeyTogglesThePanel()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the global hot key needs an X11 session");
        Fixture f;
        AppDelegate delegate(f.options(m_server));
        delegate.applicationDidFinishLaunching();
        QTRY_VERIFY(delegate.panel() == nullptr || !delegate.panel()->isVisible());

        pressHotKey();
        QTRY_VERIFY(delegate.panel() && delegate.panel()->isVisible());
        pressHotKey();
        QTRY_VERIFY(!delegate.panel()->isVisible());
    }
};

QUORUMDESK_WEB_TEST_MAIN(TestAppDelegate)
#include "tst_app_delegate.moc"
