#pragma once

#include "core/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The wire records of group polls: the bodies that create and change a poll and the replies that
// list, show and confirm polls. Keys equal the field names. Slots are held as text: the start of a
// candidate meeting as the backend or the client wrote it, compared as plain text (tally keys and
// yes votes against the poll's slots); timestamps are the backend's own texts. Nothing here checks
// one field against another. The slot lists are `slots_` in code only because `slots` is a Qt
// keyword; their key is "slots".

// One invited voter. Two entries with the same address are the same person in a list (`id`), yet
// differ as values when their names differ.
struct PollInviteeDTO {
    QString name;
    // Only listed addresses may vote on a poll that has invitees.
    QString email;

    const QString &id() const { return email; }

    static PollInviteeDTO read(Json::Reader &reader);
    QJsonObject toJson() const;

    friend bool operator==(const PollInviteeDTO &a, const PollInviteeDTO &b)
    {
        return a.name == b.name && a.email == b.email;
    }
    friend bool operator!=(const PollInviteeDTO &a, const PollInviteeDTO &b) { return !(a == b); }
};
size_t qHash(const PollInviteeDTO &invitee, size_t seed = 0) noexcept;

// Body of a poll creation.
struct PollCreate {
    // The identity that publishes the poll.
    QString identitySlug;
    QString title;
    std::optional<QString> description;
    qint64 durationMin = 0;
    // Whether the meeting gets a Google Meet link.
    bool useMeet = false;
    // Candidate starts in the caller's order (key "slots").
    QStringList slots_;
    // Absent: anyone with the voter link may vote; present (even empty): only these addresses.
    std::optional<QList<PollInviteeDTO>> invitees;

    static PollCreate read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of a poll creation: the new poll's voter link (the same as its summary's url); it carries
// no id.
struct PollCreateResult {
    QString url;

    static PollCreateResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// One poll of the poll list. `id` names it in every per-poll request.
struct PollSummary {
    qint64 id = 0;
    QString publicToken;
    QString identitySlug;
    QString identityLabel;
    QString title;
    std::optional<QString> description;
    qint64 durationMin = 0;
    bool useMeet = false;
    QStringList slots_;
    std::optional<QList<PollInviteeDTO>> invitees;
    // "open" or "closed" are the states acted on; any other word is kept.
    QString status;
    std::optional<QString> winningSlot;
    QString createdAt;
    std::optional<QString> closedAt;
    // The voter link.
    QString url;
    qint64 voteCount = 0;

    static PollSummary read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of the poll list, in the backend's order.
struct PollsListResponse {
    QList<PollSummary> polls;

    static PollsListResponse read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// One voter's answer. `id` rises with every new vote, which is how new votes are told apart.
struct PollVoteDTO {
    qint64 id = 0;
    qint64 pollId = 0;
    QString voterName;
    QString voterEmail;
    // The slots the voter can attend; empty when none suits.
    QStringList yesSlots;
    QString createdAt;
    QString updatedAt;

    static PollVoteDTO read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of the single-poll request: the poll, its identity, every vote and the yes count per slot.
struct PollDetail {
    // The poll as this reply gives it: with the identity's numeric id and the calendar event of the
    // winning slot, without the identity's slug and label or a vote count.
    struct PollFields {
        qint64 id = 0;
        QString publicToken;
        qint64 identityId = 0;
        QString title;
        std::optional<QString> description;
        qint64 durationMin = 0;
        bool useMeet = false;
        QStringList slots_;
        std::optional<QList<PollInviteeDTO>> invitees;
        QString status;
        std::optional<QString> winningSlot;
        std::optional<QString> calendarEventId;
        QString createdAt;
        std::optional<QString> closedAt;
        QString url;

        static PollFields read(Json::Reader &reader);
        QJsonObject toJson() const;
    };

    // The publishing identity; the object must be there, its fields need not.
    struct PollIdentity {
        std::optional<QString> slug;
        std::optional<QString> label;
        std::optional<QString> timezone;

        static PollIdentity read(Json::Reader &reader);
        QJsonObject toJson() const;
    };

    PollFields poll;
    PollIdentity identity;
    QList<PollVoteDTO> votes;
    // Yes votes per slot text, exactly as the backend keyed them.
    QMap<QString, qint64> tally;

    static PollDetail read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Body of a poll change: the poll's whole editable state, not only what changed.
struct PollPatch {
    QString title;
    // Empty when the poll has none; always sent.
    QString description;
    qint64 durationMin = 0;
    bool useMeet = false;
    // True: anyone with the link may vote; false: only `invitees`.
    bool openToAnyone = false;
    // Always sent, also when the poll is open to anyone.
    QList<PollInviteeDTO> invitees;
    // Candidate starts to add; absent when the change adds none. Existing slots cannot be removed.
    std::optional<QStringList> addSlots;

    static PollPatch read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of sending a poll's invitations.
struct PollSendInvitesResult {
    // Read, not acted on.
    bool ok = false;
    qint64 sent = 0;

    static PollSendInvitesResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};
