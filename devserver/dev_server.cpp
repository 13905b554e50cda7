#include "devserver/dev_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>
#include <QDateTime>
#include <QUuid>

QByteArray DevRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString DevRequest::bearerToken() const
{
    const QByteArray value = header("Authorization");
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(value.mid(7));
}

DevResponse DevResponse::json(int status, const QJsonDocument &document)
{
    DevResponse r;
    r.status = status;
    r.body = document.toJson(QJsonDocument::Compact);
    return r;
}

DevResponse DevResponse::json(int status, const QJsonObject &object)
{
    return json(status, QJsonDocument(object));
}

DevResponse DevResponse::json(int status, const QJsonArray &array)
{
    return json(status, QJsonDocument(array));
}

DevResponse DevResponse::text(int status, const QString &text)
{
    DevResponse r;
    r.status = status;
    r.body = text.toUtf8();
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

DevResponse DevResponse::empty(int status)
{
    DevResponse r;
    r.status = status;
    r.contentType.clear();
    return r;
}

DevResponse DevResponse::never()
{
    DevResponse r;
    r.m_never = true;
    return r;
}

DevServer::DevServer(QObject *parent)
    : QObject(parent)
{
    m_server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        dispatch(request, std::move(responder));
    });
    addHealthRoutes(*this);
    addAuthRoutes(*this);
    addCalendarSyncRoutes(*this);
    addIdentityRoutes(*this);
    addUpdateRoutes(*this);
    addPollRoutes(*this);
    addProposalRoutes(*this);
    addAccountRoutes(*this);
    addClaudeRoutes(*this);
}

DevServer::~DevServer() = default;

bool DevServer::listen(quint16 port)
{
    m_port = m_server.listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

QUrl DevServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void DevServer::addRoute(const QByteArray &method, const QString &pattern, DevHandler handler)
{
    m_routes.push_back({method, QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")),
                        std::move(handler)});
}

namespace {
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}
} // namespace

void DevServer::dispatch(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    DevRequest logged;
    logged.method = methodName(request.method());
    logged.path = request.url().path();
    logged.query = request.query();
    logged.headers = request.headers();
    logged.body = request.body();
    m_requests.append(logged);
    if (m_verbose)
        QTextStream(stdout) << logged.method << ' ' << request.url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                            << Qt::endl;
    emit requestReceived(logged);

    DevResponse response = DevResponse::text(404, QStringLiteral("not found"));
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        const QRegularExpressionMatch match = route.pattern.match(logged.path);
        if (!match.hasMatch())
            continue;
        pathKnown = true;
        if (route.method != logged.method)
            continue;
        QStringList captures = match.capturedTexts();
        captures.removeFirst();
        response = route.handler(logged, captures);
        pathKnown = false;
        break;
    }
    if (pathKnown)
        response = DevResponse::text(405, QStringLiteral("method not allowed"));

    if (response.isNever()) {
        m_unanswered.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
        return;
    }
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    if (!response.contentType.isEmpty())
        responder.writeHeader("Content-Type", response.contentType);
    for (const auto &[key, value] : response.headers)
        responder.writeHeader(key, value);
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}

QString DevServer::issueToken(const QString &email)
{
    const auto encode = [](const QJsonObject &object) {
        return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    const QString header = encode({{QStringLiteral("alg"), QStringLiteral("HS256")}, {QStringLiteral("typ"), QStringLiteral("JWT")}});
    const QString payload = encode({{QStringLiteral("sub"), QStringLiteral("user_") + QString::number(qHash(email), 16)},
                                    {QStringLiteral("email"), email},
                                    {QStringLiteral("iat"), QDateTime::currentSecsSinceEpoch()},
                                    {QStringLiteral("jti"), QUuid::createUuid().toString(QUuid::Id128)}});
    const QString signature = QString::fromLatin1(
        QUuid::createUuid().toRfc4122().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString token = header + QLatin1Char('.') + payload + QLatin1Char('.') + signature;
    m_tokens.insert(token, email);
    emit tokenIssued(email);
    return token;
}

void DevServer::revokeTokens(const QString &email)
{
    m_tokens.removeIf([&email](const QHash<QString, QString>::iterator it) { return it.value() == email; });
}

void addHealthRoutes(DevServer &server)
{
    server.addRoute("GET", QStringLiteral("/health"), [](const DevRequest &, const QStringList &) {
        return DevResponse::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    });
}
