#include "backend/sync_records.h"

namespace {
template <class T>
QJsonObject writeOne(const T &record)
{
    return record.toJson();
}
} // namespace

AvailabilityWindow AvailabilityWindow::read(Json::Reader &reader)
{
    AvailabilityWindow w;
    w.start = reader.string(QStringLiteral("start"));
    w.end = reader.string(QStringLiteral("end"));
    return w;
}

QJsonObject AvailabilityWindow::toJson() const
{
    return Json::Writer().set(QStringLiteral("start"), start).set(QStringLiteral("end"), end).object();
}

SyncRequest SyncRequest::read(Json::Reader &reader)
{
    SyncRequest r;
    r.windows = reader.recordList<AvailabilityWindow>(QStringLiteral("windows"), &AvailabilityWindow::read);
    return r;
}

QJsonObject SyncRequest::toJson() const
{
    return Json::Writer().setList(QStringLiteral("windows"), windows, writeOne<AvailabilityWindow>).object();
}

SourceDTO SourceDTO::read(Json::Reader &reader)
{
    SourceDTO s;
    s.ekSourceIdentifier = reader.string(QStringLiteral("ekSourceIdentifier"));
    s.title = reader.string(QStringLiteral("title"));
    s.sourceType = reader.string(QStringLiteral("sourceType"));
    return s;
}

QJsonObject SourceDTO::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("ekSourceIdentifier"), ekSourceIdentifier)
        .set(QStringLiteral("title"), title)
        .set(QStringLiteral("sourceType"), sourceType)
        .object();
}

SourcesRequest SourcesRequest::read(Json::Reader &reader)
{
    SourcesRequest r;
    r.sources = reader.recordList<SourceDTO>(QStringLiteral("sources"), &SourceDTO::read);
    return r;
}

QJsonObject SourcesRequest::toJson() const
{
    return Json::Writer().setList(QStringLiteral("sources"), sources, writeOne<SourceDTO>).object();
}

DesiredBlocker DesiredBlocker::read(Json::Reader &reader)
{
    DesiredBlocker b;
    b.identitySlug = reader.string(QStringLiteral("identitySlug"));
    b.start = reader.string(QStringLiteral("start"));
    b.end = reader.string(QStringLiteral("end"));
    b.description = reader.string(QStringLiteral("description"));
    return b;
}

QJsonObject DesiredBlocker::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("identitySlug"), identitySlug)
        .set(QStringLiteral("start"), start)
        .set(QStringLiteral("end"), end)
        .set(QStringLiteral("description"), description)
        .object();
}

BlockersRequest BlockersRequest::read(Json::Reader &reader)
{
    BlockersRequest r;
    r.blockers = reader.recordList<DesiredBlocker>(QStringLiteral("blockers"), &DesiredBlocker::read);
    return r;
}

QJsonObject BlockersRequest::toJson() const
{
    return Json::Writer().setList(QStringLiteral("blockers"), blockers, writeOne<DesiredBlocker>).object();
}

BlockersResult BlockersResult::read(Json::Reader &reader)
{
    BlockersResult r;
    r.created = reader.integer(QStringLiteral("created"));
    r.updated = reader.integer(QStringLiteral("updated"));
    r.deleted = reader.integer(QStringLiteral("deleted"));
    return r;
}

QJsonObject BlockersResult::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("created"), created)
        .set(QStringLiteral("updated"), updated)
        .set(QStringLiteral("deleted"), deleted)
        .object();
}

BookingDTO BookingDTO::read(Json::Reader &reader)
{
    BookingDTO b;
    b.id = reader.integer(QStringLiteral("id"));
    b.inviteeName = reader.string(QStringLiteral("inviteeName"));
    b.inviteeEmail = reader.string(QStringLiteral("inviteeEmail"));
    b.startTs = reader.string(QStringLiteral("startTs"));
    b.endTs = reader.string(QStringLiteral("endTs"));
    b.status = reader.string(QStringLiteral("status"));
    b.notes = reader.optString(QStringLiteral("notes"));
    b.calendarEventId = reader.optString(QStringLiteral("calendarEventId"));
    b.createdAt = reader.string(QStringLiteral("createdAt"));
    b.identitySlug = reader.string(QStringLiteral("identitySlug"));
    b.identityLabel = reader.string(QStringLiteral("identityLabel"));
    b.eventTypeSlug = reader.string(QStringLiteral("eventTypeSlug"));
    b.eventTypeName = reader.string(QStringLiteral("eventTypeName"));
    b.ekSourceIdentifier = reader.optString(QStringLiteral("ekSourceIdentifier"));
    return b;
}

QJsonObject BookingDTO::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("inviteeName"), inviteeName)
        .set(QStringLiteral("inviteeEmail"), inviteeEmail)
        .set(QStringLiteral("startTs"), startTs)
        .set(QStringLiteral("endTs"), endTs)
        .set(QStringLiteral("status"), status)
        .setOptional(QStringLiteral("notes"), notes)
        .setOptional(QStringLiteral("calendarEventId"), calendarEventId)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("identitySlug"), identitySlug)
        .set(QStringLiteral("identityLabel"), identityLabel)
        .set(QStringLiteral("eventTypeSlug"), eventTypeSlug)
        .set(QStringLiteral("eventTypeName"), eventTypeName)
        .setOptional(QStringLiteral("ekSourceIdentifier"), ekSourceIdentifier)
        .object();
}

BookingsResponse BookingsResponse::read(Json::Reader &reader)
{
    BookingsResponse r;
    r.bookings = reader.recordList<BookingDTO>(QStringLiteral("bookings"), &BookingDTO::read);
    return r;
}

QJsonObject BookingsResponse::toJson() const
{
    return Json::Writer().setList(QStringLiteral("bookings"), bookings, writeOne<BookingDTO>).object();
}
