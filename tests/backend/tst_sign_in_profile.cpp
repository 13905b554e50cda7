// The web profile that holds the sign-in's browser session: kept across launches, wiped on demand.

#include "support/web_session_fixture.h"
#include "common/test_deadline.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSignInProfile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(WebTest::startSite(m_server)); }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    void cleanup()
    {
        QTest::qWait(1000); // the engine finishes writing into the folder
        m_folder.reset();
    }

    // The next launch finds the browser session where the last one left it.
    void theBrowserSessionOutlivesTheProgram()
    {
        QString folder;
        {
            WebProfile profile(m_folder->path());
            folder = profile.storageFolder();
            QVERIFY(WebTest::signInBrowser(profile, m_server, QStringLiteral("ann@example.com")));
        }
        QTest::qWait(500);

        WebProfile profile(m_folder->path());
        QCOMPARE(profile.storageFolder(), folder);
        QVERIFY(sendsSessionCookie(profile));
    }

    // Clearing leaves an open page on the emptied old profile until it closes; new pages start
    // without the session, and the old folder goes once the last old page has.
    void clearingWaitsForTheLastOldPage()
    {
        WebProfile profile(m_folder->path());
        QVERIFY(WebTest::signInBrowser(profile, m_server, QStringLiteral("bo@example.com")));
        auto open = std::make_unique<QWebEnginePage>(profile.profile());
        profile.attach(open.get());
        QVERIFY(WebTest::load(open.get(), m_server.baseUrl().resolved(QUrl(QStringLiteral("/health")))));
        const QString oldFolder = profile.storageFolder();
        QSignalSpy removed(&profile, &WebProfile::retiredFolderRemoved);

        bool cookieGone = false;
        connect(open->profile()->cookieStore(), &QWebEngineCookieStore::cookieRemoved, this,
                [&](const QNetworkCookie &cookie) { cookieGone |= cookie.name() == "qd_dev_session"; });

        profile.clearAll();
        QVERIFY(profile.storageFolder() != oldFolder);
        QVERIFY(open->profile() != profile.profile());
        QVERIFY(!sendsSessionCookie(profile));
        QVERIFY(QTest::qWaitFor([&] { return cookieGone; }, TestDeadline::ms()));
        QVERIFY(WebTest::load(open.get(), WebTest::signInPage(m_server))); // still works, without a session
        QVERIFY(!m_server.requests().last().header("Cookie").contains("qd_dev_session"));
        QTest::qWait(2500);
        QCOMPARE(removed.size(), 0);
        QVERIFY(QFileInfo::exists(oldFolder));

        open.reset();
        QVERIFY(removed.wait(TestDeadline::ms()));
        QCOMPARE(removed.first().first().toString(), oldFolder);
        QVERIFY(!QFileInfo::exists(oldFolder));
    }

    // Folders of sessions cleared while a page was still open at exit go at the next start; other
    // entries of the folder are not ours to remove.
    void leftoverSessionFoldersGoAtStart()
    {
        const QString leftover = m_folder->filePath(QStringLiteral("session-0123456789abcdef0123456789abcdef"));
        const QString foreign = m_folder->filePath(QStringLiteral("session-notours"));
        QVERIFY(QDir().mkpath(leftover + QStringLiteral("/Local Storage")));
        QVERIFY(QDir().mkpath(foreign));

        WebProfile profile(m_folder->path());
        QVERIFY(!QFileInfo::exists(leftover));
        QVERIFY(QFileInfo::exists(foreign));
        QVERIFY(QFileInfo::exists(profile.storageFolder()));
    }

private:
    // Whether a page made on `profile` now shows the site a browser session.
    bool sendsSessionCookie(WebProfile &profile)
    {
        const qsizetype before = m_server.requests().size();
        QWebEnginePage page(profile.profile());
        profile.attach(&page);
        page.load(WebTest::signInPage(m_server));
        const auto asked = [&]() -> const DevRequest * {
            for (qsizetype i = before; i < m_server.requests().size(); ++i) {
                const DevRequest &request = m_server.requests().at(i);
                if (request.path == QLatin1String("/sign-in") && request.method == "GET")
                    return &request;
            }
            return nullptr;
        };
        if (!QTest::qWaitFor([&] { return asked() != nullptr; }, TestDeadline::ms()))
            return false;
        return asked()->header("Cookie").contains("qd_dev_session");
    }

    DevServer m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
};

QUORUMDESK_WEB_TEST_MAIN(TestSignInProfile)

#include "tst_sign_in_profile.moc"
