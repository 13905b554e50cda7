#include "backend/server_client.h"

#include "backend/app_config.h"
#include "backend/auth_store.h"
#include "backend/server_connection.h"
#include "core/build_config.h"
#include "core/iso_date.h"

#include <QUrlQuery>
#include <QUuid>

namespace {

using Connection = std::shared_ptr<ServerConnection>;

constexpr std::chrono::seconds blockerSyncTimeout{240};

const QString eventTypesPath = QStringLiteral("api/event-types");

QCoro::Task<> postSyncOn(Connection c, QList<std::pair<QDateTime, QDateTime>> windows)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/sync")), "POST");
    SyncRequest body;
    body.windows.reserve(windows.size());
    for (const auto &[start, end] : windows)
        body.windows.append({IsoDate::withMilliseconds(start), IsoDate::withMilliseconds(end)});
    request.body = Json::toBytes(body.toJson());
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    requirePlainStatus(reply);
}

QCoro::Task<> postSourcesOn(Connection c, QList<SourceDTO> sources)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/sources")), "POST");
    request.body = Json::toBytes(SourcesRequest{std::move(sources)}.toJson());
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    requirePlainStatus(reply);
}

QCoro::Task<BlockersResult> syncBlockersOn(Connection c, QList<DesiredBlocker> blockers)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/blockers/sync")), "POST");
    c->setTimeout(request, blockerSyncTimeout);
    request.body = Json::toBytes(BlockersRequest{std::move(blockers)}.toJson());
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requirePlainStatus(reply);
    co_return decodeReply<BlockersResult>(reply, &BlockersResult::read);
}

QCoro::Task<QList<BookingDTO>> fetchBookingsOn(Connection c, QDateTime since)
{
    QUrl url = c->url(QStringLiteral("api/bookings"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("since"), IsoDate::withMilliseconds(since));
    url.setQuery(query);
    OutgoingRequest request = co_await c->authed(url, "GET");
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requirePlainStatus(reply);
    co_return decodeReply<BookingsResponse>(reply, &BookingsResponse::read).bookings;
}

QCoro::Task<CreateIdentityResult> createIdentityOn(Connection c, QString label, QString timezone)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/identities")), "POST");
    request.body = Json::toBytes(CreateIdentityBody{std::move(label), std::move(timezone)}.toJson());
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    requireDetailedStatus(reply);
    co_return decodeReply<CreateIdentityResult>(reply, &CreateIdentityResult::read);
}

QCoro::Task<QList<IdentityDTO>> fetchIdentitiesOn(Connection c)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/identities")), "GET");
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    requirePlainStatus(reply);
    co_return decodeReply<IdentitiesResponse>(reply, &IdentitiesResponse::read).identities;
}

QByteArray multipartBody(const QByteArray &boundary, const QByteArray &data, const QString &filename,
                         const QString &mimetype)
{
    QByteArray body;
    body.reserve(data.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + ServerClient::uploadFileName(filename).toUtf8()
        + "\"\r\n";
    body += "Content-Type: " + mimetype.toUtf8() + "\r\n\r\n";
    body += data;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

QCoro::Task<UploadResult> uploadLogoOn(Connection c, QByteArray data, QString filename, QString mimetype)
{
    OutgoingRequest request = c->request(c->url(QStringLiteral("api/uploads/logo")), "POST");
    request.request.setRawHeader("Authorization", "Bearer " + c->uploadCredential());
    const QByteArray boundary =
        "boundary-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    request.request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = multipartBody(boundary, data, filename, mimetype);
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requireDetailedStatus(reply);
    co_return decodeReplyOrDecoderError<UploadResult>(reply, &UploadResult::read);
}

// The event-type writes: the no-content rule with sign-out on 401.
QCoro::Task<> sendNoContent(Connection c, QByteArray method, QJsonObject body)
{
    OutgoingRequest request = co_await c->authed(c->url(eventTypesPath), method);
    request.body = Json::toBytes(body);
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    requireNoContentStatus(reply);
}

} // namespace

ServerClient::ServerClient(QObject *parent)
    : ServerClient(Options{}, parent)
{
}

ServerClient::ServerClient(Options options, QObject *parent)
    : QObject(parent)
{
    ServerConnection::Settings settings;
    settings.baseUrl = options.baseUrl.isEmpty() ? AppConfig::v2ServerURL() : options.baseUrl;
    settings.authStore = options.authStore ? options.authStore : &AuthStore::shared();
    settings.uploadCredential = options.uploadCredential.value_or(QByteArray(BuildConfig::uploadCredential));
    settings.timeoutScale = options.timeoutScale > 0 ? options.timeoutScale : 1.0;
    m_connection = std::make_shared<ServerConnection>(std::move(settings));
}

ServerClient::~ServerClient() = default;

QCoro::Task<> ServerClient::postSync(QList<std::pair<QDateTime, QDateTime>> windows)
{
    return postSyncOn(m_connection, std::move(windows));
}

QCoro::Task<> ServerClient::postSources(QList<SourceDTO> sources)
{
    return postSourcesOn(m_connection, std::move(sources));
}

QCoro::Task<BlockersResult> ServerClient::syncBlockers(QList<DesiredBlocker> blockers)
{
    return syncBlockersOn(m_connection, std::move(blockers));
}

QCoro::Task<QList<BookingDTO>> ServerClient::fetchBookings(QDateTime since)
{
    return fetchBookingsOn(m_connection, std::move(since));
}

QCoro::Task<CreateIdentityResult> ServerClient::createIdentity(QString label, QString timezone)
{
    return createIdentityOn(m_connection, std::move(label), std::move(timezone));
}

QCoro::Task<QList<IdentityDTO>> ServerClient::fetchIdentities()
{
    return fetchIdentitiesOn(m_connection);
}

QCoro::Task<UploadResult> ServerClient::uploadLogo(QByteArray data, QString filename, QString mimetype)
{
    return uploadLogoOn(m_connection, std::move(data), std::move(filename), std::move(mimetype));
}

QCoro::Task<> ServerClient::updateEventType(EventTypeUpdate update)
{
    return sendNoContent(m_connection, "PUT", update.toJson());
}

QCoro::Task<> ServerClient::createEventType(EventTypeCreate create)
{
    return sendNoContent(m_connection, "POST", create.toJson());
}

QCoro::Task<> ServerClient::deleteEventType(QString identitySlug, QString eventSlug)
{
    return sendNoContent(m_connection, "DELETE",
                         QJsonObject{{QStringLiteral("identitySlug"), identitySlug},
                                     {QStringLiteral("eventSlug"), eventSlug}});
}

QString ServerClient::uploadFileName(const QString &filename)
{
    QString safe = filename;
    for (QChar &ch : safe) {
        if (ch == QLatin1Char('"') || ch.category() == QChar::Other_Control)
            ch = QLatin1Char('_');
    }
    return safe;
}
