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
    default:
        break;
    }
    const QString text = reply.errorString();
    return text.isEmpty() ? QStringLiteral("The request failed.") : text;
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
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
{
    m_manager->setCookieJar(new DiscardingCookieJar(m_manager));
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    m_manager->setAutoDeleteReplies(false);
}

ServerConnection::~ServerConnection()
{
    // The last holder may be an operation resuming inside one of the manager's own signals.
    m_manager->deleteLater();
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
    return out;
}

QCoro::Task<OutgoingRequest> ServerConnection::authed(QUrl url, QByteArray method) const
{
    OutgoingRequest out = request(url, method);
    out.request.setRawHeader("Content-Type", "application/json");
    out.token = co_await Keychain::read(AuthStore::jwtKey);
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

    QNetworkAccessManager *manager = connection->m_manager;
    QNetworkReply *raw = nullptr;
    if (out.method == "GET")
        raw = manager->get(out.request);
    else if (out.method == "POST")
        raw = manager->post(out.request, out.body);
    else if (out.method == "PUT")
        raw = manager->put(out.request, out.body);
    else
        raw = manager->sendCustomRequest(out.request, out.method, out.body);
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);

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

    ServerReply result;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (refusedRedirectStatus->has_value()) {
        result.isHttp = true;
        result.status = **refusedRedirectStatus;
    } else if (isTransferFailure(raw->error())) {
        throw ServerError::transport(transferFailureText(*raw));
    } else if (status.isValid()) {
        // An HTTP reply, whatever error() says about its status.
        result.isHttp = true;
        result.status = status.toInt();
        result.body = raw->readAll();
    } else if (raw->error() != QNetworkReply::NoError) {
        throw ServerError::transport(transferFailureText(*raw));
    } else {
        result.body = raw->readAll();
    }

    if (rule == OnUnauthorized::SignOut && result.isHttp && result.status == 401)
        connection->signOutStep(out.token);
    co_return result;
}

void ServerConnection::signOutStep(const std::optional<QString> &sentToken) const
{
    AuthStore *auth = m_settings.authStore.data();
    if (!auth)
        return;
    // A 401 to a token that has since been replaced (the user signed in anew while the request
    // was in flight) says nothing about the new session.
    if (sentToken && auth->jwt() && *auth->jwt() != *sentToken)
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
