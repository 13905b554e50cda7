// The site's sign-in pages, standing in for the hosted authentication service.
//
// GET  /sign-in?callback=quorumdesk://…  a form asking for an e-mail address; with a live browser
//                                        session it goes straight back to the callback
// POST /sign-in                          starts a browser session (a cookie) and navigates to the
//                                        callback with "jwt" and "email"
// GET  /sign-in?silent=1                 a page whose window.Clerk answers
//                                        session.getToken({ template: "quorumdesk-mac" }) with a
//                                        fresh token while the browser session lives, null after
// POST /sign-in/token                    what that getToken asks

#include "devserver/dev_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <memory>

namespace {

const QByteArray sessionCookie = "qd_dev_session";
const QString tokenTemplate = QStringLiteral("quorumdesk-mac");

// Browser sessions: cookie value → e-mail.
using Sessions = QHash<QString, QString>;

QString cookie(const DevRequest &request, const QByteArray &name)
{
    const QList<QByteArray> pairs = request.header("Cookie").split(';');
    for (const QByteArray &pair : pairs) {
        const QByteArray trimmed = pair.trimmed();
        if (trimmed.startsWith(name + '='))
            return QString::fromUtf8(trimmed.mid(name.size() + 1));
    }
    return {};
}

std::optional<QString> sessionEmail(const Sessions &sessions, const DevRequest &request)
{
    const QString id = cookie(request, sessionCookie);
    if (id.isEmpty() || !sessions.contains(id))
        return std::nullopt;
    return sessions.value(id);
}

// A JavaScript string literal that is also safe inside a <script> element.
QString jsString(const QString &text)
{
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    return json.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
}

DevResponse html(int status, const QString &title, const QString &body)
{
    DevResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    // The page paints its own colours (light, or dark where the browser asks for dark), so it
    // reads the same on any sheet behind it.
    response.body = QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\">"
                                   "<meta name=\"color-scheme\" content=\"light dark\"><title>%1</title>\n"
                                   "<style>\n"
                                   ":root{color-scheme:light dark;--bg:#ffffff;--fg:#1f2328;--muted:#57606a;"
                                   "--field:#ffffff;--line:#c4c9d0;--accent:#11657e;--accent-fg:#ffffff;--error:#b3261e}\n"
                                   "@media (prefers-color-scheme:dark){:root{--bg:#1e2125;--fg:#e6e8eb;--muted:#a0a7b0;"
                                   "--field:#2a2e33;--line:#4a5058;--accent:#2d9ab9;--accent-fg:#0b1d22;--error:#ff8a80}}\n"
                                   "html,body{background:var(--bg);color:var(--fg)}\n"
                                   "body{font-family:system-ui,\"Noto Sans\",\"DejaVu Sans\",sans-serif;font-size:15px;"
                                   "line-height:1.4;margin:0;padding:32px 24px}\n"
                                   "main{max-width:340px;margin:0 auto}\n"
                                   "p{margin:0 0 16px}\n"
                                   "label{display:block;color:var(--muted);font-size:13px;margin-bottom:4px}\n"
                                   "input,button{font:inherit;width:100%;box-sizing:border-box;padding:8px 10px;"
                                   "border-radius:6px}\n"
                                   "input{background:var(--field);color:var(--fg);border:1px solid var(--line);margin-bottom:12px}\n"
                                   "button{background:var(--accent);color:var(--accent-fg);border:1px solid var(--accent);"
                                   "font-weight:600;cursor:pointer}\n"
                                   ".error{color:var(--error)}\n"
                                   "</style></head>\n<body><main>\n%2\n</main></body></html>\n")
                        .arg(title.toHtmlEscaped(), body)
                        .toUtf8();
    return response;
}

// Form fields of an application/x-www-form-urlencoded body.
QUrlQuery formFields(const QByteArray &body)
{
    QByteArray spaced = body;
    spaced.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(spaced));
}

bool isCallback(const QString &callback)
{
    const QUrl url(callback, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("quorumdesk");
}

QString callbackWith(const QString &callback, const QString &token, const QString &email)
{
    QString url = callback;
    url += callback.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    url += QStringLiteral("jwt=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
    url += QStringLiteral("&email=") + QString::fromLatin1(QUrl::toPercentEncoding(email));
    return url;
}

DevResponse returnToApp(DevServer &server, const QString &callback, const QString &email)
{
    const QString target = callbackWith(callback, server.issueToken(email), email);
    return html(200, QStringLiteral("Signed in"),
                QStringLiteral("<p id=\"done\">Signed in as %1. Returning to Quorumdesk…</p>\n"
                               "<script>window.location.replace(%2);</script>")
                    .arg(email.toHtmlEscaped(), jsString(target)));
}

DevResponse signInForm(const QString &callback, const QString &error)
{
    // The sheet around the page carries the title; the page only asks.
    QString body = QStringLiteral("<p>Enter your e-mail address to sign in.</p>\n");
    if (!error.isEmpty())
        body += QStringLiteral("<p class=\"error\">%1</p>\n").arg(error.toHtmlEscaped());
    body += QStringLiteral("<form id=\"sign-in\" method=\"post\" action=\"/sign-in\">\n"
                           "<input type=\"hidden\" name=\"callback\" value=\"%1\">\n"
                           "<label for=\"email\">E-mail address</label>\n"
                           "<input id=\"email\" type=\"email\" name=\"email\" required autofocus>\n"
                           "<button id=\"continue\" type=\"submit\">Continue</button>\n"
                           "</form>")
                .arg(callback.toHtmlEscaped());
    return html(error.isEmpty() ? 200 : 400, QStringLiteral("Sign in to Quorumdesk"), body);
}

// Like the hosted service's browser object, it follows the browser session as it is now: a token
// while the session cookie lives, null once it is gone.
DevResponse silentPage()
{
    return html(200, QStringLiteral("Quorumdesk"),
                QStringLiteral("<script>\n"
                               "window.Clerk = {\n"
                               "  session: {\n"
                               "    getToken: function (options) {\n"
                               "      return fetch('/sign-in/token', {\n"
                               "        method: 'POST',\n"
                               "        credentials: 'same-origin',\n"
                               "        headers: { 'Content-Type': 'application/json' },\n"
                               "        body: JSON.stringify({ template: (options && options.template) || null })\n"
                               "      }).then(function (reply) { return reply.ok ? reply.json() : { jwt: null }; })\n"
                               "        .then(function (body) { return body.jwt || null; });\n"
                               "    }\n"
                               "  }\n"
                               "};\n"
                               "</script>"));
}

} // namespace

void addAuthRoutes(DevServer &server)
{
    auto sessions = std::make_shared<Sessions>();

    server.addRoute("GET", QStringLiteral("/sign-in"), [&server, sessions](const DevRequest &request, const QStringList &) {
        if (request.query.queryItemValue(QStringLiteral("silent")) == QLatin1String("1"))
            return silentPage();
        const std::optional<QString> email = sessionEmail(*sessions, request);
        const QString callback = request.query.queryItemValue(QStringLiteral("callback"), QUrl::FullyDecoded);
        if (!isCallback(callback))
            return DevResponse::text(400, QStringLiteral("callback must be a quorumdesk: address"));
        // A live browser session signs in again without asking, as the hosted service does.
        if (email)
            return returnToApp(server, callback, *email);
        return signInForm(callback, QString());
    });

    server.addRoute("POST", QStringLiteral("/sign-in"), [&server, sessions](const DevRequest &request, const QStringList &) {
        const QUrlQuery fields = formFields(request.body);
        const QString callback = fields.queryItemValue(QStringLiteral("callback"), QUrl::FullyDecoded);
        const QString email = fields.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded).trimmed();
        if (!isCallback(callback))
            return DevResponse::text(400, QStringLiteral("callback must be a quorumdesk: address"));
        if (email.isEmpty() || !email.contains(QLatin1Char('@')))
            return signInForm(callback, QStringLiteral("Enter an e-mail address."));

        const QString id = QUuid::createUuid().toString(QUuid::Id128);
        sessions->insert(id, email);
        DevResponse response = returnToApp(server, callback, email);
        response.headers.append(qMakePair(QByteArray("Set-Cookie"),
                                          sessionCookie + '=' + id.toLatin1()
                                              + "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Lax"));
        return response;
    });

    server.addRoute("POST", QStringLiteral("/sign-in/token"), [&server, sessions](const DevRequest &request, const QStringList &) {
        const QJsonObject noToken{{QStringLiteral("jwt"), QJsonValue::Null}};
        const std::optional<QString> email = sessionEmail(*sessions, request);
        if (!email)
            return DevResponse::json(401, noToken);
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        if (body.value(QStringLiteral("template")).toString() != tokenTemplate)
            return DevResponse::json(400, noToken);
        return DevResponse::json(200, QJsonObject{{QStringLiteral("jwt"), server.issueToken(*email)}});
    });
}
