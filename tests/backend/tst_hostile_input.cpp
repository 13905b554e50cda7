// Hostile input to the backend layer: tokens that would add request headers, headers with
// control characters, reply bodies without end, the two races of the 401 rule, and a backend
// that drops the connection of a write before it answers.

#include "backend/server_connection.h"
#include "web/sign_in_sheet.h"
#include "support/server_test_support.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// The largest buffer this system gives a TCP socket for receiving (`direction` "rmem") or sending
// ("wmem").
qint64 socketBufferLimit(const char *direction)
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_") + QLatin1String(direction));
    if (!file.open(QIODevice::ReadOnly))
        return 32 * 1024 * 1024;
    return QString::fromLatin1(file.readAll()).simplified().split(QLatin1Char(' ')).value(2).toLongLong();
}

// The most a backend can have sent by the time a client that stops reading at `limit` has gone:
// what the client read (the limit and a little read-ahead), and what the sockets' buffers between
// them hold, which is the system's and can be larger than the limit itself.
qint64 mostSentBeforeTheStop(qint64 limit)
{
    // The system may grant a socket up to twice the size it is set to.
    return limit + 2 * 1024 * 1024 + 2 * (socketBufferLimit("rmem") + socketBufferLimit("wmem"));
}

// A backend on a thread of its own that answers one request with a body of `total` bytes as fast
// as the connection takes it, chunked or ended by closing, and counts the bytes the connection
// took before the peer went away. Its send buffer is kept small, so what it counts is what the
// peer read plus the peer's receive buffer.
class FastStreamingServer {
public:
    FastStreamingServer(bool chunked, qint64 total) : m_chunked(chunked), m_total(total)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FastStreamingServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    bool listening() const { return m_port != 0; }
    // Once the answer is over: the body bytes the connection took.
    qint64 sent() { return m_sent.get_future().get(); }

private:
    void serve()
    {
        qint64 sent = 0;
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer >= 0) {
            const int small = 64 * 1024;
            ::setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, n);
            }
            const QByteArray head = m_chunked
                ? QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")
                : QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
            const QByteArray piece(64 * 1024, 'x');
            const QByteArray chunk = m_chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;
            bool open = sendAll(peer, head);
            while (open && sent < m_total) {
                open = sendAll(peer, chunk);
                if (open)
                    sent += piece.size();
            }
            if (open && m_chunked)
                sendAll(peer, "0\r\n\r\n");
            ::close(peer);
        }
        m_sent.set_value(sent);
    }

    static bool sendAll(int peer, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(peer, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    bool m_chunked;
    qint64 m_total;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::promise<qint64> m_sent;
};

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
        // Loopback buffers take more than the client ever reads.
        QVERIFY2(*sent < mostSentBeforeTheStop(ServerConnection::standardReplyLimit), qPrintable(QString::number(*sent)));
        if (announced)
            QVERIFY2(*sent < 24 * 1024 * 1024, qPrintable(QString::number(*sent)));
    }

    // A backend that sends a body without a length as fast as it can: the transfer stops as the
    // body passes the limit, instead of running to its end while the stop waits its turn. What
    // the connection took is far below the whole body; a client that read the whole body would
    // have held all of it at once. (The client's own memory is not measured: the process's peak
    // is shared with every other case and the system's allocator, and says little here.)
    void oversizedReplyWithoutLengthStopsAtTheLimit_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("chunked") << true;
        QTest::newRow("ended by closing") << false;
    }

    void oversizedReplyWithoutLengthStopsAtTheLimit()
    {
        QFETCH(bool, chunked);
        const qint64 limit = ServerConnection::standardReplyLimit;
        const qint64 bound = mostSentBeforeTheStop(limit);
        FastStreamingServer server(chunked, std::max<qint64>(200 * 1024 * 1024, 2 * bound));
        QVERIFY(server.listening());
        AuthStore auth;
        ServerClient client(optionsFor(server.url(), auth));

        const auto outcome = await(client.fetchIdentities());
        QVERIFY(outcome.error && outcome.error->isTransportFailure());
        QCOMPARE(outcome.text(), QStringLiteral("The server's reply was larger than the 16 MB this request accepts."));
        const qint64 sent = server.sent();
        QVERIFY2(sent < bound, qPrintable(QStringLiteral("%1 of at most %2").arg(sent).arg(bound)));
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
