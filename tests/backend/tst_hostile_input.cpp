// Hostile input to the backend layer: tokens that would add request headers, headers with
// control characters, reply bodies without end, the two races of the 401 rule, and a backend
// that drops the connection of a write before it answers.

#include "backend/server_connection.h"
#include "web/sign_in_sheet.h"
#include "support/server_test_support.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

using TestSupport::await;

namespace {

// A bare HTTP/1.1 server whose answers a test writes by hand: what a backend or something in
// between may do that the development backend never does.
class RawHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
    };
    // Called once a whole request has arrived on `socket`.
    using Handler = std::function<void(QTcpSocket *socket, const Request &request)>;

    explicit RawHttpServer(Handler handler) : m_handler(std::move(handler))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] { readFrom(socket, *buffer); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    QList<Request> requests;

private:
    void readFrom(QTcpSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        while (true) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QByteArray head = buffer.left(headEnd);
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < headEnd + 4 + length)
                return;
            const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
            const Request request{first.value(0), first.value(1)};
            buffer.remove(0, headEnd + 4 + length);
            requests.append(request);
            m_handler(socket, request);
        }
    }

    QTcpServer m_server;
    Handler m_handler;
};

// Writes an endless body in 64 KiB pieces while the peer reads, and counts what went out.
void streamWithoutEnd(QTcpSocket *socket, std::shared_ptr<qint64> sent)
{
    const QByteArray piece(64 * 1024, 'x');
    auto more = [socket, piece, sent] {
        // Keep a little queued, never the whole body: the peer's reading sets the pace.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * piece.size()) {
            socket->write(piece);
            *sent += piece.size();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

ServerClient::Options optionsFor(const QUrl &url, AuthStore &auth)
{
    ServerClient::Options o;
    o.baseUrl = url;
    o.authStore = &auth;
    return o;
}

} // namespace

class TestHostileInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.hostile")); }
    void init() { TestSupport::clearKeychain(); }

    // A token is visible ASCII without white space, wherever it comes from: the sign-in
    // callback, the session store, the keychain a request reads it from.
    void tokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("a token") << "eyJhbGciOi.eyJzdWIiOi-_x.c2ln" << true;
        QTest::newRow("CR LF and a header") << "abc\r\nX-Injected: evil" << false;
        QTest::newRow("LF alone") << "abc\nX-Injected: evil" << false;
        QTest::newRow("space") << "abc def" << false;
        QTest::newRow("tab") << "abc\tdef" << false;
        QTest::newRow("DEL") << "abc\x7f" << false;
        QTest::newRow("beyond ASCII") << QString::fromUtf8("abc\u00e9") << false;
        QTest::newRow("empty") << "" << false;
    }

    void tokens()
    {
        QFETCH(QString, token);
        QFETCH(bool, accepted);

        QCOMPARE(AuthStore::isValidToken(token), accepted);

        QUrl callback(QStringLiteral("quorumdesk://auth"));
        callback.setQuery(QStringLiteral("jwt=") + QString::fromLatin1(QUrl::toPercentEncoding(token))
                          + QStringLiteral("&email=a%40example.com"));
        QCOMPARE(AuthWebPage::readCallback(callback).has_value(), accepted);

        AuthStore store;
        QCOMPARE(store.setJWT(token), accepted);
        QCOMPARE(store.isSignedIn(), accepted);

        // Stored by someone else: a request carries it only when it is a token, and nothing of
        // it ever becomes a header of its own.
        BackendFixture f;
        QVERIFY(f.listening());
        if (!token.isEmpty())
            TestSupport::storeToken(token);
        QCoro::waitFor(f.auth.restore());
        QCOMPARE(f.auth.isSignedIn(), accepted);
        await(f.client()->fetchIdentities());
        QCOMPARE(f.lastRequest().bearerToken(), accepted ? token : QString());
        QVERIFY(f.lastRequest().header("X-Injected").isEmpty());
    }

    void headerWithControlCharactersIsNeverSent()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        ServerClient::Options options = f.options();
        options.uploadCredential = QByteArray("cred\r\nX-Injected: evil");
        ServerClient client(options);
        const auto outcome = await(client.uploadLogo("png", QStringLiteral("logo.png"), QStringLiteral("image/png")));
        QVERIFY(outcome.error && outcome.error->isTransportFailure());
        QVERIFY2(outcome.text().contains(QStringLiteral("control character")), qPrintable(outcome.text()));
        QVERIFY(f.server.requests().isEmpty());
    }

    // A reply without end is stopped once it passes the operation's limit, whether its length
    // was announced or not, and what the client took in stays near that limit.
    void oversizedReplyIsStopped_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("Content-Length of 1.5 GiB") << true;
        QTest::newRow("no length, the body never ends") << false;
    }

    void oversizedReplyIsStopped()
    {
        QFETCH(bool, announced);
        auto sent = std::make_shared<qint64>(0);
        RawHttpServer server([&](QTcpSocket *socket, const RawHttpServer::Request &) {
            socket->write(announced ? QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                 "Content-Length: 1610612736\r\n\r\n")
                                    : QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                 "Connection: close\r\n\r\n"));
            streamWithoutEnd(socket, sent);
        });
        AuthStore auth;
        ServerClient client(optionsFor(server.url(), auth));

        const auto outcome = await(client.fetchIdentities());
        QVERIFY(outcome.error && outcome.error->isTransportFailure());
        QCOMPARE(outcome.text(), QStringLiteral("The server's reply was larger than the 16 MB this request accepts."));
        // Loopback buffers take a few megabytes more than the client ever reads.
        QVERIFY2(*sent < ServerConnection::standardReplyLimit + 24 * 1024 * 1024, qPrintable(QString::number(*sent)));
        if (announced)
            QVERIFY2(*sent < 24 * 1024 * 1024, qPrintable(QString::number(*sent)));
    }

    // The data export may be large: it has a limit of its own.
    void exportHasAGenerousLimit()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        const QByteArray big(24 * 1024 * 1024, 'x');
        DevResponse reply;
        reply.body = big;
        f.addCanned("GET", QStringLiteral("/e/api/user/export"), reply);
        f.addCanned("GET", QStringLiteral("/e/api/user/me"), reply);
        auto client = f.client(QStringLiteral("/e"));
        const auto exported = await(client->exportUserData());
        QVERIFY2(exported.ok(), qPrintable(exported.text()));
        QCOMPARE(exported.value->size(), big.size());
        QVERIFY(await(client->fetchMe()).text().contains(QStringLiteral("larger than")));
    }

    // (a) Signed out, a request without a token is on its way, the user signs in, then its 401
    // arrives: the new session stays. (b) The keychain holds another token than the session
    // (a write that failed): its 401 still ends the session instead of being ignored for good.
    void unauthorizedRaces()
    {
        {
            BackendFixture f;
            QVERIFY(f.listening());
            QString fresh;
            connect(&f.server, &DevServer::requestReceived, &f.auth, [&] {
                if (fresh.isEmpty())
                    fresh = f.signIn(QStringLiteral("bea@example.com"));
            });
            auto client = f.client();
            QCOMPARE(await(client->fetchIdentities()).text(), QStringLiteral("http(401)"));
            QVERIFY(f.server.requests().first().bearerToken().isEmpty());
            QCOMPARE(f.auth.jwt(), std::optional<QString>(fresh));
            QVERIFY(!f.auth.showingSignIn());
        }
        {
            BackendFixture f;
            QVERIFY(f.listening());
            f.signIn();
            TestSupport::storeToken(QStringLiteral("a-token-the-backend-never-issued"));
            auto client = f.client();
            QCOMPARE(await(client->fetchIdentities()).text(), QStringLiteral("http(401)"));
            QVERIFY(!f.auth.isSignedIn());
            QVERIFY(f.auth.showingSignIn());
        }
    }

    // The backend takes a request in and drops the connection without an answer: a read is
    // sent again by the transport, a write never (it may have taken effect) and fails.
    void droppedConnectionResendsReadsOnly_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("received");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("GET identities") << "fetchIdentities" << 2 << true;
        QTest::newRow("POST nudge") << "sendNudge" << 1 << false;
        QTest::newRow("POST invitations, no body") << "sendPollInvites" << 1 << false;
        QTest::newRow("DELETE poll") << "deletePoll" << 1 << false;
    }

    void droppedConnectionResendsReadsOnly()
    {
        QFETCH(QString, operation);
        QFETCH(int, received);
        QFETCH(bool, succeeds);

        int dropped = 0;
        RawHttpServer server([&](QTcpSocket *socket, const RawHttpServer::Request &request) {
            // A first read, answered on a kept-alive connection.
            if (request.path == "/api/polls") {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: keep-alive\r\n"
                              "Content-Length: 12\r\n\r\n{\"polls\":[]}");
                return;
            }
            if (dropped++ == 0) {
                socket->abort();
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n"
                          "{\"identities\":[]}");
        });
        AuthStore auth;
        ServerClient client(optionsFor(server.url(), auth));
        QVERIFY(await(client.listPolls()).ok());

        QString text;
        if (operation == QLatin1String("fetchIdentities")) {
            text = await(client.fetchIdentities()).text();
        } else if (operation == QLatin1String("sendNudge")) {
            NudgeRequest nudge;
            nudge.subject = QStringLiteral("Reminder");
            nudge.body = QStringLiteral("Please vote");
            text = await(client.sendNudge(7, nudge)).text();
        } else if (operation == QLatin1String("sendPollInvites")) {
            text = await(client.sendPollInvites(7)).text();
        } else {
            text = await(client.deletePoll(7)).text();
        }
        QCOMPARE(text == QLatin1String("ok"), succeeds);
        QCOMPARE(int(server.requests.size()) - 1, received);
    }
};

QTEST_MAIN(TestHostileInput)
#include "tst_hostile_input.moc"
