#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

// The wire records of the user's own account. Keys equal the field names.

// The signed-in user's account as the backend reports it.
struct UserMe {
    qint64 id = 0;
    QString email;
    std::optional<QString> name;
    // Whether the backend holds the user's own Anthropic key, which its AI drafting uses.
    bool hasAnthropicKey = false;
    // The backend's own timestamp text, shown unchanged.
    QString createdAt;

    static UserMe read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Body of storing the user's Anthropic key: the key as given, nothing checked here.
struct AnthropicKeyBody {
    QString key;

    static AnthropicKeyBody read(Json::Reader &reader);
    QJsonObject toJson() const;
};
