#pragma once

#include "backend/event_type_records.h"
#include "core/json.h"

#include <QList>
#include <QString>

#include <optional>

// The wire records of identities: the list the backend gives (each identity with its event
// types) and the records of creating one. Keys equal the field names.

// One identity: one of the user's Google accounts with its own booking link and event types.
struct IdentityDTO {
    QString slug;
    QString label;
    // Begins with "pending-" while the Google account is not yet connected.
    QString email;
    QString publicToken;
    // The calendar account on this computer linked to the identity, when there is one.
    std::optional<QString> ekSourceIdentifier;
    QList<EventTypeDTO> eventTypes;

    static IdentityDTO read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of the identity list, in the backend's order.
struct IdentitiesResponse {
    QList<IdentityDTO> identities;

    static IdentitiesResponse read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Body of an identity creation.
struct CreateIdentityBody {
    QString label;
    // The computer's time-zone identifier, such as "Europe/Berlin".
    QString timezone;

    static CreateIdentityBody read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// The new identity as the creation reply gives it.
struct CreatedIdentity {
    QString slug;
    QString publicToken;
    QString label;
    QString email;
    QString timezone;

    static CreatedIdentity read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of an identity creation: the identity and where the connection of its Google account
// starts (opened in the browser).
struct CreateIdentityResult {
    CreatedIdentity identity;
    QString oauthStartUrl;

    static CreateIdentityResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};
