#include "backend/server_connection.h"

#include "backend/auth_store.h"
#include "platform/keychain.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

// The client keeps no cookies: every request stands on its token alone.
class DiscardingCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

int defaultPort(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// Errors of the transfer itself (connection, time-out, proxy), as opposed to an HTTP status that
// Qt also reports through error().
bool isTransferFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QString transferFailureText(const QNetworkReply &reply)
{
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError:
        // The client never cancels a request itself, so a cancelled transfer is one whose
        // time-out passed.
        return QStringLiteral("The request timed out.");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The connection to the server timed out.");
    case QNetworkReply::ContentReSendError:
        // Only a write is refused a second sending: the connection dropped before the answer.
        return QStringLiteral("The connection to the server closed before it answered; the request was not sent again.");
    default:
        break;
    }
    const QString text = reply.errorString();
    return text.isEmpty() ? QStringLiteral("The request failed.") : text;
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// A request body that can be read once only. When a connection drops before the answer, the
// transport would send the request again from the start; with this body it cannot, and the
// request fails with ContentReSendError instead of reaching the backend twice.
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray bytes, QObject *parent) : QIODevice(parent), m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

// A header value may not carry control characters (horizontal tab aside): a CR or LF would end
// the header and start one of the sender's choosing.
bool hasControlCharacter(const QByteArray &value)
{
    return std::any_of(value.cbegin(), value.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// How much of a reply the transport reads ahead of the client.
constexpr qint64 readAheadBytes = 1024 * 1024;

// The reply body as it arrives, stopped once it passes the request's limit.
struct Download {
    QByteArray body;
    bool tooLarge = false;
};

} // namespace

QString ServerReply::bodyText() const
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    return text;
}

ServerConnection::ServerConnection(Settings settings)
    : m_settings(std::move(settings))
    , m_manager(new QNetworkAccessManager)
    , m_writeManager(new QNetworkAccessManager)
{
    for (QNetworkAccessManager *manager : {m_manager, m_writeManager}) {
        manager->setCookieJar(new DiscardingCookieJar(manager));
        manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        manager->setAutoDeleteReplies(false);
    }
}

ServerConnection::~ServerConnection()
{
    // The last holder may be an operation resuming inside one of the manager's own signals.
    m_manager->deleteLater();
    m_writeManager->deleteLater();
}

bool ServerConnection::mayResend(const QByteArray &method)
{
    return method == "GET" || method == "HEAD";
}

QUrl ServerConnection::url(const QString &path) const
{
    QUrl url = m_settings.baseUrl;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + QLatin1Char('/') + path);
    return url;
}

OutgoingRequest ServerConnection::request(const QUrl &url, const QByteArray &method) const
{
    OutgoingRequest out;
    out.request = QNetworkRequest(url);
    out.method = method;
    out.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    out.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    setTimeout(out, standardTimeout);
    out.maxReplyBytes = standardReplyLimit;
    if (const AuthStore *auth = m_settings.authStore.data())
        out.sessionGeneration = auth->generation();
    return out;
}

QCoro::Task<OutgoingRequest> ServerConnection::authed(QUrl url, QByteArray method) const
{
    OutgoingRequest out = request(url, method);
    out.request.setRawHeader("Content-Type", "application/json");
    out.token = co_await Keychain::read(AuthStore::jwtKey);
    // A stored text that is no token goes nowhere; the request is sent without one.
    if (out.token && !AuthStore::isValidToken(*out.token))
        out.token.reset();
    if (out.token)
        out.request.setRawHeader("Authorization", "Bearer " + out.token->toUtf8());
    co_return out;
}

void ServerConnection::setTimeout(OutgoingRequest &request, std::chrono::seconds timeout) const
{
    const double ms = std::chrono::duration<double, std::milli>(timeout).count() * m_settings.timeoutScale;
    request.request.setTransferTimeout(std::max(1, int(ms)));
}

QCoro::Task<ServerReply> ServerConnection::send(std::shared_ptr<ServerConnection> connection, OutgoingRequest out,
                                                OnUnauthorized rule)
{
    const QUrl target = out.request.url();
    if (!target.isValid() || target.scheme().isEmpty())
        throw ServerError::transport(
            QStringLiteral("The backend address (QUORUMDESK_SERVER_URL) is not usable."));

    for (const QByteArray &name : out.request.rawHeaderList()) {
        if (hasControlCharacter(out.request.rawHeader(name)))
            throw ServerError::transport(
                QStringLiteral("The request was not sent: its %1 header held a control character.")
                    .arg(QString::fromLatin1(name)));
    }

    QNetworkReply *raw = nullptr;
    const bool overHttp = target.scheme().startsWith(QLatin1String("http"), Qt::CaseInsensitive);
    if (mayResend(out.method) || !overHttp) {
        QNetworkAccessManager *manager = connection->m_manager;
        if (out.method == "GET")
            raw = manager->get(out.request);
        else if (out.method == "POST")
            raw = manager->post(out.request, out.body);
        else if (out.method == "PUT")
            raw = manager->put(out.request, out.body);
        else
            raw = manager->sendCustomRequest(out.request, out.method, out.body);
    } else {
        // A fresh connection that is closed after the answer, and a body the transport cannot
        // send a second time.
        out.request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
        out.request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        out.request.setRawHeader("Connection", "close");
        out.request.setHeader(QNetworkRequest::ContentLengthHeader, out.body.size());
        QNetworkAccessManager *manager = connection->m_writeManager;
        auto *body = new OneShotBody(out.body, manager);
        if (out.method == "POST")
            raw = manager->post(out.request, body);
        else if (out.method == "PUT")
            raw = manager->put(out.request, body);
        else
            raw = manager->sendCustomRequest(out.request, out.method, body);
        body->setParent(raw);
    }
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);

    // The body is taken as it arrives, and the transfer stops as soon as the announced or the
    // received length passes the limit, so a hostile reply never fills the memory. The transport
    // reads ahead only as far as its buffer allows, and the stop is not queued: the transport
    // runs on a thread of its own, and a body without a length would arrive whole while a queued
    // stop waited behind the pieces already on their way.
    auto download = std::make_shared<Download>();
    const qint64 limit = out.maxReplyBytes > 0 ? out.maxReplyBytes : standardReplyLimit;
    raw->setReadBufferSize(std::min(limit, readAheadBytes));
    const auto refuse = [download] {
        download->tooLarge = true;
        download->body = QByteArray();
    };
    // An announced length is refused before any of the body arrives; what the buffer takes in
    // meanwhile is skipped.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, download, limit, refuse] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (!download->tooLarge && length.isValid() && length.toLongLong() > limit) {
            refuse();
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, download, limit, refuse] {
        if (download->tooLarge) {
            raw->skip(raw->bytesAvailable());
            return;
        }
        // Judged before it is taken in, so the body never holds more than the limit.
        if (download->body.size() + raw->bytesAvailable() > limit) {
            refuse();
            // The reply is finished when this returns, and the awaiting operation may already
            // have gone on: nothing may follow.
            raw->abort();
            return;
        }
        download->body += raw->readAll();
    });

    // Redirects are followed only within the backend's origin, so the token never travels to
    // another host. A refused redirect is judged as the redirect reply it is.
    auto refusedRedirectStatus = std::make_shared<std::optional<int>>();
    const QUrl origin = target;
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, origin, refusedRedirectStatus](const QUrl &next) {
        if (sameOrigin(origin, raw->url().resolved(next))) {
            emit raw->redirectAllowed();
            return;
        }
        *refusedRedirectStatus = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });

    co_await raw;

    if (!download->tooLarge && raw->bytesAvailable() > 0) {
        download->body += raw->readAll();
        download->tooLarge = download->body.size() > limit;
    }
    if (download->tooLarge)
        throw ServerError::transport(QStringLiteral("The server's reply was larger than the %1 MB this request accepts.")
                                         .arg(megabytes(limit)));

    ServerReply result;
    // Qt gives replies of other schemes a status as well; only HTTP has one.
    const QVariant status = overHttp ? raw->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    if (refusedRedirectStatus->has_value()) {
        result.isHttp = true;
        result.status = **refusedRedirectStatus;
    } else if (isTransferFailure(raw->error())) {
        throw ServerError::transport(transferFailureText(*raw));
    } else if (status.isValid()) {
        // An HTTP reply, whatever error() says about its status.
        result.isHttp = true;
        result.status = status.toInt();
        result.body = std::move(download->body);
    } else if (raw->error() != QNetworkReply::NoError) {
        throw ServerError::transport(transferFailureText(*raw));
    } else {
        result.body = std::move(download->body);
    }

    if (rule == OnUnauthorized::SignOut && result.isHttp && result.status == 401)
        connection->signOutStep(out);
    co_return result;
}

void ServerConnection::signOutStep(const OutgoingRequest &request) const
{
    AuthStore *auth = m_settings.authStore.data();
    if (!auth)
        return;
    // A 401 speaks of the session the request was built under. When the user signed in or out
    // since (a new session, or none left to end), it says nothing about the session of now.
    if (request.sessionGeneration && *request.sessionGeneration != auth->generation())
        return;
    auth->signOut();
    if (!auth->showingSignIn())
        auth->setShowingSignIn(true);
}

void requirePlainStatus(const ServerReply &reply)
{
    if (reply.isSuccess())
        return;
    throw ServerError::http(reply.isHttp ? reply.status : -1);
}

void requireDetailedStatus(const ServerReply &reply)
{
    if (reply.isSuccess())
        return;
    throw ServerError::httpDetail(reply.isHttp ? reply.status : -1, reply.bodyText());
}

void requireNoContentStatus(const ServerReply &reply)
{
    if (reply.isSuccess())
        return;
    if (!reply.isHttp)
        throw ServerError::transport();
    throw ServerError::httpDetail(reply.status, reply.bodyText());
}
