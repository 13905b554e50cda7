#include "common/test_deadline.h"
#include "web/auth_refresher.h"
#include "backend/auth_store.h"
#include "web/profile_session_data.h"
#include "platform/keychain.h"
#include "support/web_session_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class TestAuthRefresher : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(WebTest::startSite(m_server));
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.authrefresher"));
    }

    void init()
    {
        // Each test starts with a browser that has never been to the site.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_profile = std::make_unique<WebProfile>(m_folder->path());
        m_auth = std::make_unique<AuthStore>();
        m_data = std::make_unique<ProfileSessionData>(*m_profile);
        m_refresher = std::make_unique<AuthRefresher>(*m_auth, *m_profile);
        m_refresher->setTiming(quick());
        m_auth->setRefresher(m_refresher.get());
        m_auth->setWebSessionData(m_data.get());
    }

    void cleanup()
    {
        m_refresher.reset();
        m_data.reset();
        m_auth.reset();
        // Let the pages go before their profile, and the profile finish writing before its folder goes.
        QTest::qWait(50);
        m_profile.reset();
        QTest::qWait(1000);
        m_folder.reset();
        QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
        QCoro::waitFor(Keychain::remove(AuthStore::emailKey));
    }

    void defaultScheduleIsFiftyAndFiveMinutes()
    {
        const AuthRefresher::Timing timing;
        QCOMPARE(timing.refreshInterval, 3000s);
        QCOMPARE(timing.retryInterval, 300s);
        QCOMPARE(timing.answerTimeout, 30s);
        QCOMPARE(AuthRefresher::refreshPageURL(), m_server.baseUrl().resolved(QUrl(QStringLiteral("/sign-in?silent=1"))));
    }

    // Fails while the browser has no session, retrying at the short period, then succeeds at the
    // long one once the user has signed in on the site.
    void retriesAtTheShortPeriodUntilATokenComes()
    {
        QSignalSpy finished(m_refresher.get(), &AuthRefresher::refreshFinished);
        m_refresher->start();
        QWebEnginePage *page = m_refresher->page();
        QVERIFY(page);
        QCOMPARE(m_refresher->period(), quick().refreshInterval);
        m_refresher->start(); // a second start only re-arms the timer
        QCOMPARE(m_refresher->page(), page);
        QCOMPARE(m_refresher->period(), quick().refreshInterval);

        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(finished.last().first().toBool(), false);
        QCOMPARE(m_refresher->period(), quick().retryInterval);
        QVERIFY(finished.wait(TestDeadline::ms())); // and again, 300 "seconds" later
        QCOMPARE(finished.last().first().toBool(), false);
        QCOMPARE(m_refresher->period(), quick().retryInterval);
        QVERIFY(!m_auth->jwt());

        QVERIFY(WebTest::signInBrowser(*m_profile, m_server, QStringLiteral("ann@example.com")));
        QVERIFY(QTest::qWaitFor([&] { return finished.last().first().toBool(); }, TestDeadline::ms()));
        QCOMPARE(m_refresher->period(), quick().refreshInterval);
        QVERIFY(m_auth->jwt());
        QVERIFY(m_server.isIssuedToken(*m_auth->jwt()));
        QCOMPARE(m_auth->email(), QStringLiteral("ann@example.com"));
        QCOMPARE(m_refresher->page(), page);
    }

    void silentRefreshStoresAFreshToken()
    {
        QVERIFY(WebTest::signInBrowser(*m_profile, m_server, QStringLiteral("bo@example.com")));
        m_auth->setJWT(m_server.issueToken(QStringLiteral("bo@example.com"))); // starts the refresher
        QVERIFY(m_refresher->isRunning());
        const QString first = *m_auth->jwt();

        QSignalSpy finished(m_refresher.get(), &AuthRefresher::refreshFinished);
        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(finished.last().first().toBool(), true);
        QVERIFY(*m_auth->jwt() != first);
        QVERIFY(m_server.isIssuedToken(*m_auth->jwt()));
        QCOMPARE(QCoro::waitFor(Keychain::read(AuthStore::jwtKey)), m_auth->jwt());
    }

    // Sign-out wipes the browser session: a page made afterwards gets no token, finds none of the
    // old local storage, and the old session's folder goes once its last page has gone.
    void afterSignOutTheSilentPageYieldsNoToken()
    {
        QVERIFY(WebTest::signInBrowser(*m_profile, m_server, QStringLiteral("cy@example.com")));
        m_auth->setJWT(m_server.issueToken(QStringLiteral("cy@example.com")));
        QVERIFY(QTest::qWaitFor([&] { return m_refresher->isLoaded(); }, TestDeadline::ms()));
        QCOMPARE(WebTest::evaluate(m_refresher->page(), QStringLiteral("localStorage.setItem('left', 'behind'); 1")).toInt(), 1);
        const QString oldFolder = m_profile->storageFolder();

        QSignalSpy removed(m_profile.get(), &WebProfile::retiredFolderRemoved);
        m_auth->signOut();
        QVERIFY(!m_refresher->isRunning());
        QVERIFY(removed.wait(TestDeadline::ms()));
        QCOMPARE(removed.first().first().toString(), oldFolder);
        QVERIFY(!QFileInfo::exists(oldFolder));
        QVERIFY(m_profile->storageFolder() != oldFolder);

        QSignalSpy finished(m_refresher.get(), &AuthRefresher::refreshFinished);
        m_refresher->start();
        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(finished.last().first().toBool(), false);
        QCOMPARE(m_refresher->period(), quick().retryInterval);
        QVERIFY(!m_auth->jwt());
        QCOMPARE(WebTest::evaluate(m_refresher->page(), QStringLiteral("localStorage.getItem('left')")), QVariant());
    }

    // The first tick comes before the page has loaded: the refresh runs once, when it has.
    void aTickBeforeTheLoadRefreshesOnceLoaded()
    {
        AuthRefresher::Timing timing = quick();
        timing.refreshInterval = 1ms;
        timing.retryInterval = 1h;
        m_refresher->setTiming(timing);
        QSignalSpy finished(m_refresher.get(), &AuthRefresher::refreshFinished);
        m_refresher->start();
        QVERIFY(!m_refresher->isLoaded());
        QVERIFY(finished.wait(TestDeadline::ms()));
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(m_refresher->period(), timing.retryInterval);
    }

    // A refresh page that fails to load is loaded again on the next tick.
    void aFailedLoadIsTriedAgainOnTheNextTick()
    {
        AuthRefresher::Timing timing = quick();
        timing.loadTimeout = 0ms; // the first load is cut off at once
        m_refresher->setTiming(timing);
        QSignalSpy finished(m_refresher.get(), &AuthRefresher::refreshFinished);
        m_refresher->start();
        QSignalSpy pageLoads(m_refresher->page(), &QWebEnginePage::loadFinished);
        QTest::qWait(300);
        QVERIFY(!m_refresher->isLoaded());

        m_refresher->setTiming(quick());
        QVERIFY(finished.wait(TestDeadline::ms())); // the tick loaded the page again, then asked it
        QVERIFY(m_refresher->isLoaded());
        QCOMPARE(pageLoads.last().first().toBool(), true);
    }

    // A stop while the page is fetching a token: nothing reaches the session and the timer stays
    // off; a later start makes a new page that works.
    void aTokenAfterStopIsDropped()
    {
        QVERIFY(WebTest::signInBrowser(*m_profile, m_server, QStringLiteral("di@example.com")));
        m_auth->setJWT(QStringLiteral("old.token.here"));
        QVERIFY(m_refresher->isRunning());
        bool stopped = false;
        const auto connection = connect(&m_server, &DevServer::requestReceived, this, [&](const DevRequest &request) {
            if (request.path == QLatin1String("/sign-in/token") && !stopped) {
                stopped = true;
                m_refresher->stop();
            }
        });
        QSignalSpy finished(m_refresher.get(), &AuthRefresher::refreshFinished);
        QVERIFY(QTest::qWaitFor([&] { return stopped; }, TestDeadline::ms()));
        disconnect(connection);
        QTest::qWait(500);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(m_auth->jwt(), QStringLiteral("old.token.here"));
        QVERIFY(!m_refresher->isRunning());
        QCOMPARE(m_refresher->period(), std::nullopt);

        m_refresher->start();
        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(finished.last().first().toBool(), true);
        QVERIFY(m_server.isIssuedToken(*m_auth->jwt()));
    }

private:
    // The 3000 s / 300 s schedule, two thousand times faster.
    static AuthRefresher::Timing quick()
    {
        AuthRefresher::Timing timing;
        timing.refreshInterval = 1500ms;
        timing.retryInterval = 150ms;
        timing.answerTimeout = TestDeadline::duration() / 2;
        timing.pollInterval = 20ms;
        timing.loadTimeout = TestDeadline::duration() / 2;
        return timing;
    }

    DevServer m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<WebProfile> m_profile;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ProfileSessionData> m_data;
    std::unique_ptr<AuthRefresher> m_refresher;
};

QUORUMDESK_WEB_TEST_MAIN(TestAuthRefresher)

#include "tst_auth_refresher.moc"
