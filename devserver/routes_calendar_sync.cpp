// The calendar sync API of the development backend.
//
// POST /api/sync            {"windows":[{"start","end"}]}          stores the free windows
// POST /api/sources         {"sources":[{"ekSourceIdentifier","title","sourceType"}]}
// POST /api/blockers/sync   {"blockers":[…]} → {"created","updated","deleted"}
// GET  /api/bookings?since= {"bookings":[…]}, those created at or after `since`

#include "devserver/dev_api.h"
#include "devserver/dev_calendar_sync.h"
#include "devserver/dev_identities.h"

#include "core/iso_date.h"

#include <QJsonArray>
#include <QSet>

namespace {

void requireDate(Json::Reader &reader, const QString &key, const QString &text, IsoDate::Fraction fraction)
{
    if (reader.ok() && !IsoDate::parse(text, fraction))
        reader.fail(key, QStringLiteral("not an ISO 8601 date in UTC"));
}

DevWindow readWindow(Json::Reader &reader)
{
    DevWindow w{reader.string(QStringLiteral("start")), reader.string(QStringLiteral("end"))};
    requireDate(reader, QStringLiteral("start"), w.start, IsoDate::Fraction::Required);
    requireDate(reader, QStringLiteral("end"), w.end, IsoDate::Fraction::Required);
    return w;
}

DevSource readSource(Json::Reader &reader)
{
    return DevSource{reader.string(QStringLiteral("ekSourceIdentifier")), reader.string(QStringLiteral("title")),
                     reader.string(QStringLiteral("sourceType"))};
}

DevBlocker readBlocker(Json::Reader &reader)
{
    DevBlocker b{reader.string(QStringLiteral("identitySlug")), reader.string(QStringLiteral("start")),
                 reader.string(QStringLiteral("end")), reader.string(QStringLiteral("description"))};
    requireDate(reader, QStringLiteral("start"), b.start, IsoDate::Fraction::Optional);
    requireDate(reader, QStringLiteral("end"), b.end, IsoDate::Fraction::Optional);
    return b;
}

// The answer a test asked for instead of the route's own, if any.
std::optional<DevResponse> injectedFailure(const DevCalendarSync &state, const DevRequest &request)
{
    const std::optional<int> status = state.failure(request.path);
    if (!status)
        return std::nullopt;
    if (*status == 401)
        return DevApi::unauthorized();
    return DevResponse::text(*status, QStringLiteral("injected failure"));
}

QString blockerKey(const DevBlocker &b)
{
    return b.identitySlug + QLatin1Char('\n') + b.start + QLatin1Char('\n') + b.end;
}

} // namespace

QJsonObject DevBooking::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("inviteeName"), inviteeName},
                  {QStringLiteral("inviteeEmail"), inviteeEmail},
                  {QStringLiteral("startTs"), startTs},
                  {QStringLiteral("endTs"), endTs},
                  {QStringLiteral("status"), status},
                  {QStringLiteral("createdAt"), createdAt},
                  {QStringLiteral("identitySlug"), identitySlug},
                  {QStringLiteral("identityLabel"), identityLabel},
                  {QStringLiteral("eventTypeSlug"), eventTypeSlug},
                  {QStringLiteral("eventTypeName"), eventTypeName}};
    if (notes)
        o.insert(QStringLiteral("notes"), *notes);
    if (calendarEventId)
        o.insert(QStringLiteral("calendarEventId"), *calendarEventId);
    if (ekSourceIdentifier)
        o.insert(QStringLiteral("ekSourceIdentifier"), *ekSourceIdentifier);
    return o;
}

DevCalendarSync::DevCalendarSync(QObject *parent)
    : QObject(parent)
{
}

DevCalendarSync &DevCalendarSync::of(DevServer &server)
{
    return *server.findChild<DevCalendarSync *>(QString(), Qt::FindDirectChildrenOnly);
}

qint64 DevCalendarSync::addBooking(DevBooking booking)
{
    if (booking.id == 0)
        booking.id = m_nextBookingId;
    m_nextBookingId = std::max(m_nextBookingId, booking.id + 1);
    m_bookings.append(std::move(booking));
    return m_bookings.last().id;
}

void DevCalendarSync::setFailure(const QString &path, std::optional<int> status)
{
    if (status)
        m_failures.insert(path, *status);
    else
        m_failures.remove(path);
}

std::optional<int> DevCalendarSync::failure(const QString &path) const
{
    const auto it = m_failures.constFind(path);
    if (it == m_failures.cend())
        return std::nullopt;
    return *it;
}

void DevCalendarSync::setWindows(QList<DevWindow> windows)
{
    m_windows = std::move(windows);
    ++m_syncCount;
}

std::tuple<int, int, int> DevCalendarSync::replaceBlockers(QList<DevBlocker> blockers)
{
    QHash<QString, QString> before; // key → description
    for (const DevBlocker &b : std::as_const(m_blockers))
        before.insert(blockerKey(b), b.description);
    int created = 0;
    int updated = 0;
    QSet<QString> kept;
    for (const DevBlocker &b : std::as_const(blockers)) {
        const QString key = blockerKey(b);
        if (kept.contains(key))
            continue;
        kept.insert(key);
        if (!before.contains(key))
            ++created;
        else if (before.value(key) != b.description)
            ++updated;
    }
    int deleted = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!kept.contains(it.key()))
            ++deleted;
    }
    m_blockers = std::move(blockers);
    return {created, updated, deleted};
}

void addCalendarSyncRoutes(DevServer &server)
{
    auto *state = new DevCalendarSync(&server);
    DevServer *srv = &server;

    server.addRoute("POST", QStringLiteral("/api/sync"), [srv, state](const DevRequest &request, const QStringList &) {
        if (const std::optional<DevResponse> failure = injectedFailure(*state, request))
            return *failure;
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        DevResponse error;
        const auto windows = DevApi::readBody<QList<DevWindow>>(
            request, [](Json::Reader &r) { return r.recordList<DevWindow>(QStringLiteral("windows"), readWindow); },
            &error);
        if (!windows)
            return error;
        state->setWindows(*windows);
        return DevResponse::json(200, QJsonObject{{QStringLiteral("ok"), true},
                                                  {QStringLiteral("windows"), qint64(windows->size())}});
    });

    server.addRoute("POST", QStringLiteral("/api/sources"), [srv, state](const DevRequest &request, const QStringList &) {
        if (const std::optional<DevResponse> failure = injectedFailure(*state, request))
            return *failure;
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        DevResponse error;
        const auto sources = DevApi::readBody<QList<DevSource>>(
            request, [](Json::Reader &r) { return r.recordList<DevSource>(QStringLiteral("sources"), readSource); },
            &error);
        if (!sources)
            return error;
        state->setSources(*sources);
        return DevResponse::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    });

    server.addRoute("POST", QStringLiteral("/api/blockers/sync"), [srv, state](const DevRequest &request, const QStringList &) {
        if (const std::optional<DevResponse> failure = injectedFailure(*state, request))
            return *failure;
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        DevResponse error;
        const auto blockers = DevApi::readBody<QList<DevBlocker>>(
            request, [](Json::Reader &r) { return r.recordList<DevBlocker>(QStringLiteral("blockers"), readBlocker); },
            &error);
        if (!blockers)
            return error;
        for (const DevBlocker &b : *blockers) {
            if (!DevIdentities::of(*srv).identity(b.identitySlug))
                return DevApi::badRequest(QStringLiteral("unknown identity: ") + b.identitySlug);
        }
        const auto [created, updated, deleted] = state->replaceBlockers(*blockers);
        return DevResponse::json(200, QJsonObject{{QStringLiteral("created"), created},
                                                  {QStringLiteral("updated"), updated},
                                                  {QStringLiteral("deleted"), deleted}});
    });

    server.addRoute("GET", QStringLiteral("/api/bookings"), [srv, state](const DevRequest &request, const QStringList &) {
        if (const std::optional<DevResponse> failure = injectedFailure(*state, request))
            return *failure;
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        const std::optional<QDateTime> since = IsoDate::parse(
            request.query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded), IsoDate::Fraction::Optional,
            IsoDate::Zone::UtcOrOffset);
        if (!since)
            return DevApi::badRequest(QStringLiteral("since: expected an ISO 8601 date"));
        QJsonArray bookings;
        for (const DevBooking &b : state->bookings()) {
            const std::optional<QDateTime> created =
                IsoDate::parse(b.createdAt, IsoDate::Fraction::Optional, IsoDate::Zone::UtcOrOffset);
            if (!created || *created >= *since)
                bookings.append(b.toJson());
        }
        return DevResponse::json(200, QJsonObject{{QStringLiteral("bookings"), bookings}});
    });
}
