/*
 * Converts account records between JSON and structs. Within each record, read and toJson use the
 * same keys, so a key must change in both.
 */
#include "backend/account_records.h"

UserMe UserMe::read(Json::Reader &reader)
{
    UserMe me;
    me.id = reader.integer(QStringLiteral("id"));
    me.email = reader.string(QStringLiteral("email"));
    // The one field that may be missing, hence optString here and setOptional in toJson; an absent
    // name stays distinct from an empty one.
    me.name = reader.optString(QStringLiteral("name"));
    me.hasAnthropicKey = reader.boolean(QStringLiteral("hasAnthropicKey"));
    me.createdAt = reader.string(QStringLiteral("createdAt"));
    return me;
}

QJsonObject UserMe::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("email"), email)
        .setOptional(QStringLiteral("name"), name)
        .set(QStringLiteral("hasAnthropicKey"), hasAnthropicKey)
        .set(QStringLiteral("createdAt"), createdAt)
        .object();
}

AnthropicKeyBody AnthropicKeyBody::read(Json::Reader &reader)
{
    return AnthropicKeyBody{reader.string(QStringLiteral("key"))};
}

QJsonObject AnthropicKeyBody::toJson() const
{
    return Json::Writer().set(QStringLiteral("key"), key).object();
}
