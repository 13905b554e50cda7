// The launch as the user meets it: with a tray host on the session bus, the real tray icon and its
// menu ("Show panel" never hides the panel, "Quit" ends the program even though the panel refuses
// to close), the unread vote count the icon shows from the first moment; and what the launch task
// starts for each calendar access.

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "backend/support/web_session_fixture.h"
#include "core/preferences.h"
#include "devserver/dev_identities.h"
#include "devserver/dev_polls.h"
#include "devserver/dev_server.h"
#include "platform/keychain.h"
#include "polls/poll_vote_watcher.h"
#include "shell/app_delegate.h"
#include "shell/floating_panel.h"
#include "support/app_fixture.h"
#include "support/fake_tray_host.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

QAction *menuAction(QSystemTrayIcon *icon, const QString &text)
{
    if (!icon || !icon->contextMenu())
        return nullptr;
    const QList<QAction *> actions = icon->contextMenu()->actions();
    for (QAction *action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

bool requested(const DevServer &server, const QString &path)
{
    const QList<DevRequest> requests = server.requests();
    return std::any_of(requests.cbegin(), requests.cend(), [&](const DevRequest &r) { return r.path == path; });
}

// Runs the application's event loop until something ends it, or for five seconds (then giving 3).
// The deadline ends with the call: left running, it would end whatever event loop a later test
// waits in (QCoreApplication::exit ends them all), and that wait would return unfinished.
int execWithDeadline()
{
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    deadline.start(5000);
    return QCoreApplication::exec();
}

// A placeholder left by an earlier version of the program: the clean-up at first launch removes it.
void writeLegacyBlocker(const QString &folder)
{
    const QString start = QDateTime::currentDateTimeUtc().addDays(1).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString end = QDateTime::currentDateTimeUtc().addDays(1).addSecs(3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QFile file(folder + QStringLiteral("/legacy.ics"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:legacy\r\n"
                              "DTSTAMP:20260101T000000Z\r\nDTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Blocked\r\n"
                              "DESCRIPTION:[gathersmith-blocker] old\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                   .arg(start, end)
                   .toUtf8());
}

} // namespace

class TestLaunchTray : public QObject {
    Q_OBJECT

    DevServer m_server;
    FakeTrayHost m_trayHost;

private slots:
    void initTestCase()
    {
        QVERIFY(WebTest::startSite(m_server));
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.launchtray"));
        // Before anything asks whether a tray exists: Qt looks for the host once.
        QVERIFY(m_trayHost.start());
    }

    void cleanup()
    {
        ProcessRefresher::shared().stop();
        QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
    }

    void trayIconAndItsMenu()
    {
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        AppFixture f;
        AppDelegate::Options options = f.options(m_server);
        options.useTray = true;
        AppDelegate delegate(options);
        delegate.applicationDidFinishLaunching();

        QSystemTrayIcon *icon = delegate.statusItem();
        QVERIFY(icon);
        QVERIFY(icon->isVisible());
        QVERIFY(!icon->icon().isNull());
        QTRY_VERIFY(!m_trayHost.registeredItems().isEmpty());
        // With a tray host the panel waits for the user.
        QVERIFY(!delegate.panel() || !delegate.panel()->isVisible());

        QAction *show = menuAction(icon, QStringLiteral("Show panel"));
        QAction *quit = menuAction(icon, QStringLiteral("Quit"));
        QVERIFY(show);
        QVERIFY(quit);

        show->trigger();
        QVERIFY(delegate.panel());
        QVERIFY(QTest::qWaitForWindowExposed(delegate.panel()));
        show->trigger(); // shown already: stays shown
        QVERIFY(delegate.panel()->isVisible());

        // Quit ends the event loop although the panel is open and refuses to close.
        QTimer::singleShot(0, quit, &QAction::trigger);
        QCOMPARE(execWithDeadline(), 0);
    }

    // Votes counted before the launch show on the icon as soon as it exists, before any poll of
    // the launch's own; later counts follow.
    void unreadCountAtLaunchShowsOnTheIcon()
    {
        AppFixture f;
        AppDelegate::Options options = f.options(m_server);
        options.useTray = true;
        PollVoteWatcher &watcher = *f.voteWatcher;
        f.auth.setJWT(m_server.issueToken(QStringLiteral("ann@example.com")));
        DevPolls &polls = DevPolls::of(m_server);
        DevPoll poll;
        poll.identitySlug = DevIdentities::seededIdentitySlug;
        poll.title = QStringLiteral("Offsite");
        poll.durationMin = 30;
        const QString slot = QStringLiteral("2030-03-04T09:00:00.000Z");
        poll.slotList = {slot};
        const qint64 pollId = polls.addPoll(poll);
        const auto vote = [&](const QString &name) {
            QVERIFY(polls.castVote(pollId, name, name.toLower() + QStringLiteral("@example.org"), {slot}));
            QCoro::waitFor(watcher.check());
        };
        vote(QStringLiteral("Ann")); // the first check only records what is there
        vote(QStringLiteral("Bob"));
        QCOMPARE(watcher.unreadCount(), 1);

        AppDelegate delegate(options);
        delegate.applicationDidFinishLaunching();
        QSystemTrayIcon *icon = delegate.statusItem();
        QVERIFY(icon);
        QCOMPARE(icon->toolTip(), QStringLiteral("1 new poll vote"));
        QCOMPARE(delegate.appliedSymbol(), AppDelegate::statusSymbol(1));

        vote(QStringLiteral("Cy"));
        QCOMPARE(icon->toolTip(), QStringLiteral("2 new poll votes"));
        watcher.markRead(pollId);
        QCOMPARE(icon->toolTip(), QStringLiteral("Quorumdesk"));
        QCOMPARE(delegate.appliedSymbol(), AppDelegate::statusSymbol(0));
    }

    void panelQuitButtonEndsTheLoop()
    {
        AppFixture f;
        AppDelegate delegate(f.options(m_server));
        delegate.showPanel();
        QVERIFY(QTest::qWaitForWindowExposed(delegate.panel()));
        QPushButton *quit = nullptr;
        for (QPushButton *button : delegate.panel()->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("Quit"))
                quit = button;
        QVERIFY(quit);
        QTimer::singleShot(0, quit, &QPushButton::click);
        QCOMPARE(execWithDeadline(), 0);
    }

    void syncStartsOnlyWithAccess_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("syncs");
        // The rows without a cycle come first: a cycle's requests may still be on their way after
        // its delegate is gone.
        QTest::newRow("denied") << "denied" << false;
        QTest::newRow("never asked") << QString() << false;
        QTest::newRow("granted") << "granted" << true;
    }

    void syncStartsOnlyWithAccess()
    {
        QFETCH(QString, access);
        QFETCH(bool, syncs);
        AppFixture f;
        if (!access.isEmpty())
            f.preferences->setString(CalendarStore::accessKey, access);
        m_server.clearRequests();
        AppDelegate delegate(f.options(m_server));
        QCoro::waitFor(delegate.runLaunchTask());
        if (syncs) {
            QTRY_VERIFY(requested(m_server, QStringLiteral("/api/sources")));
            // The cycle's push too, so that it does not arrive during the next row.
            QTRY_VERIFY(requested(m_server, QStringLiteral("/api/sync")));
        } else {
            QTest::qWait(500);
            QVERIFY(!requested(m_server, QStringLiteral("/api/sources")));
            QVERIFY(!requested(m_server, QStringLiteral("/api/sync")));
        }
    }

    void legacyBlockersRemovedOnce()
    {
        AppFixture f;
        f.preferences->setString(CalendarStore::accessKey, QStringLiteral("granted"));
        const QString folder = f.dir.filePath(QStringLiteral("calendars/personal/home"));
        writeLegacyBlocker(folder);
        {
            AppDelegate delegate(f.options(m_server));
            QCoro::waitFor(delegate.runLaunchTask());
        }
        QVERIFY(!QFile::exists(folder + QStringLiteral("/legacy.ics")));
        QVERIFY(f.preferences->boolValue(QStringLiteral("blockerLegacyCleanupV2")));

        // The next launch leaves such a file alone: the clean-up ran once.
        writeLegacyBlocker(folder);
        {
            AppDelegate delegate(f.options(m_server));
            QCoro::waitFor(delegate.runLaunchTask());
        }
        QVERIFY(QFile::exists(folder + QStringLiteral("/legacy.ics")));
    }
};

QUORUMDESK_WEB_TEST_MAIN(TestLaunchTray)
#include "tst_launch_tray.moc"
