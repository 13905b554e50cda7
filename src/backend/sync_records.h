#pragma once

#include "core/json.h"

#include <QList>
#include <QString>

#include <optional>

// The wire records of the calendar sync: what the app reports (free windows, calendar accounts,
// wanted blocker placeholders) and what the backend answers (blocker counts, bookings). Keys equal
// the field names; every record reads and writes by the strict rules of the JSON kit.

// One free span of time; both ends in the client's date form ("…:00.000Z").
struct AvailabilityWindow {
    QString start;
    QString end;

    static AvailabilityWindow read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Body of the free/busy push.
struct SyncRequest {
    QList<AvailabilityWindow> windows;

    static SyncRequest read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// One calendar account of this computer.
struct SourceDTO {
    QString ekSourceIdentifier;
    QString title;
    // "local", "exchange", "caldav", "mobileme", "subscribed", "birthdays" or "unknown".
    QString sourceType;

    static SourceDTO read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Body of the calendar-account push.
struct SourcesRequest {
    QList<SourceDTO> sources;

    static SourcesRequest read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// One placeholder the backend is to keep on an identity's calendar; start and end in the
// whole-second form ("…:00Z").
struct DesiredBlocker {
    QString identitySlug;
    QString start;
    QString end;
    QString description;

    static DesiredBlocker read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Body of the blocker sync.
struct BlockersRequest {
    QList<DesiredBlocker> blockers;

    static BlockersRequest read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of the blocker sync: how many placeholders the backend created, updated and deleted.
struct BlockersResult {
    qint64 created = 0;
    qint64 updated = 0;
    qint64 deleted = 0;

    static BlockersResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// One booking as the backend reports it; the times and status are the backend's own texts.
struct BookingDTO {
    qint64 id = 0;
    QString inviteeName;
    QString inviteeEmail;
    QString startTs;
    QString endTs;
    QString status;
    std::optional<QString> notes;
    std::optional<QString> calendarEventId;
    QString createdAt;
    QString identitySlug;
    QString identityLabel;
    QString eventTypeSlug;
    QString eventTypeName;
    std::optional<QString> ekSourceIdentifier;

    static BookingDTO read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of the booking fetch, in the backend's order.
struct BookingsResponse {
    QList<BookingDTO> bookings;

    static BookingsResponse read(Json::Reader &reader);
    QJsonObject toJson() const;
};
