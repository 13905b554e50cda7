#include "backend/identity_records.h"

namespace {
QJsonObject eventTypeJson(const EventTypeDTO &eventType)
{
    return eventType.toJson();
}
QJsonObject identityJson(const IdentityDTO &identity)
{
    return identity.toJson();
}
} // namespace

IdentityDTO IdentityDTO::read(Json::Reader &reader)
{
    IdentityDTO i;
    i.slug = reader.string(QStringLiteral("slug"));
    i.label = reader.string(QStringLiteral("label"));
    i.email = reader.string(QStringLiteral("email"));
    i.publicToken = reader.string(QStringLiteral("publicToken"));
    i.ekSourceIdentifier = reader.optString(QStringLiteral("ekSourceIdentifier"));
    i.eventTypes = reader.recordList<EventTypeDTO>(QStringLiteral("eventTypes"), &EventTypeDTO::read);
    return i;
}

QJsonObject IdentityDTO::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("slug"), slug)
        .set(QStringLiteral("label"), label)
        .set(QStringLiteral("email"), email)
        .set(QStringLiteral("publicToken"), publicToken)
        .setOptional(QStringLiteral("ekSourceIdentifier"), ekSourceIdentifier)
        .setList(QStringLiteral("eventTypes"), eventTypes, eventTypeJson)
        .object();
}

IdentitiesResponse IdentitiesResponse::read(Json::Reader &reader)
{
    IdentitiesResponse r;
    r.identities = reader.recordList<IdentityDTO>(QStringLiteral("identities"), &IdentityDTO::read);
    return r;
}

QJsonObject IdentitiesResponse::toJson() const
{
    return Json::Writer().setList(QStringLiteral("identities"), identities, identityJson).object();
}

CreateIdentityBody CreateIdentityBody::read(Json::Reader &reader)
{
    CreateIdentityBody b;
    b.label = reader.string(QStringLiteral("label"));
    b.timezone = reader.string(QStringLiteral("timezone"));
    return b;
}

QJsonObject CreateIdentityBody::toJson() const
{
    return Json::Writer().set(QStringLiteral("label"), label).set(QStringLiteral("timezone"), timezone).object();
}

CreatedIdentity CreatedIdentity::read(Json::Reader &reader)
{
    CreatedIdentity c;
    c.slug = reader.string(QStringLiteral("slug"));
    c.publicToken = reader.string(QStringLiteral("publicToken"));
    c.label = reader.string(QStringLiteral("label"));
    c.email = reader.string(QStringLiteral("email"));
    c.timezone = reader.string(QStringLiteral("timezone"));
    return c;
}

QJsonObject CreatedIdentity::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("slug"), slug)
        .set(QStringLiteral("publicToken"), publicToken)
        .set(QStringLiteral("label"), label)
        .set(QStringLiteral("email"), email)
        .set(QStringLiteral("timezone"), timezone)
        .object();
}

CreateIdentityResult CreateIdentityResult::read(Json::Reader &reader)
{
    CreateIdentityResult r;
    r.identity = reader.record<CreatedIdentity>(QStringLiteral("identity"), &CreatedIdentity::read);
    r.oauthStartUrl = reader.string(QStringLiteral("oauthStartUrl"));
    return r;
}

QJsonObject CreateIdentityResult::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("identity"), identity.toJson())
        .set(QStringLiteral("oauthStartUrl"), oauthStartUrl)
        .object();
}
