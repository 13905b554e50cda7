// The identity, event-type and logo API of the development backend.
//
// GET    /api/identities        {"identities":[…]} with their event types
// POST   /api/identities        {"label","timezone"} → 201 {"identity":{…},"oauthStartUrl"}
// GET    /dev/oauth/start?identity=slug[&email=…]   stands in for the Google consent flow
// POST   /api/event-types       {"identitySlug","slug","name","durationMin"} → 201
// PUT    /api/event-types       the whole editable state; "newSlug" renames, absent optional
//                               fields clear the stored value → 204
// DELETE /api/event-types       {"identitySlug","eventSlug"} → 204
// POST   /api/uploads/logo      multipart "file" part, upload credential → {"path","url"}
// GET    /uploads/<path>        the stored logo

#include "devserver/dev_api.h"
#include "devserver/dev_identities.h"

#include "core/build_config.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>

namespace {

const QStringList integerFields = {QStringLiteral("durationMin"), QStringLiteral("bufferBeforeMin"),
                                   QStringLiteral("bufferAfterMin"), QStringLiteral("minNoticeHours"),
                                   QStringLiteral("maxDaysOut")};
const QStringList optionalTextFields = {QStringLiteral("locationDetail"), QStringLiteral("descriptionTemplate"),
                                        QStringLiteral("customMessage"), QStringLiteral("logoPath")};

QJsonObject readDayRange(Json::Reader &r)
{
    return QJsonObject{{QStringLiteral("start"), r.string(QStringLiteral("start"))},
                       {QStringLiteral("end"), r.string(QStringLiteral("end"))}};
}

QJsonObject readWorkingHours(Json::Reader &r)
{
    QJsonObject hours;
    const QStringList days = r.object().keys();
    for (const QString &day : days) {
        QJsonArray ranges;
        for (const QJsonObject &range : r.recordList<QJsonObject>(day, readDayRange))
            ranges.append(range);
        hours.insert(day, ranges);
    }
    return hours;
}

QJsonObject readCustomField(Json::Reader &r)
{
    QJsonObject field{{QStringLiteral("key"), r.string(QStringLiteral("key"))},
                      {QStringLiteral("label"), r.string(QStringLiteral("label"))},
                      {QStringLiteral("type"), r.string(QStringLiteral("type"))},
                      {QStringLiteral("required"), r.boolean(QStringLiteral("required"))}};
    if (const auto options = r.optStringList(QStringLiteral("options")))
        field.insert(QStringLiteral("options"), QJsonArray::fromStringList(*options));
    return field;
}

// Every editable field of an event type (all but slug and name), checked and rebuilt, so what is
// stored holds nothing the backend does not know.
QJsonObject readEditableFields(Json::Reader &r)
{
    QJsonObject o;
    for (const QString &key : integerFields)
        o.insert(key, r.integer(key));
    o.insert(QStringLiteral("conferencing"), r.string(QStringLiteral("conferencing")));
    for (const QString &key : optionalTextFields) {
        if (const auto value = r.optString(key))
            o.insert(key, *value);
    }
    QJsonArray reminders;
    for (qint64 minutes : r.integerList(QStringLiteral("reminderMinutes")))
        reminders.append(minutes);
    o.insert(QStringLiteral("reminderMinutes"), reminders);
    o.insert(QStringLiteral("workingHours"), r.record<QJsonObject>(QStringLiteral("workingHours"), readWorkingHours));
    o.insert(QStringLiteral("headingTemplate"), r.string(QStringLiteral("headingTemplate")));
    o.insert(QStringLiteral("allowAttachments"), r.boolean(QStringLiteral("allowAttachments")));
    QJsonArray fields;
    for (const QJsonObject &field : r.recordList<QJsonObject>(QStringLiteral("customFields"), readCustomField))
        fields.append(field);
    o.insert(QStringLiteral("customFields"), fields);
    return o;
}

struct EventTypeChange {
    QString identitySlug;
    QString eventSlug;
    std::optional<QString> newSlug;
    std::optional<QString> name;
    QJsonObject fields;
};

EventTypeChange readChange(Json::Reader &r)
{
    EventTypeChange c;
    c.identitySlug = r.string(QStringLiteral("identitySlug"));
    c.eventSlug = r.string(QStringLiteral("eventSlug"));
    c.newSlug = r.optString(QStringLiteral("newSlug"));
    c.name = r.optString(QStringLiteral("name"));
    c.fields = readEditableFields(r);
    return c;
}

struct EventTypeNew {
    QString identitySlug;
    QString slug;
    QString name;
    qint64 durationMin = 0;
};

EventTypeNew readNew(Json::Reader &r)
{
    return EventTypeNew{r.string(QStringLiteral("identitySlug")), r.string(QStringLiteral("slug")),
                        r.string(QStringLiteral("name")), r.integer(QStringLiteral("durationMin"))};
}

struct SlugPair {
    QString identitySlug;
    QString eventSlug;
};

SlugPair readSlugPair(Json::Reader &r)
{
    return SlugPair{r.string(QStringLiteral("identitySlug")), r.string(QStringLiteral("eventSlug"))};
}

struct NewIdentity {
    QString label;
    QString timezone;
};

NewIdentity readNewIdentity(Json::Reader &r)
{
    return NewIdentity{r.string(QStringLiteral("label")), r.string(QStringLiteral("timezone"))};
}

qsizetype indexOfEventType(const DevIdentity &identity, const QString &slug)
{
    for (qsizetype i = 0; i < identity.eventTypes.size(); ++i) {
        if (identity.eventTypes.at(i).value(QStringLiteral("slug")).toString() == slug)
            return i;
    }
    return -1;
}

QString slugFromLabel(const QString &label)
{
    static const QRegularExpression nonWord(QStringLiteral("[^a-z0-9]+"));
    QString slug = label.toLower().replace(nonWord, QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    return slug.isEmpty() ? QStringLiteral("identity") : slug.left(40);
}

QString randomHex(int length)
{
    return QUuid::createUuid().toString(QUuid::Id128).left(length);
}

struct FilePart {
    QString filename;
    QString mimetype;
    QByteArray data;
};

// The "file" part of a multipart/form-data body; nullopt with *why when the body is malformed.
std::optional<FilePart> fileFromMultipart(const DevRequest &request, QString *why)
{
    const QByteArray contentType = request.header("Content-Type");
    static const QRegularExpression boundaryPattern(QStringLiteral("^multipart/form-data;\\s*boundary=\"?([^\";]+)\"?$"),
                                                    QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = boundaryPattern.match(QString::fromLatin1(contentType));
    if (!m.hasMatch()) {
        *why = QStringLiteral("expected multipart/form-data with a boundary");
        return std::nullopt;
    }
    const QByteArray boundary = m.captured(1).toLatin1();
    const QByteArray opening = "--" + boundary + "\r\n";
    const QByteArray closing = "\r\n--" + boundary + "--\r\n";
    const QByteArray separator = "\r\n--" + boundary + "\r\n";
    const QByteArray &body = request.body;
    if (!body.startsWith(opening) || !body.endsWith(closing) || body.size() < opening.size() + closing.size()) {
        *why = QStringLiteral("malformed multipart body");
        return std::nullopt;
    }
    const QByteArray inner = body.mid(opening.size(), body.size() - opening.size() - closing.size());
    qsizetype from = 0;
    while (from <= inner.size()) {
        qsizetype next = inner.indexOf(separator, from);
        if (next < 0)
            next = inner.size();
        const QByteArray part = inner.mid(from, next - from);
        from = next + separator.size();

        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            *why = QStringLiteral("malformed multipart part");
            return std::nullopt;
        }
        FilePart file;
        bool isFile = false;
        for (const QByteArray &line : part.left(headerEnd).split('\n')) {
            const QByteArray header = line.endsWith('\r') ? line.chopped(1) : line;
            const qsizetype colon = header.indexOf(':');
            if (colon < 0) {
                *why = QStringLiteral("malformed part header");
                return std::nullopt;
            }
            const QByteArray name = header.left(colon).trimmed().toLower();
            const QString value = QString::fromUtf8(header.mid(colon + 1).trimmed());
            if (name == "content-disposition") {
                isFile = value.contains(QStringLiteral("name=\"file\""));
                const qsizetype at = value.indexOf(QStringLiteral("filename=\""));
                if (at >= 0) {
                    const qsizetype start = at + 10;
                    const qsizetype end = value.indexOf(QLatin1Char('"'), start);
                    file.filename = value.mid(start, end < 0 ? -1 : end - start);
                }
            } else if (name == "content-type") {
                file.mimetype = value;
            }
        }
        if (isFile) {
            file.data = part.mid(headerEnd + 4);
            return file;
        }
    }
    *why = QStringLiteral("no \"file\" part");
    return std::nullopt;
}

} // namespace

QJsonObject DevIdentity::toJson() const
{
    QJsonArray types;
    for (const QJsonObject &t : eventTypes)
        types.append(t);
    QJsonObject o{{QStringLiteral("slug"), slug},
                  {QStringLiteral("label"), label},
                  {QStringLiteral("email"), email},
                  {QStringLiteral("publicToken"), publicToken},
                  {QStringLiteral("eventTypes"), types}};
    if (ekSourceIdentifier)
        o.insert(QStringLiteral("ekSourceIdentifier"), *ekSourceIdentifier);
    return o;
}

DevIdentities::DevIdentities(QObject *parent)
    : QObject(parent)
    , m_uploadCredential(BuildConfig::uploadCredential)
{
    DevIdentity ann;
    ann.slug = seededIdentitySlug;
    ann.label = QStringLiteral("Ann Example");
    ann.email = QStringLiteral("ann@example.com");
    ann.publicToken = QStringLiteral("pt_ann_0001");
    ann.timezone = QStringLiteral("Europe/Berlin");
    QJsonObject intro = defaultEventType(seededEventTypeSlug, QStringLiteral("Intro call"), 30);
    intro.insert(QStringLiteral("reminderMinutes"), QJsonArray{30});
    intro.insert(QStringLiteral("descriptionTemplate"), QStringLiteral("A short first conversation."));
    ann.eventTypes.append(intro);
    m_identities.append(ann);
}

DevIdentities &DevIdentities::of(DevServer &server)
{
    return *server.findChild<DevIdentities *>(QString(), Qt::FindDirectChildrenOnly);
}

DevIdentity *DevIdentities::identity(const QString &slug)
{
    for (DevIdentity &identity : m_identities) {
        if (identity.slug == slug)
            return &identity;
    }
    return nullptr;
}

std::optional<QJsonObject> DevIdentities::eventType(const QString &identitySlug, const QString &slug) const
{
    for (const DevIdentity &identity : m_identities) {
        if (identity.slug != identitySlug)
            continue;
        const qsizetype i = indexOfEventType(identity, slug);
        if (i >= 0)
            return identity.eventTypes.at(i);
    }
    return std::nullopt;
}

void DevIdentities::claimSeededIdentity(const QString &email)
{
    DevIdentity *seeded = identity(seededIdentitySlug);
    if (m_seededClaimed || !seeded || email.isEmpty())
        return;
    m_seededClaimed = true;
    seeded->email = email;
    seeded->label = labelFromEmail(email);
}

QString DevIdentities::labelFromEmail(const QString &email)
{
    const QString local = email.section(QLatin1Char('@'), 0, 0);
    static const QRegularExpression separators(QStringLiteral("[._+\\-]+"));
    QStringList words = local.split(separators, Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word.at(0).toUpper();
    return words.isEmpty() ? email : words.join(QLatin1Char(' '));
}

bool DevIdentities::connectIdentity(const QString &slug, const QString &email)
{
    DevIdentity *found = identity(slug);
    if (!found)
        return false;
    found->email = email;
    return true;
}

const DevUpload *DevIdentities::upload(const QString &path) const
{
    for (const DevUpload &upload : m_uploads) {
        if (upload.path == path)
            return &upload;
    }
    return nullptr;
}

QJsonObject DevIdentities::defaultEventType(const QString &slug, const QString &name, qint64 durationMin)
{
    const QJsonArray nineToFive{QJsonObject{{QStringLiteral("start"), QStringLiteral("09:00")},
                                            {QStringLiteral("end"), QStringLiteral("17:00")}}};
    QJsonObject hours;
    for (const char *day : {"mon", "tue", "wed", "thu", "fri"})
        hours.insert(QString::fromLatin1(day), nineToFive);
    return QJsonObject{{QStringLiteral("slug"), slug},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("durationMin"), durationMin},
                       {QStringLiteral("bufferBeforeMin"), 0},
                       {QStringLiteral("bufferAfterMin"), 0},
                       {QStringLiteral("minNoticeHours"), 4},
                       {QStringLiteral("maxDaysOut"), 60},
                       {QStringLiteral("conferencing"), QStringLiteral("google_meet")},
                       {QStringLiteral("reminderMinutes"), QJsonArray()},
                       {QStringLiteral("workingHours"), hours},
                       {QStringLiteral("headingTemplate"), QStringLiteral("Book time with {label}")},
                       {QStringLiteral("allowAttachments"), false},
                       {QStringLiteral("customFields"), QJsonArray()}};
}

void addIdentityRoutes(DevServer &server)
{
    auto *state = new DevIdentities(&server);
    DevServer *srv = &server;
    QObject::connect(srv, &DevServer::tokenIssued, state, &DevIdentities::claimSeededIdentity);

    server.addRoute("GET", QStringLiteral("/api/identities"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        QJsonArray identities;
        for (const DevIdentity &identity : state->identities())
            identities.append(identity.toJson());
        return DevResponse::json(200, QJsonObject{{QStringLiteral("identities"), identities}});
    });

    server.addRoute("POST", QStringLiteral("/api/identities"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        DevResponse error;
        const auto body = DevApi::readBody<NewIdentity>(request, readNewIdentity, &error);
        if (!body)
            return error;
        if (body->label.trimmed().isEmpty())
            return DevApi::badRequest(QStringLiteral("label must not be empty"));
        const QString base = slugFromLabel(body->label);
        QString slug = base;
        for (int n = 2; state->identity(slug); ++n)
            slug = base + QLatin1Char('-') + QString::number(n);
        DevIdentity identity;
        identity.slug = slug;
        identity.label = body->label;
        identity.email = QStringLiteral("pending-") + randomHex(12);
        identity.publicToken = QStringLiteral("pt_") + randomHex(16);
        identity.timezone = body->timezone;
        state->addIdentity(identity);

        QUrl start = srv->baseUrl();
        start.setPath(QStringLiteral("/dev/oauth/start"));
        start.setQuery(QStringLiteral("identity=") + QString::fromLatin1(QUrl::toPercentEncoding(slug)));
        return DevResponse::json(
            201, QJsonObject{{QStringLiteral("identity"),
                              QJsonObject{{QStringLiteral("slug"), identity.slug},
                                          {QStringLiteral("publicToken"), identity.publicToken},
                                          {QStringLiteral("label"), identity.label},
                                          {QStringLiteral("email"), identity.email},
                                          {QStringLiteral("timezone"), identity.timezone}}},
                             {QStringLiteral("oauthStartUrl"), start.toString()}});
    });

    server.addRoute("GET", QStringLiteral("/dev/oauth/start"), [state](const DevRequest &request, const QStringList &) {
        const QString slug = request.query.queryItemValue(QStringLiteral("identity"), QUrl::FullyDecoded);
        QString email = request.query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
        if (email.isEmpty())
            email = slug + QStringLiteral("@example.com");
        if (!state->connectIdentity(slug, email))
            return DevResponse::text(404, QStringLiteral("no such identity"));
        return DevResponse::text(200, QStringLiteral("Google account connected as %1. You can close this page.").arg(email));
    });

    server.addRoute("POST", QStringLiteral("/api/event-types"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        DevResponse error;
        const auto body = DevApi::readBody<EventTypeNew>(request, readNew, &error);
        if (!body)
            return error;
        DevIdentity *identity = state->identity(body->identitySlug);
        if (!identity)
            return DevResponse::text(404, QStringLiteral("identity not found"));
        if (body->slug.isEmpty())
            return DevApi::badRequest(QStringLiteral("slug must not be empty"));
        if (indexOfEventType(*identity, body->slug) >= 0)
            return DevResponse::text(409, QStringLiteral("an event type with the slug \"%1\" already exists").arg(body->slug));
        const QJsonObject created = DevIdentities::defaultEventType(body->slug, body->name, body->durationMin);
        identity->eventTypes.append(created);
        return DevResponse::json(201, created);
    });

    server.addRoute("PUT", QStringLiteral("/api/event-types"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        DevResponse error;
        const auto change = DevApi::readBody<EventTypeChange>(request, readChange, &error);
        if (!change)
            return error;
        DevIdentity *identity = state->identity(change->identitySlug);
        if (!identity)
            return DevResponse::text(404, QStringLiteral("identity not found"));
        const qsizetype index = indexOfEventType(*identity, change->eventSlug);
        if (index < 0)
            return DevResponse::text(404, QStringLiteral("event type not found"));
        const QString slug = change->newSlug.value_or(change->eventSlug);
        if (slug.isEmpty())
            return DevApi::badRequest(QStringLiteral("newSlug must not be empty"));
        if (slug != change->eventSlug && indexOfEventType(*identity, slug) >= 0)
            return DevResponse::text(409, QStringLiteral("an event type with the slug \"%1\" already exists").arg(slug));
        // A full replacement: every field comes from the request, so an optional field it leaves
        // out is cleared. The name, which an event type always has, stays when none is sent.
        QJsonObject replaced = change->fields;
        replaced.insert(QStringLiteral("slug"), slug);
        replaced.insert(QStringLiteral("name"),
                        change->name.value_or(identity->eventTypes.at(index).value(QStringLiteral("name")).toString()));
        identity->eventTypes[index] = replaced;
        return DevResponse::empty(204);
    });

    server.addRoute("DELETE", QStringLiteral("/api/event-types"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        DevResponse error;
        const auto body = DevApi::readBody<SlugPair>(request, readSlugPair, &error);
        if (!body)
            return error;
        DevIdentity *identity = state->identity(body->identitySlug);
        const qsizetype index = identity ? indexOfEventType(*identity, body->eventSlug) : -1;
        if (index < 0)
            return DevResponse::text(404, QStringLiteral("event type not found"));
        identity->eventTypes.removeAt(index);
        return DevResponse::empty(204);
    });

    server.addRoute("POST", QStringLiteral("/api/uploads/logo"), [srv, state](const DevRequest &request, const QStringList &) {
        const QByteArray &credential = state->uploadCredential();
        if (credential.isEmpty() || request.header("Authorization") != "Bearer " + credential)
            return DevResponse::text(401, QStringLiteral("invalid upload credential"));
        QString why;
        const std::optional<FilePart> file = fileFromMultipart(request, &why);
        if (!file)
            return DevApi::badRequest(why);
        static const QRegularExpression simpleSuffix(QStringLiteral("\\.([A-Za-z0-9]{1,5})$"));
        const QRegularExpressionMatch suffix = simpleSuffix.match(file->filename);
        QString path = QStringLiteral("logos/") + QUuid::createUuid().toString(QUuid::Id128);
        if (suffix.hasMatch())
            path += QLatin1Char('.') + suffix.captured(1).toLower();
        state->addUpload(DevUpload{path, file->filename, file->mimetype, file->data});
        return DevResponse::json(200, QJsonObject{{QStringLiteral("path"), path},
                                                  {QStringLiteral("url"), srv->baseUrl().toString()
                                                       + QStringLiteral("/uploads/") + path}});
    });

    server.addRoute("GET", QStringLiteral("/uploads/(.+)"), [state](const DevRequest &, const QStringList &captures) {
        const DevUpload *upload = state->upload(captures.value(0));
        if (!upload)
            return DevResponse::text(404, QStringLiteral("not found"));
        DevResponse response;
        response.status = 200;
        response.body = upload->data;
        response.contentType = upload->mimetype.toUtf8();
        return response;
    });
}
