#pragma once

#include "core/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The wire records of talking to a poll's voters through the backend: closing on a winning slot
// (with an optional announcement), reminders, document follow-ups, and the three AI drafts of
// their texts. Keys equal the field names; the client writes the requests and reads the replies.
// Texts go out as typed: "{name}" in a subject or text is filled in per recipient by the backend.
// Partial failures of a reminder or follow-up come back inside a successful reply, in its counts.

// Body of closing a poll.
struct ClosePollBody {
    // Start of the chosen slot in the client's date form.
    QString winningSlot;
    // Without a text the backend sends the calendar invite alone.
    std::optional<QString> announcementSubject;
    std::optional<QString> announcementBody;

    static ClosePollBody read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of closing a poll.
struct PollCloseResult {
    bool ok = false;
    // How many attendees the calendar invite went to.
    qint64 invited = 0;
    // The calendar event made for the winning slot, when the backend names it.
    std::optional<QString> calendarEventId;

    static PollCloseResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Asks for a drafted announcement of the winning slot.
struct AIAnnounceRequest {
    QString winningSlot;
    // The user's instructions for the draft; may be empty.
    QString guidance;

    static AIAnnounceRequest read(Json::Reader &reader);
    QJsonObject toJson() const;
};

struct AIAnnounceResult {
    QString subject;
    QString body;

    static AIAnnounceResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Asks for a drafted reminder, with slots the backend suggests adding.
struct AISuggestRequest {
    QString guidance;

    static AISuggestRequest read(Json::Reader &reader);
    QJsonObject toJson() const;
};

struct AISuggestResult {
    // Slot texts to offer for adding, as the backend wrote them; may be empty.
    QStringList suggestedSlots;
    QString emailSubject;
    QString emailBody;

    static AISuggestResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// A reminder to the voters, optionally adding slots to the poll first.
struct NudgeRequest {
    QString subject;
    QString body;
    // Slot texts to add, sent back exactly as the backend suggested them; absent adds none, an
    // empty list is sent as one.
    std::optional<QStringList> addSlots;

    static NudgeRequest read(Json::Reader &reader);
    QJsonObject toJson() const;
};

struct NudgeResult {
    bool ok = false;
    qint64 sent = 0;
    qint64 totalVoters = 0;
    qint64 addedSlots = 0;

    static NudgeResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Asks for a drafted follow-up that shares a document.
struct AIFollowupRequest {
    QString docUrl;
    QString guidance;

    static AIFollowupRequest read(Json::Reader &reader);
    QJsonObject toJson() const;
};

struct AIFollowupResult {
    QString subject;
    QString body;

    static AIFollowupResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Shares a Google Doc with every recipient and e-mails them.
struct FollowupRequest {
    QString docUrl;
    // "reader", "commenter" or "writer".
    QString driveRole;
    QString subject;
    QString body;

    static FollowupRequest read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// One recipient the document could not be shared with.
struct FollowupShareFailure {
    QString email;
    std::optional<QString> error;

    static FollowupShareFailure read(Json::Reader &reader);
    QJsonObject toJson() const;
};

struct FollowupResult {
    bool ok = false;
    qint64 shared = 0;
    QList<FollowupShareFailure> shareFailures;
    qint64 emailed = 0;
    qint64 emailFailed = 0;
    qint64 totalRecipients = 0;

    static FollowupResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};
