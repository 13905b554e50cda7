// The backend's own Claude login, as the development backend plays it.
//
// GET  /api/admin/claude/status        the status record
// POST /api/admin/claude/start-login   → the status record, now waiting for a code
// POST /api/admin/claude/submit-code   {"code"} → 204; a wrong code 400 (still waiting), no login
//                                      waiting 409
// POST /api/admin/claude/cancel        → 204
// GET  /dev/claude/authorize           stands in for the provider's page: shows the code

#include "devserver/dev_api.h"
#include "devserver/dev_claude.h"

namespace {

QString readCode(Json::Reader &r)
{
    return r.string(QStringLiteral("code"));
}

} // namespace

DevClaude &DevClaude::of(DevServer &server)
{
    return *server.findChild<DevClaude *>(QString(), Qt::FindDirectChildrenOnly);
}

QJsonObject DevClaude::status() const
{
    QJsonObject o{{QStringLiteral("inFlight"), m_inFlight},
                  {QStringLiteral("status"), m_status},
                  {QStringLiteral("needsCode"), m_needsCode},
                  {QStringLiteral("credentialsPresent"), m_credentialsPresent}};
    if (m_url)
        o.insert(QStringLiteral("url"), *m_url);
    if (m_errorMessage)
        o.insert(QStringLiteral("errorMessage"), *m_errorMessage);
    return o;
}

void DevClaude::start(const QUrl &loginUrl)
{
    m_status = QStringLiteral("awaiting_code");
    m_inFlight = true;
    m_needsCode = true;
    m_url = loginUrl.toString();
    m_errorMessage.reset();
}

DevClaude::Submitted DevClaude::submit(const QString &code)
{
    if (!m_needsCode)
        return Submitted::NotWaiting;
    if (code.trimmed() != acceptedCode) {
        m_errorMessage = wrongCodeMessage;
        return Submitted::WrongCode;
    }
    m_status = QStringLiteral("success");
    m_inFlight = false;
    m_needsCode = false;
    m_url.reset();
    m_errorMessage.reset();
    m_credentialsPresent = true;
    return Submitted::Accepted;
}

void DevClaude::cancel()
{
    if (!m_inFlight)
        return;
    m_status = QStringLiteral("cancelled");
    m_inFlight = false;
    m_needsCode = false;
    m_url.reset();
    m_errorMessage.reset();
}

void addClaudeRoutes(DevServer &server)
{
    auto *state = new DevClaude(&server);
    DevServer *srv = &server;

    server.addRoute("GET", QStringLiteral("/api/admin/claude/status"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        return DevResponse::json(200, state->status());
    });

    server.addRoute("POST", QStringLiteral("/api/admin/claude/start-login"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        QUrl login = srv->baseUrl();
        login.setPath(QStringLiteral("/dev/claude/authorize"));
        state->start(login);
        return DevResponse::json(200, state->status());
    });

    server.addRoute("POST", QStringLiteral("/api/admin/claude/submit-code"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        DevResponse error;
        const auto code = DevApi::readBody<QString>(request, readCode, &error);
        if (!code)
            return error;
        switch (state->submit(*code)) {
        case DevClaude::Submitted::Accepted:
            return DevResponse::empty(204);
        case DevClaude::Submitted::WrongCode:
            return DevApi::badRequest(DevClaude::wrongCodeMessage);
        case DevClaude::Submitted::NotWaiting:
            break;
        }
        return DevResponse::text(409, QStringLiteral("no login is waiting for a code"));
    });

    server.addRoute("POST", QStringLiteral("/api/admin/claude/cancel"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        state->cancel();
        return DevResponse::empty(204);
    });

    server.addRoute("GET", QStringLiteral("/dev/claude/authorize"), [](const DevRequest &, const QStringList &) {
        return DevResponse::text(200, QStringLiteral("Signed in to Claude. Paste this code into Quorumdesk: %1")
                                          .arg(DevClaude::acceptedCode));
    });
}
