#pragma once

#include "backend/server_error.h"
#include "core/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class AuthStore;
class QNetworkAccessManager;

// The plumbing under ServerClient's operations: one network manager, how a request is built, how
// it is sent once, and the reply rules. Only the backend client uses it.
//
// A connection is shared between its client and the operations in flight, so an operation that
// outlives its client (the owner went away mid-request) still finishes normally instead of
// hanging or touching freed memory.

// A request ready to go, with the session token it carries (absent: no Authorization header).
struct OutgoingRequest {
    QNetworkRequest request;
    QByteArray method;
    QByteArray body;
    std::optional<QString> token;
    // The session generation (AuthStore::generation) when the request was built; absent: no
    // session store to ask.
    std::optional<quint64> sessionGeneration;
    // The largest reply body accepted; a longer one stops the transfer.
    qint64 maxReplyBytes = 0;
};

// What came back. `isHttp` is false only for a reply without an HTTP status (not an HTTP reply).
struct ServerReply {
    bool isHttp = false;
    int status = -1;
    QByteArray body;

    bool isSuccess() const { return isHttp && status >= 200 && status <= 299; }
    // The whole body as UTF-8; the empty text when the bytes are not valid UTF-8.
    QString bodyText() const;
};

// Whether an HTTP 401 to this request ends the session.
enum class OnUnauthorized {
    Keep,
    SignOut,
};

class ServerConnection {
public:
    struct Settings {
        QUrl baseUrl;
        QPointer<AuthStore> authStore;
        QByteArray uploadCredential;
        double timeoutScale = 1.0;
    };

    explicit ServerConnection(Settings settings);
    ~ServerConnection();
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    static constexpr std::chrono::seconds standardTimeout{60};
    // The largest reply body of an ordinary operation, and of the data export.
    static constexpr qint64 standardReplyLimit = 16 * 1024 * 1024;
    static constexpr qint64 exportReplyLimit = 256 * 1024 * 1024;

    // Whether the transport may send the request again by itself when a connection drops before
    // the answer: only for reads. A write (POST, PUT, PATCH, DELETE) may already have taken
    // effect, so it goes out once and a dropped one fails.
    static bool mayResend(const QByteArray &method);

    // The base URL with `path` ("api/polls/42") appended after one "/".
    QUrl url(const QString &path) const;

    // A request without credentials: the standard time-out and reply limit, no cache,
    // same-origin redirects. The session generation is taken here.
    OutgoingRequest request(const QUrl &url, const QByteArray &method) const;
    // The standard request of the backend: as above, plus the JSON content type and the session
    // token read afresh from the keychain.
    QCoro::Task<OutgoingRequest> authed(QUrl url, QByteArray method) const;
    void setTimeout(OutgoingRequest &request, std::chrono::seconds timeout) const;

    const QByteArray &uploadCredential() const { return m_settings.uploadCredential; }

    // Sends once. A transfer that fails throws ServerError::transport with its description, and
    // so does a reply body over the request's limit (the transfer stops there) and a header value
    // with control characters (nothing is sent). Any reply comes back as it is, after the
    // sign-out step when `rule` asks for it and it is a 401.
    static QCoro::Task<ServerReply> send(std::shared_ptr<ServerConnection> connection, OutgoingRequest request,
                                         OnUnauthorized rule);

private:
    void signOutStep(const OutgoingRequest &request) const;

    Settings m_settings;
    QNetworkAccessManager *m_manager;
    // Writes go through a manager of their own that keeps no idle connection, so a write never
    // goes out on a kept-alive connection the server may have dropped meanwhile.
    QNetworkAccessManager *m_writeManager;
};

// The reply rules. Each returns when the reply is a 2xx HTTP reply and throws otherwise:
// plain status rule: http(status), http(-1) for a reply that is not an HTTP reply;
void requirePlainStatus(const ServerReply &reply);
// detailed status rule: httpDetail(status or -1, body text);
void requireDetailedStatus(const ServerReply &reply);
// no-content rule: transport for a reply that is not an HTTP reply, else httpDetail(status, body text).
void requireNoContentStatus(const ServerReply &reply);

// Decodes a 2xx body; a body that does not decode is ServerError::decoding.
template <class T, class ReadFn>
T decodeReply(const ServerReply &reply, ReadFn read)
{
    Result<T> value = Json::decode<T>(reply.body, read);
    if (!value)
        throw ServerError::decoding(value.error().text);
    return std::move(*value);
}

// Decodes a 2xx body; a body that does not decode gives the decoder's own error.
template <class T, class ReadFn>
T decodeReplyOrDecoderError(const ServerReply &reply, ReadFn read)
{
    Result<T> value = Json::decode<T>(reply.body, read);
    if (!value)
        throw ServerError::decoderError(value.error().text);
    return std::move(*value);
}
