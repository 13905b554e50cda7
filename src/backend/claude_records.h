#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

// The state of the backend's own login to Claude, which the backend runs: it starts the provider's
// login, hands out the address the user opens, waits for the code the provider's page shows, and
// reports its progress in this record. Keys equal the field names.
struct ClaudeStatus {
    // A login is running; the caller keeps asking while this is true.
    bool inFlight = false;
    // The backend's word for the state: "idle", "starting", "awaiting_url", "awaiting_code",
    // "completing", "success", "error", "cancelled", or any other word, passed on unchanged.
    QString status;
    // The provider's login address, once the backend has it.
    std::optional<QString> url;
    // The login waits for the code the user copies from the provider's page.
    bool needsCode = false;
    std::optional<QString> errorMessage;
    // The backend holds the provider's credentials: the connection is made.
    bool credentialsPresent = false;

    static ClaudeStatus read(Json::Reader &reader);
    QJsonObject toJson() const;
};
