#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <vector>

// One request as the development backend received it; tests inspect the log of these.
struct DevRequest {
    QByteArray method; // "GET", "POST", …
    QString path;      // "/api/sync"
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    // The token of an "Authorization: Bearer …" header; empty when absent.
    QString bearerToken() const;
};

struct DevResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;

    static DevResponse json(int status, const QJsonDocument &document);
    static DevResponse json(int status, const QJsonObject &object);
    static DevResponse json(int status, const QJsonArray &array);
    static DevResponse text(int status, const QString &text);
    static DevResponse empty(int status);
    // A reply that never comes: the connection stays open without an answer (time-out tests).
    static DevResponse never();
    bool isNever() const { return m_never; }

private:
    bool m_never = false;
};

// The captures of the route's path pattern, in order.
using DevHandler = std::function<DevResponse(const DevRequest &request, const QStringList &captures)>;

// The development backend: speaks the backend's API on a loopback port with in-memory state. Each
// domain adds its routes (see the routes_*.cpp files); requests that match no route get 404.
class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(QObject *parent = nullptr);
    ~DevServer() override;

    // Listens on 127.0.0.1; port 0 picks a free port. False when the port cannot be had.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;

    // `pattern` is a path with regular-expression groups for the parts it captures, anchored at
    // both ends: "/api/polls/(\\d+)/close".
    void addRoute(const QByteArray &method, const QString &pattern, DevHandler handler);

    const QList<DevRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // Session tokens: the sign-in pages issue them for an e-mail address; each call gives a fresh one.
    QString issueToken(const QString &email);
    bool isIssuedToken(const QString &token) const { return m_tokens.contains(token); }
    // The address a token was issued for; empty when this server did not issue it.
    QString emailOfToken(const QString &token) const { return m_tokens.value(token); }
    // Withdraws every token issued for the address (its account is gone).
    void revokeTokens(const QString &email);

    // Whether every request should be printed to standard output (the executable turns it on).
    void setVerbose(bool verbose) { m_verbose = verbose; }

signals:
    void requestReceived(const DevRequest &request);
    // A sign-in page (or a test) issued a token for this address.
    void tokenIssued(const QString &email);

private:
    struct Route {
        QByteArray method;
        QRegularExpression pattern;
        DevHandler handler;
    };

    void dispatch(const QHttpServerRequest &request, QHttpServerResponder &&responder);

    QHttpServer m_server;
    quint16 m_port = 0;
    std::vector<Route> m_routes;
    QList<DevRequest> m_requests;
    std::vector<std::unique_ptr<QHttpServerResponder>> m_unanswered;
    bool m_verbose = false;
    QHash<QString, QString> m_tokens; // token → e-mail
};

// Route sets by domain; each is added by DevServer's constructor.
void addHealthRoutes(DevServer &server);
void addAuthRoutes(DevServer &server);
void addCalendarSyncRoutes(DevServer &server); // state: DevCalendarSync (dev_calendar_sync.h)
void addIdentityRoutes(DevServer &server);     // state: DevIdentities (dev_identities.h)
void addUpdateRoutes(DevServer &server);       // state: DevUpdateFeed (dev_update_feed.h)
void addPollRoutes(DevServer &server);         // state: DevPolls (dev_polls.h)
void addProposalRoutes(DevServer &server);     // state: DevProposals (dev_proposals.h)
void addAccountRoutes(DevServer &server);      // state: DevAccount (dev_account.h)
void addClaudeRoutes(DevServer &server);       // state: DevClaude (dev_claude.h)
