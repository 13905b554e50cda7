// The account and Claude login operations against the development backend: the account record,
// the user's AI key, the data export, deleting the account, and the backend's Claude login from
// start to connection. Their request lines, reply rules, 401 behaviour and decoding failures are in
// the client's operation table (tst_server_client).

#include "support/server_test_support.h"

#include <QJsonArray>

using TestSupport::await;

namespace {

QJsonObject bodyOf(const DevRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class TestServerClientAccount : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.serverclientaccount")); }
    void init() { TestSupport::clearKeychain(); }

    void accountAndKey()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn(QStringLiteral("bea@example.org"));
        auto client = f.client();

        const auto me = await(client->fetchMe());
        QVERIFY2(me.ok(), qPrintable(me.text()));
        QCOMPARE(me.value->email, QStringLiteral("bea@example.org"));
        QCOMPARE(me.value->id, f.account().find(QStringLiteral("bea@example.org"))->id);
        QCOMPARE(me.value->name, std::nullopt);
        QVERIFY(!me.value->hasAnthropicKey);
        QCOMPARE(me.value->createdAt, f.account().find(QStringLiteral("bea@example.org"))->createdAt);

        // Sent exactly as given: the caller trims, the client does not.
        QVERIFY(await(client->setAnthropicKey(QStringLiteral(" sk-ant-\"x\" "))).ok());
        QCOMPARE(bodyOf(f.lastRequest()), (QJsonObject{{"key", " sk-ant-\"x\" "}}));
        QCOMPARE(f.account().find(QStringLiteral("bea@example.org"))->anthropicKey, std::optional<QString>(" sk-ant-\"x\" "));
        QVERIFY(await(client->fetchMe()).value->hasAnthropicKey);

        QVERIFY(await(client->clearAnthropicKey()).ok());
        QVERIFY(!await(client->fetchMe()).value->hasAnthropicKey);

        QCOMPARE(await(client->setAnthropicKey(QString())).text(), QStringLiteral("HTTP 400 key must not be empty"));
        QVERIFY(f.auth.isSignedIn());
    }

    void exportGivesTheBytesUnchanged_data()
    {
        QTest::addColumn<QByteArray>("reply");

        QTest::newRow("JSON") << QByteArray(R"({"user":{"id":1},"polls":[]})");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON, not UTF-8") << QByteArray("\xff\x00 raw", 6);
    }

    void exportGivesTheBytesUnchanged()
    {
        QFETCH(QByteArray, reply);

        BackendFixture f;
        QVERIFY(f.listening());
        DevResponse canned = DevResponse::empty(200);
        canned.body = reply;
        f.addCanned("GET", QStringLiteral("/c/api/user/export"), canned);
        const auto exported = await(f.client(QStringLiteral("/c"))->exportUserData());
        QVERIFY2(exported.ok(), qPrintable(exported.text()));
        QCOMPARE(*exported.value, reply);
    }

    void exportFromTheBackend()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        QVERIFY(await(client->setAnthropicKey(QStringLiteral("sk-ant-secret"))).ok());
        QVERIFY(await(client->createPoll(DevIdentities::seededIdentitySlug, QStringLiteral("Retro"), std::nullopt, 30,
                                         false, {QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC)}, std::nullopt))
                    .ok());

        const auto exported = await(client->exportUserData());
        QVERIFY2(exported.ok(), qPrintable(exported.text()));
        const QJsonObject data = QJsonDocument::fromJson(*exported.value).object();
        QCOMPARE(data.value(QStringLiteral("user")).toObject().value(QStringLiteral("email")).toString(), QStringLiteral("ann@example.com"));
        QCOMPARE(data.value(QStringLiteral("polls")).toArray().size(), 1);
        QCOMPARE(data.value(QStringLiteral("identities")).toArray().size(), 1);
        // The key itself never comes back.
        QVERIFY(!exported.value->contains("sk-ant-secret"));
    }

    void deleteAccountEndsEveryLaterCall()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        const QString other = f.server.issueToken(QStringLiteral("cy@example.org"));
        auto client = f.client();
        QVERIFY(await(client->fetchMe()).ok());

        QVERIFY(await(client->deleteAccount()).ok());
        // Signing out afterwards is the caller's step.
        QVERIFY(f.auth.isSignedIn());
        QVERIFY(!f.account().find(QStringLiteral("ann@example.com")));

        QCOMPARE(await(client->fetchIdentities()).text(), QStringLiteral("http(401)"));
        QVERIFY(!f.auth.isSignedIn());
        QVERIFY(f.auth.showingSignIn());
        // Another user's session is untouched.
        QVERIFY(f.server.isIssuedToken(other));
    }

    void notFoundByRule()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        f.addCanned("DELETE", QStringLiteral("/c/api/user"), DevResponse::text(404, QStringLiteral("no such user")));
        f.addCanned("GET", QStringLiteral("/c/api/user/me"), DevResponse::text(404, QStringLiteral("no such user")));
        auto client = f.client(QStringLiteral("/c"));
        QCOMPARE(await(client->deleteAccount()).text(), QStringLiteral("HTTP 404 no such user"));
        QCOMPARE(await(client->fetchMe()).text(), QStringLiteral("http(404)"));
    }

    void claudeLogin()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();

        const auto idle = await(client->claudeStatus());
        QVERIFY2(idle.ok(), qPrintable(idle.text()));
        QCOMPARE(idle.value->status, QStringLiteral("idle"));
        QVERIFY(!idle.value->inFlight);
        QCOMPARE(idle.value->url, std::nullopt);
        QVERIFY(!idle.value->credentialsPresent);

        const auto started = await(client->claudeStartLogin());
        QVERIFY2(started.ok(), qPrintable(started.text()));
        QCOMPARE(started.value->status, QStringLiteral("awaiting_code"));
        QVERIFY(started.value->inFlight);
        QVERIFY(started.value->needsCode);
        QVERIFY(started.value->url);
        QVERIFY(started.value->url->startsWith(f.server.baseUrl().toString()));

        // A wrong code: refused with the backend's message, still waiting, the message in the status.
        QCOMPARE(await(client->claudeSubmitCode(QStringLiteral("guess"))).text(),
                 QStringLiteral("HTTP 400 ") + DevClaude::wrongCodeMessage);
        QCOMPARE(bodyOf(f.lastRequest()), (QJsonObject{{"code", "guess"}}));
        QVERIFY(f.auth.isSignedIn());
        const auto waiting = await(client->claudeStatus());
        QCOMPARE(waiting.value->status, QStringLiteral("awaiting_code"));
        QVERIFY(waiting.value->needsCode);
        QCOMPARE(waiting.value->errorMessage, std::optional<QString>(DevClaude::wrongCodeMessage));

        QVERIFY(await(client->claudeSubmitCode(DevClaude::acceptedCode)).ok());
        const auto connected = await(client->claudeStatus());
        QCOMPARE(connected.value->status, QStringLiteral("success"));
        QVERIFY(!connected.value->inFlight);
        QVERIFY(!connected.value->needsCode);
        QVERIFY(connected.value->credentialsPresent);
        QCOMPARE(connected.value->errorMessage, std::nullopt);

        QCOMPARE(await(client->claudeSubmitCode(DevClaude::acceptedCode)).text(),
                 QStringLiteral("HTTP 409 no login is waiting for a code"));

        // A new login, cancelled: the connection made before stays.
        QVERIFY(await(client->claudeStartLogin()).ok());
        QVERIFY(await(client->claudeCancelLogin()).ok());
        const auto cancelled = await(client->claudeStatus());
        QCOMPARE(cancelled.value->status, QStringLiteral("cancelled"));
        QVERIFY(!cancelled.value->inFlight);
        QCOMPARE(cancelled.value->url, std::nullopt);
        QVERIFY(cancelled.value->credentialsPresent);
    }

    void claudeStatusReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome"); // the status word, or the start of the error text

        QTest::newRow("unknown status word kept") << QByteArray(R"({"inFlight":true,"status":"refreshing_token","needsCode":false,"credentialsPresent":false})")
                                                  << "refreshing_token";
        QTest::newRow("url null") << QByteArray(R"({"inFlight":false,"status":"idle","url":null,"needsCode":false,"credentialsPresent":true})")
                                  << "idle";
        QTest::newRow("needsCode missing") << QByteArray(R"({"inFlight":false,"status":"idle","credentialsPresent":true})")
                                           << "needsCode: missing";
    }

    void claudeStatusReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);

        BackendFixture f;
        QVERIFY(f.listening());
        DevResponse canned = DevResponse::empty(200);
        canned.body = reply;
        f.addCanned("GET", QStringLiteral("/c/api/admin/claude/status"), canned);
        const auto status = await(f.client(QStringLiteral("/c"))->claudeStatus());
        if (status.ok()) {
            QCOMPARE(status.value->status, outcome);
            QCOMPARE(status.value->url, std::nullopt);
        } else {
            QCOMPARE(status.error->kind(), ServerError::Kind::DecoderError);
            QVERIFY2(status.text().contains(outcome), qPrintable(status.text()));
        }
    }

    void claudeStartRefusedWithText()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.addCanned("POST", QStringLiteral("/c/api/admin/claude/start-login"),
                    DevResponse::text(500, QStringLiteral("claude CLI not installed")));
        QCOMPARE(await(f.client(QStringLiteral("/c"))->claudeStartLogin()).text(), QStringLiteral("HTTP 500 claude CLI not installed"));
    }
};

QTEST_GUILESS_MAIN(TestServerClientAccount)
#include "tst_server_client_account.moc"
