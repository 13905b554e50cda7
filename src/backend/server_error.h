#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// What the backend client's operations throw when a call does not succeed.
//
// The four cases of the backend's reply rules:
//   http(status)              a refused reply, or -1 when the reply was not an HTTP reply;
//   httpDetail(status, body)  the same with the whole reply body as text (empty when not UTF-8);
//   decoding                  a 2xx reply whose body did not decode into the operation's record;
//   transport                 the no-content rule met a reply that is not an HTTP reply.
// Besides those, two failures that are not judgements of a reply pass through with their own
// description: a transfer that failed (no connection, time-out, refused redirect, ...), carried as
// `transport` with a description, and the JSON decoder's own error of the operations whose reply
// rule lets it through (`decoderError`).
class ServerError : public std::exception {
public:
    enum class Kind {
        Http,
        HttpDetail,
        Decoding,
        Transport,
        DecoderError,
    };

    static ServerError http(int status);
    static ServerError httpDetail(int status, QString body);
    // `diagnostic` is the decoder's message; it is kept for debugging and never shown.
    static ServerError decoding(QString diagnostic = {});
    // Without a description: the reply was not an HTTP reply. With one: the transfer failed.
    static ServerError transport(QString description = {});
    static ServerError decoderError(QString message);

    Kind kind() const { return m_kind; }
    // The HTTP status of http and httpDetail (-1 when the reply was not an HTTP reply); 0 otherwise.
    int status() const { return m_status; }
    // The reply body of httpDetail; the description of a failed transfer; the decoder's message.
    const QString &text() const { return m_text; }

    // Whether this is a transfer that failed, as opposed to a judged reply.
    bool isTransportFailure() const { return m_kind == Kind::Transport && !m_text.isEmpty(); }

    // The default text form: http(404), http(-1), decoding, transport; for httpDetail
    // httpDetail(status, "body"); a failed transfer or the decoder's error give their description.
    QString defaultText() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    ServerError(Kind kind, int status, QString text);

    Kind m_kind;
    int m_status = 0;
    QString m_text;
    QByteArray m_what;
};

// The one way any error becomes display text. httpDetail gives "HTTP ", the status, a blank and the
// first 160 user-perceived characters of the body; every other ServerError its default text form;
// any other exception its own message. Never fails.
QString describe(const ServerError &error);
QString describe(const std::exception &error);
QString describe(const std::exception_ptr &error);

// The error's default text form, as the sync steps and the identities store write it: a
// ServerError's defaultText() (httpDetail included), any other exception its own message.
QString defaultText(const std::exception_ptr &error);

// Whether the error is the backend's refusal for want of a valid session: HTTP 401.
bool isUnauthorized(const std::exception_ptr &error);
