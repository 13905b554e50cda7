// The Claude login store against the development backend: refresh, the login from start to
// connected, wrong codes, cancel, the polling loop's ends, error texts, and a store that goes away
// while requests or the loop are still running.

#include "backend/support/server_test_support.h"
#include "common/closed_port.h"
#include "platform/url_opener.h"
#include "settings/claude_login_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(DevResponse)

namespace {

// Short enough for the tests, long enough that the loop's first request never comes at once.
constexpr auto fastPoll = 10ms;

const QString statusPath = QStringLiteral("/api/admin/claude/status");
const QString startPath = QStringLiteral("/api/admin/claude/start-login");
const QString submitPath = QStringLiteral("/api/admin/claude/submit-code");
const QString cancelPath = QStringLiteral("/api/admin/claude/cancel");
// Where the tests put routes of their own.
const QString canned = QStringLiteral("/t");

DevResponse statusReply(bool inFlight, const QString &word, bool credentialsPresent = false)
{
    return DevResponse::json(200, QJsonObject{{QStringLiteral("inFlight"), inFlight},
                                              {QStringLiteral("status"), word},
                                              {QStringLiteral("needsCode"), word == QStringLiteral("awaiting_code")},
                                              {QStringLiteral("credentialsPresent"), credentialsPresent}});
}

// Replies given one after another on a route; the last one repeats. The test may re-fill the list.
using Lineup = std::shared_ptr<QList<DevResponse>>;

Lineup lineUp(DevServer &server, const QByteArray &method, const QString &path, QList<DevResponse> replies)
{
    auto queue = std::make_shared<QList<DevResponse>>(std::move(replies));
    server.addRoute(method, path, [queue](const DevRequest &, const QStringList &) {
        return queue->size() > 1 ? queue->takeFirst() : queue->value(0, DevResponse::empty(500));
    });
    return queue;
}

int requestsTo(const DevServer &server, const QString &path)
{
    int count = 0;
    for (const DevRequest &request : server.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

QString submittedCode(const DevServer &server)
{
    for (auto it = server.requests().crbegin(); it != server.requests().crend(); ++it) {
        if (it->path == submitPath)
            return QJsonDocument::fromJson(it->body).object().value(QStringLiteral("code")).toString();
    }
    return {};
}

// What the same status request gives a client of its own: the store shows exactly this text.
QString plainStatusText(const ServerClient::Options &options)
{
    ServerClient client(options);
    return TestSupport::await(client.claudeStatus()).text();
}

// Runs the event loop for a good many poll intervals, so a loop that should have ended would have
// asked again by now.
void letLoopsRun()
{
    QTest::qWait(int(fastPoll.count()) * 20);
}

} // namespace

class TestClaudeLoginStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.claudeloginstore"));
    }
    void init()
    {
        TestSupport::clearKeychain();
        UrlOpener::setHandlerForTesting({});
    }
    void cleanup() { UrlOpener::setHandlerForTesting({}); }

    void refreshPublishesTheBackendsState()
    {
        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        ClaudeLoginStore store(b.options());
        QSignalSpy statusChanged(&store, &ClaudeLoginStore::statusChanged);
        QVERIFY(!store.status());
        QVERIFY(!store.isPolling());

        QCoro::waitFor(store.refresh());
        QCOMPARE(b.lastRequest().path, statusPath);
        QCOMPARE(statusChanged.size(), 1);
        QVERIFY(store.status());
        QCOMPARE(store.status()->status, QStringLiteral("idle"));
        QVERIFY(!store.status()->inFlight);
        QVERIFY(!store.status()->credentialsPresent);
        QCOMPARE(store.lastError(), std::nullopt);

        b.claude().setCredentialsPresent(true);
        QCoro::waitFor(store.refresh());
        QVERIFY(store.status()->credentialsPresent);

        // A login running on the backend is shown, but a refresh never starts polling.
        b.claude().start(QUrl(QStringLiteral("https://login.example.test/authorize")));
        QCoro::waitFor(store.refresh());
        QVERIFY(store.status()->inFlight);
        QCOMPARE(store.status()->url, std::optional<QString>(QStringLiteral("https://login.example.test/authorize")));
        QVERIFY(!store.isPolling());
        const int asked = requestsTo(b.server, statusPath);
        letLoopsRun();
        QCOMPARE(requestsTo(b.server, statusPath), asked);
    }

    // A failed refresh keeps the last state and shows the error's display text with no prefix; the
    // next good one clears it again. (How each failure reads, and who signs out on 401, is the
    // client's operation table.)
    void failedRefreshKeepsTheStatus_data()
    {
        QTest::addColumn<DevResponse>("failure");
        QTest::addColumn<QString>("error");

        QTest::newRow("503 with a body shows the status only")
            << DevResponse::text(503, QStringLiteral("down for maintenance")) << QStringLiteral("http(503)");
    }

    void failedRefreshKeepsTheStatus()
    {
        QFETCH(DevResponse, failure);
        QFETCH(QString, error);

        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        Lineup replies = lineUp(b.server, "GET", canned + statusPath, {statusReply(false, QStringLiteral("success"), true), failure});
        ClaudeLoginStore store(b.options(canned));
        QSignalSpy errorChanged(&store, &ClaudeLoginStore::lastErrorChanged);

        QCoro::waitFor(store.refresh());
        QVERIFY(store.status()->credentialsPresent);
        QCoro::waitFor(store.refresh());

        QCOMPARE(store.lastError(), std::optional<QString>(error));
        QCOMPARE(store.lastErrorText(), error);
        QCOMPARE(errorChanged.size(), 1);
        QVERIFY(store.status()->credentialsPresent);
        QCOMPARE(store.status()->status, QStringLiteral("success"));
        QVERIFY(b.auth.isSignedIn());

        *replies = {statusReply(false, QStringLiteral("idle"))};
        QCoro::waitFor(store.refresh());
        QCOMPARE(store.lastError(), std::nullopt);
        QCOMPARE(store.status()->status, QStringLiteral("idle"));
    }

    void loginConnectsWithTheRightCode()
    {
        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        ClaudeLoginStore store(b.options());
        store.setPollInterval(fastPoll);

        QCoro::waitFor(store.startLogin());
        QCOMPARE(b.lastRequest().path, startPath);
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(store.status());
        QCOMPARE(store.status()->status, QStringLiteral("awaiting_code"));
        QVERIFY(store.status()->inFlight);
        QUrl login = b.server.baseUrl();
        login.setPath(QStringLiteral("/dev/claude/authorize"));
        QCOMPARE(store.status()->url, std::optional<QString>(login.toString()));
        QVERIFY(store.isPolling());
        // The first status request comes one interval after the start reply, not at once.
        QCOMPARE(requestsTo(b.server, statusPath), 0);
        // It keeps asking while the backend waits for the code.
        QVERIFY(QTest::qWaitFor([&] { return requestsTo(b.server, statusPath) >= 3; }, 10000));
        QVERIFY(store.isPolling());

        QCoro::waitFor(store.submitCode(DevClaude::acceptedCode));
        QCOMPARE(store.lastError(), std::nullopt);
        // The loop picks up the connection and ends with it.
        QVERIFY(QTest::qWaitFor([&] { return !store.isPolling(); }, 10000));
        QCOMPARE(store.status()->status, QStringLiteral("success"));
        QVERIFY(store.status()->credentialsPresent);
        QVERIFY(!store.status()->inFlight);
        QCOMPARE(store.lastError(), std::nullopt);

        const int asked = requestsTo(b.server, statusPath);
        letLoopsRun();
        QCOMPARE(requestsTo(b.server, statusPath), asked);
    }

    void wrongCodeKeepsWaiting()
    {
        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        ClaudeLoginStore store(b.options());
        store.setPollInterval(fastPoll);
        QCoro::waitFor(store.startLogin());

        // Sent exactly as typed, blanks included.
        QCoro::waitFor(store.submitCode(QStringLiteral(" not-the-code ")));
        QCOMPARE(submittedCode(b.server), QStringLiteral(" not-the-code "));
        QCOMPARE(store.lastError(), std::optional<QString>(QStringLiteral("HTTP 400 ") + DevClaude::wrongCodeMessage));
        QVERIFY(store.isPolling());

        // The loop shows the backend's own complaint and goes on; it never clears the store's error.
        QVERIFY(QTest::qWaitFor([&] { return store.status()->errorMessage == DevClaude::wrongCodeMessage; }, 10000));
        QCOMPARE(store.status()->status, QStringLiteral("awaiting_code"));
        QVERIFY(store.status()->inFlight);
        QVERIFY(store.isPolling());
        QCOMPARE(store.lastError(), std::optional<QString>(QStringLiteral("HTTP 400 ") + DevClaude::wrongCodeMessage));

        // The next try starts clean and connects.
        QCoro::waitFor(store.submitCode(DevClaude::acceptedCode));
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !store.isPolling(); }, 10000));
        QVERIFY(store.status()->credentialsPresent);
        QCOMPARE(store.status()->errorMessage, std::nullopt);
    }

    // The code goes out whatever the store last saw; the backend's refusal is the error text.
    void submitCodeFailures_data()
    {
        QTest::addColumn<bool>("issuedToken");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("signsOut");

        QTest::newRow("no login waiting") << true << QStringLiteral("HTTP 409 no login is waiting for a code") << false;
        QTest::newRow("session the backend refuses") << false << QStringLiteral("HTTP 401 unauthorized") << true;
    }

    void submitCodeFailures()
    {
        QFETCH(bool, issuedToken);
        QFETCH(QString, error);
        QFETCH(bool, signsOut);

        BackendFixture b;
        QVERIFY(b.listening());
        if (issuedToken)
            b.signIn();
        else
            b.auth.setJWT(QStringLiteral("a-token-this-backend-never-issued"));
        ClaudeLoginStore store(b.options());

        QCoro::waitFor(store.submitCode(DevClaude::acceptedCode));
        QCOMPARE(b.lastRequest().path, submitPath);
        QCOMPARE(store.lastError(), std::optional<QString>(error));
        QCOMPARE(b.auth.isSignedIn(), !signsOut);
        QVERIFY(!store.status());
        QVERIFY(!store.isPolling());
    }

    // A refused start shows the refusal, keeps the state and starts no polling.
    void startLoginFailures_data()
    {
        QTest::addColumn<DevResponse>("failure");
        QTest::addColumn<QString>("error");

        const QString longBody = QString(100, QLatin1Char('a')) + QString(100, QLatin1Char('b'));
        QTest::newRow("long refusal is cut to 160 characters")
            << DevResponse::text(500, longBody) << QStringLiteral("HTTP 500 ") + longBody.left(160);
    }

    void startLoginFailures()
    {
        QFETCH(DevResponse, failure);
        QFETCH(QString, error);

        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        lineUp(b.server, "GET", canned + statusPath, {statusReply(false, QStringLiteral("idle"))});
        // The start route notes the error line as it stood while the request was out.
        QList<DevResponse> startReplies{failure};
        QPointer<ClaudeLoginStore> observed;
        std::optional<QString> errorWhileAsking = QStringLiteral("not asked");
        b.server.addRoute("POST", canned + startPath, [&](const DevRequest &, const QStringList &) {
            if (observed)
                errorWhileAsking = observed->lastError();
            return startReplies.value(0);
        });
        ClaudeLoginStore store(b.options(canned));
        store.setPollInterval(fastPoll);
        QCoro::waitFor(store.refresh());

        QCoro::waitFor(store.startLogin());
        QCOMPARE(store.lastError(), std::optional<QString>(error));
        QCOMPARE(store.status()->status, QStringLiteral("idle"));
        QVERIFY(!store.isPolling());
        QVERIFY(b.auth.isSignedIn());
        letLoopsRun();
        QCOMPARE(requestsTo(b.server, canned + statusPath), 1);

        // The next start clears the old error before it asks, and polls once it has succeeded.
        observed = &store;
        startReplies = {statusReply(true, QStringLiteral("starting"))};
        QCoro::waitFor(store.startLogin());
        QCOMPARE(errorWhileAsking, std::nullopt);
        QCOMPARE(store.lastError(), std::nullopt);
        QCOMPARE(store.status()->status, QStringLiteral("starting"));
        QVERIFY(store.isPolling());
        QVERIFY(QTest::qWaitFor([&] { return !store.isPolling(); }, 10000));
    }

    // Where the loop ends: a reply with no login running (published first), or the first failure.
    void pollingEnds_data()
    {
        QTest::addColumn<DevResponse>("startReply");
        QTest::addColumn<QList<DevResponse>>("statusReplies");
        QTest::addColumn<int>("polls");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("error");

        QTest::newRow("start reply already finished: one poll")
            << statusReply(false, QStringLiteral("success"), true)
            << QList<DevResponse>{statusReply(false, QStringLiteral("success"), true)} << 1 << QStringLiteral("success")
            << QString();
        QTest::newRow("runs until the backend finishes")
            << statusReply(true, QStringLiteral("starting"))
            << QList<DevResponse>{statusReply(true, QStringLiteral("awaiting_url")),
                                  statusReply(true, QStringLiteral("awaiting_code")),
                                  statusReply(true, QStringLiteral("completing")),
                                  statusReply(false, QStringLiteral("error"))}
            << 4 << QStringLiteral("error") << QString();
        QTest::newRow("a failed poll ends it, status kept")
            << statusReply(true, QStringLiteral("awaiting_code"))
            << QList<DevResponse>{statusReply(true, QStringLiteral("awaiting_code")),
                                  DevResponse::text(503, QStringLiteral("busy"))}
            << 2 << QStringLiteral("awaiting_code") << QStringLiteral("http(503)");
    }

    void pollingEnds()
    {
        QFETCH(DevResponse, startReply);
        QFETCH(QList<DevResponse>, statusReplies);
        QFETCH(int, polls);
        QFETCH(QString, word);
        QFETCH(QString, error);

        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        lineUp(b.server, "POST", canned + startPath, {startReply});
        Lineup replies = lineUp(b.server, "GET", canned + statusPath, statusReplies);
        ClaudeLoginStore store(b.options(canned));
        store.setPollInterval(fastPoll);

        QCoro::waitFor(store.startLogin());
        QVERIFY(store.isPolling());
        QCOMPARE(requestsTo(b.server, canned + statusPath), 0);
        QVERIFY(QTest::qWaitFor([&] { return !store.isPolling(); }, 10000));
        QCOMPARE(store.status()->status, word);
        QCOMPARE(store.lastErrorText(), error);
        QCOMPARE(requestsTo(b.server, canned + statusPath), polls);
        letLoopsRun();
        QCOMPARE(requestsTo(b.server, canned + statusPath), polls);

        // Only another operation changes the state now; a good refresh clears the loop's error.
        *replies = {statusReply(false, QStringLiteral("idle"))};
        QCoro::waitFor(store.refresh());
        QCOMPARE(store.lastError(), std::nullopt);
        QCOMPARE(store.status()->status, QStringLiteral("idle"));
    }

    // A second start replaces the loop: the first one ends without asking again, and a reply of
    // its still on the way is dropped, not published over the new start's state.
    void restartReplacesTheLoop()
    {
        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        lineUp(b.server, "POST", canned + startPath, {statusReply(true, QStringLiteral("awaiting_code"))});
        bool restarted = false;
        // After the restart the backend still says a login runs, so a loop that was not replaced
        // would go on asking; the word tells its replies apart from the new start's.
        b.server.addRoute("GET", canned + statusPath, [&](const DevRequest &, const QStringList &) {
            return statusReply(true, restarted ? QStringLiteral("old_loop") : QStringLiteral("awaiting_code"));
        });
        ClaudeLoginStore store(b.options(canned));
        store.setPollInterval(fastPoll);
        QCoro::waitFor(store.startLogin());
        QVERIFY(QTest::qWaitFor([&] { return requestsTo(b.server, canned + statusPath) >= 2; }, 10000));

        // The new loop waits far longer than the test runs: whatever asks from now on is the old one.
        store.setPollInterval(std::chrono::hours(1));
        QCoro::waitFor(store.startLogin());
        restarted = true;
        QVERIFY(store.isPolling());
        // A poll sent just before the restart may still land; after it, none.
        letLoopsRun();
        const int polls = requestsTo(b.server, canned + statusPath);
        letLoopsRun();
        QCOMPARE(requestsTo(b.server, canned + statusPath), polls);
        QCOMPARE(store.status()->status, QStringLiteral("awaiting_code"));
        QVERIFY(store.isPolling());
    }

    void cancelStopsPollingAndRefreshes()
    {
        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        ClaudeLoginStore store(b.options());
        store.setPollInterval(fastPoll);
        QCoro::waitFor(store.startLogin());
        QVERIFY(QTest::qWaitFor([&] { return requestsTo(b.server, statusPath) >= 1; }, 10000));

        QCoro::waitFor(store.cancel());
        QVERIFY(!store.isPolling());
        const QList<DevRequest> &requests = b.server.requests();
        QCOMPARE(requests.at(requests.size() - 2).path, cancelPath);
        QCOMPARE(requests.last().path, statusPath);
        QCOMPARE(store.status()->status, QStringLiteral("cancelled"));
        QVERIFY(!store.status()->inFlight);
        QCOMPARE(store.lastError(), std::nullopt);

        // The stopped loop does not ask again.
        const int asked = requestsTo(b.server, statusPath);
        letLoopsRun();
        QCOMPARE(requestsTo(b.server, statusPath), asked);
    }

    // A poll that is on its way when cancel stops the loop is dropped on arrival: its reply or its
    // failure never shows, so the state goes straight to what the refresh after the cancel says.
    void stoppedLoopPublishesNothing_data()
    {
        QTest::addColumn<DevResponse>("lateReply");
        QTest::newRow("late state") << statusReply(true, QStringLiteral("completing"));
        QTest::newRow("late failure") << DevResponse::text(503, QStringLiteral("busy"));
    }

    void stoppedLoopPublishesNothing()
    {
        QFETCH(DevResponse, lateReply);

        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        lineUp(b.server, "POST", canned + startPath, {statusReply(true, QStringLiteral("awaiting_code"))});
        lineUp(b.server, "POST", canned + cancelPath, {DevResponse::empty(204)});
        ClaudeLoginStore store(b.options(canned));
        store.setPollInterval(fastPoll);
        // The first poll cancels the login while its own request is out.
        std::optional<QCoro::Task<>> cancelling;
        int polls = 0;
        b.server.addRoute("GET", canned + statusPath, [&](const DevRequest &, const QStringList &) {
            if (++polls == 1) {
                cancelling.emplace(store.cancel());
                return lateReply;
            }
            return statusReply(false, QStringLiteral("cancelled"));
        });

        QCoro::waitFor(store.startLogin());
        QStringList words;
        connect(&store, &ClaudeLoginStore::statusChanged, this, [&] { words.append(store.status()->status); });
        QSignalSpy errorChanged(&store, &ClaudeLoginStore::lastErrorChanged);
        QVERIFY(QTest::qWaitFor([&] { return cancelling.has_value(); }, 10000));
        QCoro::waitFor(std::move(*cancelling));

        QCOMPARE(polls, 2);
        QCOMPARE(words, QStringList{QStringLiteral("cancelled")});
        QCOMPARE(errorChanged.size(), 0);
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(!store.isPolling());
    }

    // The cancel request's own failure shows nowhere; the refresh after it decides the error line.
    void cancelFailureIsSilent_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("backend refuses the cancel") << true;
        QTest::newRow("backend unreachable") << false;
    }

    void cancelFailureIsSilent()
    {
        QFETCH(bool, reachable);

        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        lineUp(b.server, "POST", canned + cancelPath, {DevResponse::text(500, QStringLiteral("cannot cancel"))});
        lineUp(b.server, "GET", canned + statusPath, {statusReply(false, QStringLiteral("idle"))});
        ServerClient::Options options = b.options(canned);
        if (!reachable)
            options.baseUrl = TestSupport::closedPort();
        ClaudeLoginStore store(options);
        QSignalSpy errorChanged(&store, &ClaudeLoginStore::lastErrorChanged);

        QCoro::waitFor(store.cancel());
        if (reachable) {
            QCOMPARE(requestsTo(b.server, canned + cancelPath), 1);
            QCOMPARE(errorChanged.size(), 0);
            QCOMPARE(store.lastError(), std::nullopt);
            QCOMPARE(store.status()->status, QStringLiteral("idle"));
        } else {
            QVERIFY(!store.status());
            QVERIFY(!store.lastErrorText().isEmpty());
            QCOMPARE(store.lastErrorText(), plainStatusText(options));
        }
    }

    // Every operation against a backend that is not there ends in the transfer's own description.
    void unreachableBackend()
    {
        AuthStore auth;
        ServerClient::Options options;
        options.baseUrl = TestSupport::closedPort();
        options.authStore = &auth;
        const QString refused = plainStatusText(options);
        QVERIFY(!refused.isEmpty());
        QVERIFY(!refused.startsWith(QStringLiteral("HTTP")));

        ClaudeLoginStore store(options);
        store.setPollInterval(fastPoll);
        QCoro::waitFor(store.refresh());
        QCOMPARE(store.lastErrorText(), refused);
        QCoro::waitFor(store.startLogin());
        QCOMPARE(store.lastErrorText(), refused);
        QVERIFY(!store.isPolling());
        QVERIFY(!store.status());
        QCoro::waitFor(store.submitCode(QStringLiteral("code")));
        QCOMPARE(store.lastErrorText(), refused);
    }

    // Deleting the store at any point ends its work quietly: nothing crashes, nothing asks again.
    void deletedStoreEndsQuietly_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("between two polls") << QStringLiteral("sleep");
        QTest::newRow("during a poll") << statusPath;
        QTest::newRow("during the start request") << startPath;
        QTest::newRow("during a code submission") << submitPath;
        QTest::newRow("during the cancel request") << cancelPath;
    }

    void deletedStoreEndsQuietly()
    {
        QFETCH(QString, stage);

        BackendFixture b;
        QVERIFY(b.listening());
        b.signIn();
        QPointer<ClaudeLoginStore> store = new ClaudeLoginStore(b.options(canned));
        store->setPollInterval(fastPoll);
        const auto route = [&](const QString &path, DevResponse reply) {
            b.server.addRoute(path == statusPath ? "GET" : "POST", canned + path,
                              [&store, stage, path, reply](const DevRequest &, const QStringList &) {
                                  if (stage == path)
                                      delete store.data();
                                  return reply;
                              });
        };
        route(statusPath, statusReply(true, QStringLiteral("awaiting_code")));
        route(startPath, statusReply(true, QStringLiteral("awaiting_code")));
        route(submitPath, DevResponse::empty(204));
        route(cancelPath, DevResponse::empty(204));

        QCoro::waitFor(store->startLogin());
        if (stage == QStringLiteral("sleep"))
            delete store.data();
        else if (stage == statusPath)
            QVERIFY(QTest::qWaitFor([&] { return store.isNull(); }, 10000));
        else if (stage == submitPath)
            QCoro::waitFor(store->submitCode(QStringLiteral("code")));
        else if (stage == cancelPath)
            QCoro::waitFor(store->cancel());
        QVERIFY(store.isNull());

        // A poll sent before the store went may reach the backend after it (its own connection is
        // not ordered with the submission's): let those land first. From then on a loop still
        // running would keep asking; none may.
        letLoopsRun();
        const int asked = requestsTo(b.server, canned + statusPath);
        if (stage == statusPath)
            QCOMPARE(asked, 1);
        letLoopsRun();
        QCOMPARE(requestsTo(b.server, canned + statusPath), asked);
    }

    void openURL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opened"); // empty: nothing handed to the browser

        const QString login = QStringLiteral("https://claude.ai/oauth/authorize?code=true&state=a%2Fb");
        QTest::newRow("https login address") << login << login;
        QTest::newRow("empty text") << QString() << QString();
        QTest::newRow("words, not a URL") << QStringLiteral("paste code here") << QString();
        QTest::newRow("a path without a scheme") << QStringLiteral("claude.ai/login") << QString();
        QTest::newRow("broken host") << QStringLiteral("https://[claude.ai/login") << QString();
        QTest::newRow("address the opener refuses") << QStringLiteral("file:///etc/passwd") << QString();
    }

    void openURL()
    {
        QFETCH(QString, text);
        QFETCH(QString, opened);

        QStringList handed;
        UrlOpener::setHandlerForTesting([&handed](const QUrl &url) {
            handed.append(url.toString(QUrl::FullyEncoded));
            return true;
        });
        AuthStore auth;
        ServerClient::Options options;
        options.baseUrl = TestSupport::closedPort();
        options.authStore = &auth;
        ClaudeLoginStore store(options);
        QSignalSpy errorChanged(&store, &ClaudeLoginStore::lastErrorChanged);

        store.openURL(text);
        QCOMPARE(handed, opened.isEmpty() ? QStringList() : QStringList{opened});
        QCOMPARE(errorChanged.size(), 0);
    }
};

QTEST_MAIN(TestClaudeLoginStore)
#include "tst_claude_login_store.moc"
