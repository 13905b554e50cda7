#pragma once

#include "core/json.h"
#include "devserver/dev_server.h"

#include <QJsonObject>

#include <optional>

// Small helpers shared by the API routes of the development backend.
namespace DevApi {

inline DevResponse unauthorized()
{
    return DevResponse::text(401, QStringLiteral("unauthorized"));
}

inline DevResponse badRequest(const QString &why)
{
    return DevResponse::text(400, why);
}

// Whether the request carries a session token that this server issued.
inline bool isSignedIn(const DevServer &server, const DevRequest &request)
{
    const QString token = request.bearerToken();
    return !token.isEmpty() && server.isIssuedToken(token);
}

// The address of the signed-in user; empty when the request carries no token this server issued.
inline QString signedInEmail(const DevServer &server, const DevRequest &request)
{
    return server.emailOfToken(request.bearerToken());
}

// The body as one JSON object; on failure *error holds the 400 answer.
inline std::optional<QJsonObject> objectBody(const DevRequest &request, DevResponse *error)
{
    Result<QJsonObject> object = Json::parseObject(request.body);
    if (!object) {
        *error = badRequest(QStringLiteral("malformed body: ") + object.error().text);
        return std::nullopt;
    }
    return std::move(*object);
}

// Reads the body with a record reader `T read(Json::Reader &)`; on failure *error holds the 400
// answer naming the first bad field.
template <class T, class ReadFn>
std::optional<T> readBody(const DevRequest &request, ReadFn read, DevResponse *error)
{
    std::optional<QJsonObject> object = objectBody(request, error);
    if (!object)
        return std::nullopt;
    Json::Reader reader(*object);
    T value = read(reader);
    if (!reader.ok()) {
        *error = badRequest(QStringLiteral("malformed body: ") + reader.error());
        return std::nullopt;
    }
    return value;
}

} // namespace DevApi
