#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

// The wire records of a time proposal: a set of free slots for one event type, which the backend
// turns into a public page where the invitee books one of them. Keys equal the field names.

// Body of a proposal creation; every key is always written.
struct ProposalCreate {
    QString identitySlug;
    QString eventSlug;
    // Slot starts in the client's date form, in the caller's order, duplicates kept (key "slots";
    // `slots` itself is a Qt keyword).
    QStringList slots_;

    static ProposalCreate read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of a proposal creation: the link of the proposal page, as sent.
struct ProposalCreateResult {
    QString url;

    static ProposalCreateResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};
