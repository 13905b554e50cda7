// The backend client's common behaviour over real HTTP: how requests are built, the reply rules,
// the sign-out on 401, transport failures, time-outs and requests in flight together.

#include "support/server_test_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>

using TestSupport::await;

namespace {

const QByteArray identitiesBody = R"({"identities":[]})";

struct CountingRefresher : SessionRefresher {
    int stops = 0;
    void start() override {}
    void stop() override { ++stops; }
};

EventTypeUpdate someUpdate()
{
    EventTypeUpdate u;
    u.identitySlug = DevIdentities::seededIdentitySlug;
    u.eventSlug = DevIdentities::seededEventTypeSlug;
    u.durationMin = 30;
    u.conferencing = QStringLiteral("none");
    u.headingTemplate = QStringLiteral("Hi");
    return u;
}

// Runs one operation by name and gives "ok" or the display text of its error.
QString runOperation(ServerClient &client, const QString &name)
{
    const QDateTime t = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    if (name == QLatin1String("postSync"))
        return await(client.postSync({{t, t.addSecs(3600)}})).text();
    if (name == QLatin1String("postSources"))
        return await(client.postSources({})).text();
    if (name == QLatin1String("syncBlockers"))
        return await(client.syncBlockers({})).text();
    if (name == QLatin1String("fetchBookings"))
        return await(client.fetchBookings(t)).text();
    if (name == QLatin1String("createIdentity"))
        return await(client.createIdentity(QStringLiteral("Work"), QStringLiteral("Europe/Berlin"))).text();
    if (name == QLatin1String("fetchIdentities"))
        return await(client.fetchIdentities()).text();
    if (name == QLatin1String("uploadLogo"))
        return await(client.uploadLogo("png", QStringLiteral("a.png"), QStringLiteral("image/png"))).text();
    if (name == QLatin1String("updateEventType"))
        return await(client.updateEventType(someUpdate())).text();
    if (name == QLatin1String("createEventType"))
        return await(client.createEventType({DevIdentities::seededIdentitySlug, QStringLiteral("new"),
                                             QStringLiteral("New"), 15}))
            .text();
    if (name == QLatin1String("deleteEventType"))
        return await(client.deleteEventType(DevIdentities::seededIdentitySlug, DevIdentities::seededEventTypeSlug))
            .text();
    return QStringLiteral("unknown operation ") + name;
}

} // namespace

class TestServerClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.serverclient")); }
    void init() { TestSupport::clearKeychain(); }

    void buildsTheStandardRequest()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        const QString token = f.signIn();
        auto client = f.client();

        QVERIFY(await(client->fetchIdentities()).ok());
        const DevRequest signedIn = f.lastRequest();
        QCOMPARE(signedIn.method, QByteArray("GET"));
        QCOMPARE(signedIn.path, QStringLiteral("/api/identities"));
        QCOMPARE(signedIn.header("Authorization"), "Bearer " + token.toUtf8());
        // The JSON content type goes on every request, with or without a body.
        QCOMPARE(signedIn.header("Content-Type"), QByteArray("application/json"));

        // No token stored: the request still goes out, without Authorization.
        f.auth.signOut();
        TestSupport::storeToken(std::nullopt);
        QCOMPARE(await(client->postSync({})).text(), QStringLiteral("http(401)"));
        QCOMPARE(f.lastRequest().path, QStringLiteral("/api/sync"));
        QVERIFY(f.lastRequest().header("Authorization").isEmpty());
        QCOMPARE(f.lastRequest().header("Content-Type"), QByteArray("application/json"));
    }

    void keepsNoCookiesAndNoCache()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        DevResponse cacheable = DevResponse::json(200, QJsonDocument::fromJson(identitiesBody));
        cacheable.headers = {{"Set-Cookie", "session=abc; Path=/"}, {"Cache-Control", "public, max-age=3600"}};
        f.addCanned("GET", QStringLiteral("/c/api/identities"), cacheable);
        auto client = f.client(QStringLiteral("/c"));

        QVERIFY(await(client->fetchIdentities()).ok());
        QVERIFY(await(client->fetchIdentities()).ok());
        QCOMPARE(f.server.requests().size(), 2);
        QVERIFY(f.lastRequest().header("Cookie").isEmpty());
    }

    // The three status rules side by side, on the same replies.
    void statusRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("plain");    // fetchIdentities
        QTest::addColumn<QString>("detailed"); // createIdentity
        QTest::addColumn<QString>("noContent"); // updateEventType

        const QString ok = QStringLiteral("ok");
        const QString decoding = QStringLiteral("decoding");
        QTest::newRow("200") << 200 << identitiesBody << ok << decoding << ok;
        QTest::newRow("299") << 299 << identitiesBody << ok << decoding << ok;
        QTest::newRow("2xx empty body") << 204 << QByteArray() << decoding << decoding << ok;
        QTest::newRow("2xx bare array") << 200 << QByteArray("[]") << decoding << decoding << ok;
        QTest::newRow("2xx not UTF-8") << 200 << QByteArray("{\"identities\":[\"\xff\"]}") << decoding << decoding << ok;
        // A 1xx reply has no body by definition of HTTP.
        QTest::newRow("199") << 199 << QByteArray() << "http(199)" << "HTTP 199 " << "HTTP 199 ";
        QTest::newRow("300") << 300 << QByteArray("choose") << "http(300)" << "HTTP 300 choose" << "HTTP 300 choose";
        QTest::newRow("304") << 304 << QByteArray() << "http(304)" << "HTTP 304 " << "HTTP 304 ";
        QTest::newRow("404") << 404 << QByteArray("no such thing") << "http(404)" << "HTTP 404 no such thing"
                             << "HTTP 404 no such thing";
        QTest::newRow("500 not UTF-8") << 500 << QByteArray("\xff\xfe oops") << "http(500)" << "HTTP 500 "
                                       << "HTTP 500 ";
        QTest::newRow("503 JSON body") << 503 << QByteArray(R"({"error":"down"})") << "http(503)"
                                       << R"(HTTP 503 {"error":"down"})" << R"(HTTP 503 {"error":"down"})";
    }

    void statusRules()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, plain);
        QFETCH(QString, detailed);
        QFETCH(QString, noContent);

        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        DevResponse reply = DevResponse::text(status, QString());
        reply.body = body;
        for (const auto &[method, path] : {std::pair{"GET", "/s/api/identities"}, std::pair{"POST", "/s/api/identities"},
                                           std::pair{"PUT", "/s/api/event-types"}})
            f.addCanned(method, QString::fromLatin1(path), reply);
        auto client = f.client(QStringLiteral("/s"));

        QCOMPARE(runOperation(*client, QStringLiteral("fetchIdentities")), plain);
        QCOMPARE(runOperation(*client, QStringLiteral("createIdentity")), detailed);
        QCOMPARE(runOperation(*client, QStringLiteral("updateEventType")), noContent);
        QVERIFY(f.auth.isSignedIn());
    }

    void detailKeepsTheWholeBody()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        const QString message = QStringLiteral("slug taken: ") + QString(300, QLatin1Char('x'));
        f.addCanned("POST", QStringLiteral("/d/api/event-types"), DevResponse::text(409, message));
        auto client = f.client(QStringLiteral("/d"));

        const auto outcome = await(client->createEventType({QStringLiteral("ann"), QStringLiteral("a"), QStringLiteral("A"), 5}));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), ServerError::Kind::HttpDetail);
        QCOMPARE(outcome.error->status(), 409);
        QCOMPARE(outcome.error->text(), message);
    }

    // Every operation of the client against a session the backend no longer accepts.
    void unauthorized_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("signsOut");
        QTest::addColumn<QString>("error");

        const QString plain = QStringLiteral("http(401)");
        const QString detailed = QStringLiteral("HTTP 401 unauthorized");
        QTest::newRow("postSync") << "postSync" << true << plain;
        QTest::newRow("postSources") << "postSources" << true << plain;
        QTest::newRow("syncBlockers") << "syncBlockers" << false << plain;
        QTest::newRow("fetchBookings") << "fetchBookings" << false << plain;
        QTest::newRow("createIdentity") << "createIdentity" << true << detailed;
        QTest::newRow("fetchIdentities") << "fetchIdentities" << true << plain;
        QTest::newRow("uploadLogo") << "uploadLogo" << false << "HTTP 401 invalid upload credential";
        QTest::newRow("updateEventType") << "updateEventType" << true << detailed;
        QTest::newRow("createEventType") << "createEventType" << true << detailed;
        QTest::newRow("deleteEventType") << "deleteEventType" << true << detailed;
    }

    void unauthorized()
    {
        QFETCH(QString, operation);
        QFETCH(bool, signsOut);
        QFETCH(QString, error);

        BackendFixture f;
        QVERIFY(f.listening());
        const QString expired = QStringLiteral("token-the-backend-never-issued");
        f.auth.setJWT(expired);
        auto client = f.client();

        QCOMPARE(runOperation(*client, operation), error);
        QCOMPARE(f.auth.isSignedIn(), !signsOut);
        QCOMPARE(f.auth.showingSignIn(), signsOut);
        QCOMPARE(QCoro::waitFor(Keychain::read(AuthStore::jwtKey)).has_value(), !signsOut);
    }

    void unauthorizedWithoutTokenStillSignsOut()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        CountingRefresher refresher;
        f.auth.setRefresher(&refresher);
        f.auth.setShowingSignIn(true);
        QSignalSpy flagWrites(&f.auth, &AuthStore::showingSignInChanged);
        auto client = f.client();

        // Already signed out and the sheet already asked for: the sign-out runs all the same,
        // and the flag is not written again.
        QCOMPARE(await(client->fetchIdentities()).text(), QStringLiteral("http(401)"));
        QVERIFY(f.lastRequest().header("Authorization").isEmpty());
        QCOMPARE(refresher.stops, 1);
        QVERIFY(f.auth.showingSignIn());
        QCOMPARE(flagWrites.count(), 0);
    }

    void unauthorizedToReplacedTokenKeepsNewSession()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.auth.setJWT(QStringLiteral("old-token-no-longer-accepted"));
        QString fresh;
        // The user signs in anew while the request is on its way.
        connect(&f.server, &DevServer::requestReceived, &f.auth, [&] {
            if (fresh.isEmpty())
                fresh = f.signIn(QStringLiteral("bea@example.com"));
        });
        auto client = f.client();

        QCOMPARE(await(client->fetchIdentities()).text(), QStringLiteral("http(401)"));
        QCOMPARE(f.server.requests().first().bearerToken(), QStringLiteral("old-token-no-longer-accepted"));
        QCOMPARE(f.auth.jwt(), std::optional<QString>(fresh));
        QVERIFY(!f.auth.showingSignIn());
        // The new session works.
        QVERIFY(await(client->fetchIdentities()).ok());
        QCOMPARE(f.lastRequest().bearerToken(), fresh);
    }

    void transportFailureOnClosedPort()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        AuthStore auth;
        ServerClient::Options options;
        options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        options.authStore = &auth;
        ServerClient client(options);

        for (const QString &operation : {QStringLiteral("fetchIdentities"), QStringLiteral("updateEventType"),
                                         QStringLiteral("uploadLogo")}) {
            const QString text = runOperation(client, operation);
            QVERIFY2(text.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(text));
        }
        const auto outcome = await(client.postSync({}));
        QVERIFY(outcome.error && outcome.error->isTransportFailure());
    }

    // Time-outs scaled down: 60 s become 250 ms and the blocker sync's 240 s one second. Two
    // stalled requests and one answered request are in flight together on one client; the
    // answered one is not held up, and the stalled ones end by their own time-outs, the later-sent
    // one first.
    void timeOutsAndRequestsInFlightTogether()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        f.addCanned("POST", QStringLiteral("/t/api/blockers/sync"), DevResponse::never());
        f.addCanned("POST", QStringLiteral("/t/api/sync"), DevResponse::never());
        f.addCanned("GET", QStringLiteral("/t/api/identities"), DevResponse::json(200, QJsonDocument::fromJson(identitiesBody)));
        ServerClient::Options options = f.options(QStringLiteral("/t"));
        options.timeoutScale = 0.25 / 60;
        ServerClient client(options);

        auto blockers = TestSupport::capture(client.syncBlockers({}));
        auto sync = TestSupport::capture(client.postSync({}));
        const auto identities = await(client.fetchIdentities());
        QVERIFY(identities.ok());
        QVERIFY(!blockers.isReady());
        QVERIFY(!sync.isReady());

        const auto syncOutcome = QCoro::waitFor(sync);
        QVERIFY(syncOutcome.error && syncOutcome.error->isTransportFailure());
        QVERIFY2(syncOutcome.text().contains(QStringLiteral("timed out")), qPrintable(syncOutcome.text()));
        QVERIFY(!blockers.isReady());

        const auto blockersOutcome = QCoro::waitFor(blockers);
        QVERIFY2(blockersOutcome.text().contains(QStringLiteral("timed out")), qPrintable(blockersOutcome.text()));
        QCOMPARE(f.server.requests().size(), 3);
    }

    void redirectsStayWithinTheOrigin()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        const auto redirect = [](const QByteArray &location) {
            DevResponse r = DevResponse::empty(302);
            r.headers = {{"Location", location}};
            return r;
        };
        f.addCanned("GET", QStringLiteral("/same/api/identities"), redirect("/moved/api/identities"));
        f.addCanned("GET", QStringLiteral("/moved/api/identities"), DevResponse::json(200, QJsonDocument::fromJson(identitiesBody)));
        // localhost and 127.0.0.1 are different origins.
        f.addCanned("GET", QStringLiteral("/other/api/identities"),
                    redirect(QStringLiteral("http://localhost:%1/moved/api/identities").arg(f.server.port()).toUtf8()));

        QVERIFY(await(f.client(QStringLiteral("/same"))->fetchIdentities()).ok());
        QCOMPARE(f.lastRequest().path, QStringLiteral("/moved/api/identities"));
        f.server.clearRequests();

        QCOMPARE(await(f.client(QStringLiteral("/other"))->fetchIdentities()).text(), QStringLiteral("http(302)"));
        QCOMPARE(f.server.requests().size(), 1);
    }

    // Addresses that are not HTTP give replies without a status: "not an HTTP reply".
    void replyThatIsNotHttp()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("api")));
        QFile file(dir.filePath(QStringLiteral("api/identities")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(identitiesBody);
        file.close();

        AuthStore auth;
        ServerClient::Options options;
        options.baseUrl = QUrl::fromLocalFile(dir.path());
        options.authStore = &auth;
        ServerClient client(options);
        QCOMPARE(await(client.fetchIdentities()).text(), QStringLiteral("http(-1)"));
        QCOMPARE(await(client.updateEventType(someUpdate())).text(), QStringLiteral("transport"));
        QVERIFY(!auth.showingSignIn());
    }

    void operationOutlivesItsClient()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        auto task = client->fetchIdentities();
        client.reset();
        const auto outcome = await(std::move(task));
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value->size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestServerClient)
#include "tst_server_client.moc"
