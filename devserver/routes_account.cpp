// The account API of the development backend: the signed-in user's own record, their Anthropic
// key, the data export and deleting the account.
//
// GET    /api/user/me              {"id","email","name"?,"hasAnthropicKey","createdAt"}
// PUT    /api/user/anthropic-key   {"key"} → 204
// DELETE /api/user/anthropic-key   → 204
// GET    /api/user/export          everything kept for the user, as one JSON object
// DELETE /api/user                 → 204; every token of the user is withdrawn, so each later
//                                  call of theirs gets 401

#include "devserver/dev_account.h"
#include "devserver/dev_api.h"
#include "devserver/dev_identities.h"
#include "devserver/dev_polls.h"

#include "core/iso_date.h"

#include <QJsonArray>

namespace {

QString readKey(Json::Reader &r)
{
    return r.string(QStringLiteral("key"));
}

} // namespace

QJsonObject DevUser::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("email"), email},
                  {QStringLiteral("hasAnthropicKey"), anthropicKey.has_value()},
                  {QStringLiteral("createdAt"), createdAt}};
    if (name)
        o.insert(QStringLiteral("name"), *name);
    return o;
}

DevAccount::DevAccount(QObject *parent)
    : QObject(parent)
{
}

DevAccount &DevAccount::of(DevServer &server)
{
    return *server.findChild<DevAccount *>(QString(), Qt::FindDirectChildrenOnly);
}

DevUser &DevAccount::user(const QString &email)
{
    for (DevUser &user : m_users) {
        if (user.email == email)
            return user;
    }
    DevUser user;
    user.id = m_nextId++;
    user.email = email;
    user.createdAt = IsoDate::withMilliseconds(QDateTime::currentDateTimeUtc());
    m_users.append(user);
    return m_users.last();
}

const DevUser *DevAccount::find(const QString &email) const
{
    for (const DevUser &user : m_users) {
        if (user.email == email)
            return &user;
    }
    return nullptr;
}

bool DevAccount::remove(const QString &email)
{
    return m_users.removeIf([&email](const DevUser &user) { return user.email == email; }) > 0;
}

void addAccountRoutes(DevServer &server)
{
    auto *state = new DevAccount(&server);
    DevServer *srv = &server;

    // A request of a signed-in user, with their account.
    const auto signedIn = [srv, state](auto handle) {
        return [srv, state, handle](const DevRequest &request, const QStringList &) -> DevResponse {
            const QString email = DevApi::signedInEmail(*srv, request);
            if (email.isEmpty())
                return DevApi::unauthorized();
            return handle(request, state->user(email));
        };
    };

    server.addRoute("GET", QStringLiteral("/api/user/me"), signedIn([](const DevRequest &, DevUser &user) {
        return DevResponse::json(200, user.toJson());
    }));

    server.addRoute("PUT", QStringLiteral("/api/user/anthropic-key"), signedIn([](const DevRequest &request, DevUser &user) {
        DevResponse error;
        const auto key = DevApi::readBody<QString>(request, readKey, &error);
        if (!key)
            return error;
        if (key->trimmed().isEmpty())
            return DevApi::badRequest(QStringLiteral("key must not be empty"));
        user.anthropicKey = *key;
        return DevResponse::empty(204);
    }));

    server.addRoute("DELETE", QStringLiteral("/api/user/anthropic-key"), signedIn([](const DevRequest &, DevUser &user) {
        user.anthropicKey.reset();
        return DevResponse::empty(204);
    }));

    server.addRoute("GET", QStringLiteral("/api/user/export"), signedIn([srv](const DevRequest &, DevUser &user) {
        QJsonArray identities;
        for (const DevIdentity &identity : DevIdentities::of(*srv).identities())
            identities.append(identity.toJson());
        const DevPolls &polls = DevPolls::of(*srv);
        QJsonArray pollList;
        for (const DevPoll &poll : polls.polls())
            pollList.append(polls.detailJson(poll));
        return DevResponse::json(
            200, QJsonObject{{QStringLiteral("exportedAt"), IsoDate::withMilliseconds(QDateTime::currentDateTimeUtc())},
                             {QStringLiteral("user"), user.toJson()},
                             {QStringLiteral("identities"), identities},
                             {QStringLiteral("polls"), pollList}});
    }));

    server.addRoute("DELETE", QStringLiteral("/api/user"), signedIn([srv, state](const DevRequest &, DevUser &user) {
        const QString email = user.email;
        state->remove(email);
        srv->revokeTokens(email);
        return DevResponse::empty(204);
    }));
}
