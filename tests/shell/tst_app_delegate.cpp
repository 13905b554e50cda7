// The application delegate: what the launch task does for each starting state and in which order,
// the notification permission handed to the vote watcher, the tray icon's look, and the panel shown
// and hidden by toggle and by the global hot key. Runs on the xcb platform under Xvfb.

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "backend/process_sign_in_sheet.h"
#include "backend/support/web_session_fixture.h"
#include "calendar/calendar_access.h"
#include "calendar/calendar_selection_store.h"
#include "calendar/sync_coordinator.h"
#include "common/closed_port.h"
#include "common/test_deadline.h"
#include "core/preferences.h"
#include "devserver/dev_server.h"
#include "eventtypes/booking_links_store.h"
#include "feedback/feedback_controller.h"
#include "platform/keychain.h"
#include "platform/support/test_notification_server.h"
#include "shell/account_row_view.h"
#include "shell/app_delegate.h"
#include "shell/menu_content_view.h"
#include <QPushButton>
#include "shell/floating_panel.h"
#include "support/app_fixture.h"
#include "ui/elided_label.h"
#include "welcome/welcome_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>

namespace {

enum class Access { NotAsked, Granted, Denied };

using Fixture = AppFixture;

// What xdotool prints for `arguments`, trimmed.
QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(TestDeadline::ms());
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The X window of the sign-in sheet that the web helper shows, empty while there is none. The
// program's own stand-in sheet has the same title but is never mapped.
QString helperSheetWindow()
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Sign in to Quorumdesk$")})
        .section(QLatin1Char('\n'), 0, 0);
}

// Whether the X window shows a pin's amber badge centred at `center`.
bool pinDrawnAt(const QString &window, const QPoint &center)
{
    bool ok = false;
    const WId id = window.toULongLong(&ok);
    if (!ok)
        return false;
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(id, center.x() - 11, center.y() - 11, 22, 22).toImage();
    int amber = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            amber += std::abs(c.red() - 255) < 30 && std::abs(c.green() - 212) < 30 && std::abs(c.blue() - 74) < 40;
        }
    }
    return amber > 60;
}

int requestCount(const DevServer &server, const QByteArray &method, const QString &path)
{
    return int(std::count_if(server.requests().cbegin(), server.requests().cend(),
                             [&](const DevRequest &r) { return r.method == method && r.path == path; }));
}

// An event written into the calendar folder, as a sync tool would.
bool touchCalendar(const QString &calendarFolder, const QString &name)
{
    QFile file(QDir(calendarFolder).filePath(name + QStringLiteral(".ics")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString start = QDateTime::currentDateTimeUtc().addDays(1).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString end = QDateTime::currentDateTimeUtc().addDays(1).addSecs(3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
                              "DTSTAMP:20260101T000000Z\r\nDTSTART:%2\r\nDTEND:%3\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"
                              "END:VCALENDAR\r\n")
                   .arg(name, start, end)
                   .toUtf8());
    return true;
}

void pressHotKey()
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+super+m")}), 0);
}


// Writes down what the launch does, as each of the delegate's objects announces it: a step that
// runs early or late shows up out of place in the list.
class LaunchRecorder : public QObject {
public:
    QStringList steps;

    explicit LaunchRecorder(AppDelegate &delegate, Preferences &preferences)
    {
        // The calendar selection and the coordinator are made here rather than by the launch task,
        // as opening the panel first would make them.
        connect(&delegate.calendarAccess(), &CalendarAccess::statusChanged, this, [this] { note(QStringLiteral("calendar access")); });
        connect(&delegate.calendarSelection(), &CalendarSelectionStore::availableChanged, this,
                [this] { note(QStringLiteral("calendar list")); });
        connect(&preferences, &Preferences::changed, this, [this](const QString &key) {
            if (key == QLatin1String("blockerLegacyCleanupV2"))
                note(QStringLiteral("legacy clean-up"));
        });
        connect(&delegate.coordinator(), &SyncCoordinator::loopsReplaced, this, [this] { note(QStringLiteral("sync started")); });
        // The identities end either loaded or in an error; either way the request has been answered.
        connect(&delegate.bookingLinks(), &BookingLinksStore::identitiesChanged, this, [this] { note(QStringLiteral("identities")); });
        connect(&delegate.bookingLinks(), &BookingLinksStore::lastErrorChanged, this, [this] { note(QStringLiteral("identities")); });
        connect(&delegate.auth(), &AuthStore::showingSignInChanged, this, [this] { note(QStringLiteral("sign-in asked")); });
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && widget && widget->isWindow()
            && widget->windowTitle() == QLatin1String("Welcome to Quorumdesk"))
            note(QStringLiteral("tour shown"));
        return false;
    }

private:
    void note(const QString &step)
    {
        if (steps.isEmpty() || steps.constLast() != step)
            steps.append(step);
    }
};

} // namespace

Q_DECLARE_METATYPE(Access)

class TestAppDelegate : public QObject {
    Q_OBJECT

    DevServer m_server;

    // Options for a launch with calendar access, the tour done and no session.
    AppDelegate::Options signedOutOptions(Fixture &f)
    {
        f.preferences->setString(CalendarStore::accessKey, QStringLiteral("granted"));
        f.preferences->setBool(WelcomeStore::completedKey, true);
        return f.options(m_server);
    }

    // Launches and opens the panel, which presents the sign-in sheet; whether it did.
    bool launchSignedOut(AppDelegate &delegate)
    {
        QSignalSpy launched(&delegate, &AppDelegate::launchTaskFinished);
        delegate.applicationDidFinishLaunching();
        if (!launched.wait(TestDeadline::ms()) || !delegate.auth().showingSignIn())
            return false;
        m_server.clearRequests();
        delegate.showPanel();
        return delegate.panel();
    }

    // The helper's sheet window once its page has loaded (the engine then asks for the site's
    // icon); empty when none comes within a minute.
    QString waitForSignInPage()
    {
        QString window;
        if (!QTest::qWaitFor([&] { return !(window = helperSheetWindow()).isEmpty(); }, TestDeadline::ms()))
            return {};
        if (!QTest::qWaitFor([&] { return requestCount(m_server, "GET", QStringLiteral("/favicon.ico")) > 0; }, TestDeadline::ms()))
            return {};
        return window;
    }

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

    // The whole launch, from the launch hook: the launch task's steps come one after the other in
    // their fixed order, and those that do not apply are left out.
    void launchStepsInOrder_data()
    {
        QTest::addColumn<Access>("access");
        QTest::addColumn<bool>("cleanupDone");
        QTest::addColumn<bool>("tourCompleted");
        QTest::addColumn<QStringList>("steps");

        QTest::newRow("authorised, first time")
            << Access::Granted << false << false
            << QStringList{"calendar access", "calendar list", "legacy clean-up", "sync started", "identities", "sign-in asked", "tour shown"};
        QTest::newRow("authorised, clean-up done, tour completed")
            << Access::Granted << true << true
            << QStringList{"calendar access", "calendar list", "sync started", "identities", "sign-in asked"};
        QTest::newRow("denied") << Access::Denied << false << false
                                << QStringList{"calendar access", "identities", "sign-in asked", "tour shown"};
    }

    void launchStepsInOrder()
    {
        QFETCH(Access, access);
        QFETCH(bool, cleanupDone);
        QFETCH(bool, tourCompleted);
        QFETCH(QStringList, steps);

        Fixture f;
        f.preferences->setString(CalendarStore::accessKey,
                                 access == Access::Granted ? QStringLiteral("granted") : QStringLiteral("denied"));
        if (cleanupDone)
            f.preferences->setBool(QStringLiteral("blockerLegacyCleanupV2"), true);
        if (tourCompleted)
            f.preferences->setBool(WelcomeStore::completedKey, true);

        // A backend that cannot be reached: the identities end in an error of their own, where a
        // refusal for want of a session would raise the sign-in flag before the launch task does.
        AppDelegate::Options options = f.options(m_server);
        options.server->baseUrl = TestSupport::closedPort();
        AppDelegate delegate(options);
        LaunchRecorder recorder(delegate, *f.preferences);
        QSignalSpy finished(&delegate, &AppDelegate::launchTaskFinished);
        delegate.applicationDidFinishLaunching();
        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(recorder.steps, steps);
    }

    // The answer of the notification server, asked once at launch, decides whether the vote
    // watcher may post; what the watcher held before does not count.
    void notificationPermissionReachesTheVoteWatcher_data()
    {
        QTest::addColumn<bool>("serverAnswers");
        QTest::newRow("a notification server answers") << true;
        QTest::newRow("no notification server") << false;
    }

    void notificationPermissionReachesTheVoteWatcher()
    {
        QFETCH(bool, serverAnswers);
        std::optional<TestNotificationServer> server;
        if (serverAnswers) {
            server.emplace();
            QVERIFY(server->registered());
        }
        Fixture f;
        AppDelegate delegate(f.options(m_server));
        f.voteWatcher->setAuthorized(!serverAnswers);
        delegate.applicationDidFinishLaunching();
        QTRY_COMPARE(f.voteWatcher->authorized(), serverAnswers);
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

    // Without a tray host the panel opens by itself at launch, and never first as "signed out"
    // when a session is stored: it waits for the keyring's answer.
    void panelWithoutATrayHostOpensWithTheStoredSession()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(QCoro::waitFor(Keychain::write(AuthStore::jwtKey, m_server.issueToken(QStringLiteral("ann@example.com")))));
        Fixture f;
        AppDelegate::Options options = f.options(m_server);
        options.useTray = true;
        AppDelegate delegate(options);
        delegate.applicationDidFinishLaunching();
        QVERIFY(delegate.panel());

        struct ShowWatch : QObject {
            AuthStore *auth;
            std::optional<bool> signedInAtShow;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Show && !signedInAtShow)
                    signedInAtShow = auth->isSignedIn();
                return false;
            }
        } watch;
        watch.auth = &f.auth;
        delegate.panel()->installEventFilter(&watch);
        QTRY_VERIFY(delegate.panel()->isVisible());
        QCOMPARE(watch.signedInAtShow, std::optional<bool>(true));
    }

    // The panel may start the sync engine while the stored session is still being read, and the
    // requests would carry the stored token all the same: the vote watcher, which keeps what it
    // has seen per account, checks only once the signed-in address is known.
    void voteCheckWaitsForTheStoredSession()
    {
        QVERIFY(QCoro::waitFor(Keychain::write(AuthStore::jwtKey, m_server.issueToken(QStringLiteral("ann@example.com")))));
        Fixture f;
        AppDelegate delegate(f.options(m_server));
        const auto pollsListed = [this] {
            return std::any_of(m_server.requests().cbegin(), m_server.requests().cend(),
                               [](const DevRequest &r) { return r.path == QLatin1String("/api/polls"); });
        };
        m_server.clearRequests();

        QCoro::waitFor(delegate.coordinator().syncNow());
        QVERIFY(!pollsListed());

        QCoro::waitFor(f.auth.restore());
        QCoro::waitFor(delegate.coordinator().syncNow());
        QVERIFY(pollsListed());
    }

    // Signed out, with the sign-in sheet open and an address typed into its page: a calendar
    // change runs a sync cycle, whose requests go out without a session and are refused, which
    // signs out once more. The page keeps what was typed, so Return then signs in with it.
    void aSyncWhileSigningInLeavesThePageAlone()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        Fixture f;
        AppDelegate delegate(signedOutOptions(f));
        QVERIFY(launchSignedOut(delegate));
        const QString window = waitForSignInPage();
        QVERIFY(!window.isEmpty());
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("ann@example.com")});

        const quint64 generation = f.auth.generation();
        const int syncs = requestCount(m_server, "POST", QStringLiteral("/api/sync"));
        QVERIFY(touchCalendar(f.dir.filePath(QStringLiteral("calendars/personal/home")), QStringLiteral("dentist")));
        QTRY_VERIFY_WITH_TIMEOUT(requestCount(m_server, "POST", QStringLiteral("/api/sync")) > syncs
                                     && f.auth.generation() > generation, TestDeadline::ms());
        QVERIFY(!f.auth.isSignedIn());

        // Whatever the sign-out told the helper, it has done before it answers a later line.
        auto *sheet = delegate.panel()->findChild<ProcessSignInSheet *>();
        QVERIFY(sheet && sheet->isHelperRunning());
        QSignalSpy answered(sheet, &ProcessSignInSheet::commentModeReported);
        FeedbackController &comments = FeedbackController::shared();
        comments.adopt(comments.isActive(), comments.counter() + 1);
        QVERIFY(answered.wait(TestDeadline::ms()));
        QCOMPARE(requestCount(m_server, "GET", QStringLiteral("/sign-in")), 1); // the page never started again

        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(QTest::qWaitFor([&] { return f.auth.isSignedIn(); }, TestDeadline::ms()));
        QCOMPARE(f.auth.email(), QStringLiteral("ann@example.com"));
    }

    // Signed out, the panel shows what the backend refused for want of a session. A sign-in
    // through the sheet brings it up to date at once: no refusal is left in its rows (a new
    // cycle would come only five minutes later).
    void aSignInBringsThePanelUpToDate()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        Fixture f;
        AppDelegate delegate(signedOutOptions(f));
        QVERIFY(launchSignedOut(delegate));
        const auto refusals = [&] {
            QStringList texts;
            for (QLabel *label : delegate.panel()->findChildren<QLabel *>())
                texts << (label->isVisibleTo(delegate.panel()) ? label->text() : QString());
            for (ElidedLabel *label : delegate.panel()->findChildren<ElidedLabel *>())
                texts << (label->isVisibleTo(delegate.panel()) ? label->text() : QString());
            return texts.filter(QStringLiteral("401"));
        };
        // The booking links, the sync and the blockers.
        QVERIFY(QTest::qWaitFor([&] { return refusals().size() >= 3; }, TestDeadline::ms()));

        // Typed as soon as the sheet has appeared, without a click: its page has the keyboard. The
        // sheet has the X focus from the moment the helper gives it after mapping it.
        QString window;
        QVERIFY(QTest::qWaitFor([&] {
            return !(window = helperSheetWindow()).isEmpty()
                && xdotool({QStringLiteral("getwindowfocus")}) == window;
        }, TestDeadline::ms()));
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("bo@example.com")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(QTest::qWaitFor([&] { return f.auth.isSignedIn(); }, TestDeadline::ms()));
        QCOMPARE(f.auth.email(), QStringLiteral("bo@example.com"));
        // A hang detector: the replies come at once.
        (void)QTest::qWaitFor([&] { return refusals().isEmpty(); }, TestDeadline::ms());
        QCOMPARE(refusals(), QStringList());
    }

    // A comment pinned on the sign-in sheet lives in the web helper, which goes when the sheet is
    // cancelled: the program keeps it, and the sheet shown again from the panel's "Sign in" shows
    // the pin where it was placed.
    void pinsOnTheSignInSheetComeBack()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        Fixture f;
        AppDelegate delegate(signedOutOptions(f));
        QVERIFY(launchSignedOut(delegate));
        QString window = waitForSignInPage();
        QVERIFY(!window.isEmpty());
        auto *sheet = delegate.panel()->findChild<ProcessSignInSheet *>();
        QVERIFY(sheet);
        FeedbackController &comments = FeedbackController::shared();
        QSignalSpy answered(sheet, &ProcessSignInSheet::commentModeReported);
        comments.setActive(true);
        QVERIFY(answered.wait(TestDeadline::ms()));

        const qsizetype before = comments.pins().size();
        const QPoint at(300, 400);
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Too much space")});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")});
        QVERIFY(QTest::qWaitFor([&] { return comments.pins().size() > before; }, TestDeadline::ms()));
        const FeedbackController::Pin pin = comments.pins().constLast();
        QCOMPARE(pin.windowName, QStringLiteral("SignIn"));
        QCOMPARE(pin.text, QStringLiteral("Too much space"));
        QCOMPARE(QPointF(pin.x, pin.y), QPointF(at));
        comments.setActive(false);
        // The helper draws the pin on its next paint, which a busy machine may not have reached.
        QVERIFY(QTest::qWaitFor([&] { return pinDrawnAt(helperSheetWindow(), at); }, TestDeadline::ms()));
        QVERIFY(!pinDrawnAt(helperSheetWindow(), QPoint(40, 40))); // the check sees no pin where none is

        // Cancel, then "Sign in" again.
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(QTest::qWaitFor([&] { return !f.auth.showingSignIn() && helperSheetWindow().isEmpty(); }, TestDeadline::ms()));
        auto *menu = qobject_cast<MenuContentView *>(delegate.panel()->content());
        QPushButton *signIn = menu->accountRow()->signInButton();
        QVERIFY(signIn->isVisible());
        const QPoint button = signIn->mapToGlobal(signIn->rect().center());
        xdotool({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY(QTest::qWaitFor([&] { return !(window = helperSheetWindow()).isEmpty(); }, TestDeadline::ms()));
        (void)QTest::qWaitFor([&] { return pinDrawnAt(window, at); }, TestDeadline::ms());
        QVERIFY(pinDrawnAt(window, at));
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
