// The backend client's common behaviour over real HTTP: how requests are built, the reply rules,
// the sign-out on 401 and undecodable replies (one table over every operation), transport
// failures, time-outs and requests in flight together.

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
const QByteArray uploadCredential = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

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

QDateTime utc(int day, int hour)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0), Qt::UTC);
}

PollPatch somePatch()
{
    PollPatch p;
    p.title = QStringLiteral("Planning");
    p.durationMin = 45;
    p.openToAnyone = true;
    return p;
}

// What one operation ended with: "ok" or the display text of its error, and the error's kind.
struct Ran {
    QString text;
    std::optional<ServerError::Kind> kind;
};

template <class T>
Ran ran(const Outcome<T> &outcome)
{
    return Ran{outcome.text(), outcome.error ? std::optional(outcome.error->kind()) : std::nullopt};
}

// Runs one operation of the client by name, with arguments the backend would accept.
Ran runOperation(ServerClient &client, const QString &name)
{
    const QString ann = DevIdentities::seededIdentitySlug;
    const qint64 id = 42;
    const QDateTime t = utc(2, 9);
    // Calendar sync.
    if (name == QLatin1String("postSync"))
        return ran(await(client.postSync({{t, t.addSecs(3600)}})));
    if (name == QLatin1String("postSources"))
        return ran(await(client.postSources({})));
    if (name == QLatin1String("syncBlockers"))
        return ran(await(client.syncBlockers({})));
    if (name == QLatin1String("fetchBookings"))
        return ran(await(client.fetchBookings(t)));
    // Identities and event types.
    if (name == QLatin1String("createIdentity"))
        return ran(await(client.createIdentity(QStringLiteral("Work"), QStringLiteral("Europe/Berlin"))));
    if (name == QLatin1String("fetchIdentities"))
        return ran(await(client.fetchIdentities()));
    if (name == QLatin1String("uploadLogo"))
        return ran(await(client.uploadLogo("png", QStringLiteral("a.png"), QStringLiteral("image/png"))));
    if (name == QLatin1String("updateEventType"))
        return ran(await(client.updateEventType(someUpdate())));
    if (name == QLatin1String("createEventType"))
        return ran(await(client.createEventType({ann, QStringLiteral("new"), QStringLiteral("New"), 15})));
    if (name == QLatin1String("deleteEventType"))
        return ran(await(client.deleteEventType(ann, DevIdentities::seededEventTypeSlug)));
    // Polls, their messages and proposals.
    if (name == QLatin1String("createPoll"))
        return ran(await(client.createPoll(ann, QStringLiteral("Planning"), std::nullopt, 30, false, {utc(10, 9)}, std::nullopt)));
    if (name == QLatin1String("listPolls"))
        return ran(await(client.listPolls()));
    if (name == QLatin1String("getPoll"))
        return ran(await(client.getPoll(id)));
    if (name == QLatin1String("patchPoll"))
        return ran(await(client.patchPoll(id, somePatch())));
    if (name == QLatin1String("addPollSlots"))
        return ran(await(client.addPollSlots(id, {utc(11, 9)}, somePatch())));
    if (name == QLatin1String("sendPollInvites"))
        return ran(await(client.sendPollInvites(id)));
    if (name == QLatin1String("deletePoll"))
        return ran(await(client.deletePoll(id)));
    if (name == QLatin1String("closePoll"))
        return ran(await(client.closePoll(id, utc(10, 9), std::nullopt, std::nullopt)));
    if (name == QLatin1String("aiAnnouncePoll"))
        return ran(await(client.aiAnnouncePoll(id, utc(10, 9), QStringLiteral("short"))));
    if (name == QLatin1String("aiSuggestNudge"))
        return ran(await(client.aiSuggestNudge(id, QString())));
    if (name == QLatin1String("sendNudge"))
        return ran(await(client.sendNudge(id, {QStringLiteral("Reminder"), QStringLiteral("Please vote"), std::nullopt})));
    if (name == QLatin1String("aiFollowupDraft"))
        return ran(await(client.aiFollowupDraft(id, QStringLiteral("https://docs.example/d/1"), QString())));
    if (name == QLatin1String("sendFollowup"))
        return ran(await(client.sendFollowup(id, {QStringLiteral("https://docs.example/d/1"), QStringLiteral("reader"),
                                                  QStringLiteral("Notes"), QStringLiteral("Here")})));
    if (name == QLatin1String("createProposal"))
        return ran(await(client.createProposal(ann, DevIdentities::seededEventTypeSlug, {utc(10, 9)})));
    // The account and the backend's Claude login.
    if (name == QLatin1String("fetchMe"))
        return ran(await(client.fetchMe()));
    if (name == QLatin1String("exportUserData"))
        return ran(await(client.exportUserData()));
    if (name == QLatin1String("setAnthropicKey"))
        return ran(await(client.setAnthropicKey(QStringLiteral("sk-ant-1"))));
    if (name == QLatin1String("clearAnthropicKey"))
        return ran(await(client.clearAnthropicKey()));
    if (name == QLatin1String("deleteAccount"))
        return ran(await(client.deleteAccount()));
    if (name == QLatin1String("claudeStatus"))
        return ran(await(client.claudeStatus()));
    if (name == QLatin1String("claudeStartLogin"))
        return ran(await(client.claudeStartLogin()));
    if (name == QLatin1String("claudeSubmitCode"))
        return ran(await(client.claudeSubmitCode(QStringLiteral("abc"))));
    if (name == QLatin1String("claudeCancelLogin"))
        return ran(await(client.claudeCancelLogin()));
    return Ran{QStringLiteral("unknown operation ") + name, std::nullopt};
}

// The body a row expects: this exact body, none, or any (the operation's own test checks it).
const QByteArray anyBody = "<any>";

// Every operation of the client with its request and the rules it follows.
// `body`: the exact request body, empty for none, or anyBody.
// `refusal`: what a 503 with the body "down" gives: "http(503)" (the status only) or
// "HTTP 503 down" (with the reply's text); a 401 gives the same form.
// `signsOut`: whether a 401 ends the session.
// `decoding`: what a 2xx JSON object without the reply's keys gives: "ok" (nothing is decoded),
// "decoding", or "decoder" (the decoder's own error, naming what is missing).
void operationTable()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("signsOut");
    QTest::addColumn<QString>("decoding");

    const QString plain = QStringLiteral("http(503)");
    const QString detailed = QStringLiteral("HTTP 503 down");
    const auto row = [](const char *op, const char *method, const char *path, const QByteArray &body,
                        const QString &refusal, bool signsOut, const char *decoding) {
        QTest::newRow(op) << QString::fromLatin1(op) << QByteArray(method) << QString::fromLatin1(path) << body << refusal
                          << signsOut << QString::fromLatin1(decoding);
    };
    row("postSync", "POST", "/api/sync", anyBody, plain, true, "ok");
    row("postSources", "POST", "/api/sources", R"({"sources":[]})", plain, true, "ok");
    row("syncBlockers", "POST", "/api/blockers/sync", anyBody, plain, false, "decoding");
    row("fetchBookings", "GET", "/api/bookings", {}, plain, false, "decoding");
    row("createIdentity", "POST", "/api/identities", anyBody, detailed, true, "decoding");
    row("fetchIdentities", "GET", "/api/identities", {}, plain, true, "decoding");
    row("uploadLogo", "POST", "/api/uploads/logo", anyBody, detailed, false, "decoder");
    row("updateEventType", "PUT", "/api/event-types", anyBody, detailed, true, "ok");
    row("createEventType", "POST", "/api/event-types", anyBody, detailed, true, "ok");
    row("deleteEventType", "DELETE", "/api/event-types", anyBody, detailed, true, "ok");
    row("createPoll", "POST", "/api/polls", anyBody, detailed, false, "decoder");
    row("listPolls", "GET", "/api/polls", {}, plain, false, "decoder");
    row("getPoll", "GET", "/api/polls/42", {}, plain, false, "decoder");
    row("patchPoll", "PATCH", "/api/polls/42", anyBody, detailed, true, "ok");
    row("addPollSlots", "PATCH", "/api/polls/42", anyBody, detailed, true, "ok");
    row("sendPollInvites", "POST", "/api/polls/42/send-invites", {}, detailed, false, "decoder");
    row("deletePoll", "DELETE", "/api/polls/42", {}, detailed, true, "ok");
    row("closePoll", "POST", "/api/polls/42/close", anyBody, detailed, false, "decoder");
    row("aiAnnouncePoll", "POST", "/api/polls/42/ai-announce", anyBody, detailed, false, "decoder");
    row("aiSuggestNudge", "POST", "/api/polls/42/ai-suggest", anyBody, detailed, false, "decoder");
    row("sendNudge", "POST", "/api/polls/42/nudge", anyBody, detailed, false, "decoder");
    row("aiFollowupDraft", "POST", "/api/polls/42/ai-followup-draft", anyBody, detailed, false, "decoder");
    row("sendFollowup", "POST", "/api/polls/42/followup", anyBody, detailed, false, "decoder");
    row("createProposal", "POST", "/api/proposals", anyBody, detailed, false, "decoding");
    row("fetchMe", "GET", "/api/user/me", {}, plain, true, "decoding");
    row("exportUserData", "GET", "/api/user/export", {}, plain, true, "ok");
    row("setAnthropicKey", "PUT", "/api/user/anthropic-key", R"({"key":"sk-ant-1"})", detailed, true, "ok");
    row("clearAnthropicKey", "DELETE", "/api/user/anthropic-key", {}, detailed, true, "ok");
    row("deleteAccount", "DELETE", "/api/user", {}, detailed, true, "ok");
    row("claudeStatus", "GET", "/api/admin/claude/status", {}, plain, false, "decoder");
    row("claudeStartLogin", "POST", "/api/admin/claude/start-login", "{}", detailed, false, "decoder");
    row("claudeSubmitCode", "POST", "/api/admin/claude/submit-code", R"({"code":"abc"})", detailed, true, "ok");
    row("claudeCancelLogin", "POST", "/api/admin/claude/cancel", "{}", detailed, true, "ok");
}

// A client at `prefix` whose logo uploads carry `uploadCredential`.
std::unique_ptr<ServerClient> clientWithCredential(const BackendFixture &f, const QString &prefix)
{
    ServerClient::Options options = f.options(prefix);
    options.uploadCredential = uploadCredential;
    return std::make_unique<ServerClient>(options);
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

        QCOMPARE(runOperation(*client, QStringLiteral("fetchIdentities")).text, plain);
        QCOMPARE(runOperation(*client, QStringLiteral("createIdentity")).text, detailed);
        QCOMPARE(runOperation(*client, QStringLiteral("updateEventType")).text, noContent);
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

    // Each operation's request line, credential and reply rule, on a canned refusal.
    void requestAndStatusRule_data() { operationTable(); }
    void requestAndStatusRule()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, refusal);

        BackendFixture f;
        QVERIFY(f.listening());
        const QString token = f.signIn();
        f.addCanned(method, QStringLiteral("/c") + path, DevResponse::text(503, QStringLiteral("down")));
        auto client = clientWithCredential(f, QStringLiteral("/c"));

        QCOMPARE(runOperation(*client, operation).text, refusal);
        QCOMPARE(f.server.requests().size(), 1);
        const DevRequest &request = f.lastRequest();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, QStringLiteral("/c") + path);
        if (operation == QLatin1String("uploadLogo")) {
            // The upload credential, never the session token, and a multipart body.
            QCOMPARE(request.header("Authorization"), "Bearer " + uploadCredential);
            QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
        } else {
            // Bodiless requests too carry the token and the JSON content type.
            QCOMPARE(request.bearerToken(), token);
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        }
        if (body == anyBody)
            QVERIFY(!request.body.isEmpty());
        else
            QCOMPARE(request.body, body);
        QVERIFY(f.auth.isSignedIn());
    }

    // A session the backend no longer accepts: a 401 in the operation's reply form, and the
    // session ends only where the operation's rule says so.
    void unauthorized_data() { operationTable(); }
    void unauthorized()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, refusal);
        QFETCH(bool, signsOut);

        BackendFixture f;
        QVERIFY(f.listening());
        f.auth.setJWT(QStringLiteral("token-the-backend-never-issued"));
        f.addCanned(method, QStringLiteral("/c") + path, DevResponse::text(401, QStringLiteral("unauthorized")));
        auto client = clientWithCredential(f, QStringLiteral("/c"));

        const QString expected = refusal.startsWith(QLatin1String("http(")) ? QStringLiteral("http(401)")
                                                                           : QStringLiteral("HTTP 401 unauthorized");
        QCOMPARE(runOperation(*client, operation).text, expected);
        QCOMPARE(f.auth.isSignedIn(), !signsOut);
        QCOMPARE(f.auth.showingSignIn(), signsOut);
        QCOMPARE(QCoro::waitFor(Keychain::read(AuthStore::jwtKey)).has_value(), !signsOut);
    }

    // A 2xx reply without the keys of the operation's reply record.
    void undecodableReply_data() { operationTable(); }
    void undecodableReply()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, decoding);

        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        f.addCanned(method, QStringLiteral("/c") + path, DevResponse::json(200, QJsonObject{{QStringLiteral("unexpected"), true}}));
        auto client = clientWithCredential(f, QStringLiteral("/c"));

        const Ran outcome = runOperation(*client, operation);
        if (decoding == QLatin1String("ok")) {
            QCOMPARE(outcome.text, QStringLiteral("ok"));
        } else if (decoding == QLatin1String("decoding")) {
            QCOMPARE(outcome.text, QStringLiteral("decoding"));
        } else {
            QCOMPARE(outcome.kind, std::optional(ServerError::Kind::DecoderError));
            QVERIFY2(outcome.text.contains(QStringLiteral("missing")), qPrintable(outcome.text));
        }
        QVERIFY(f.auth.isSignedIn());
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
            const QString text = runOperation(client, operation).text;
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
