#include "backend/event_type_records.h"

namespace {

const QString kSlug = QStringLiteral("slug");
const QString kName = QStringLiteral("name");
const QString kDurationMin = QStringLiteral("durationMin");
const QString kBufferBeforeMin = QStringLiteral("bufferBeforeMin");
const QString kBufferAfterMin = QStringLiteral("bufferAfterMin");
const QString kMinNoticeHours = QStringLiteral("minNoticeHours");
const QString kMaxDaysOut = QStringLiteral("maxDaysOut");
const QString kConferencing = QStringLiteral("conferencing");
const QString kLocationDetail = QStringLiteral("locationDetail");
const QString kDescriptionTemplate = QStringLiteral("descriptionTemplate");
const QString kReminderMinutes = QStringLiteral("reminderMinutes");
const QString kWorkingHours = QStringLiteral("workingHours");
const QString kHeadingTemplate = QStringLiteral("headingTemplate");
const QString kCustomMessage = QStringLiteral("customMessage");
const QString kLogoPath = QStringLiteral("logoPath");
const QString kAllowAttachments = QStringLiteral("allowAttachments");
const QString kCustomFields = QStringLiteral("customFields");

QJsonObject customFieldJson(const CustomFieldDTO &field)
{
    return field.toJson();
}

// An event type and the body that changes one carry the same settings under the same keys: one
// reader and one writer for that block keep the two from drifting apart. Only the naming fields
// (slugs, name) differ between them.
template <class Record>
void readSettings(Json::Reader &reader, Record &r)
{
    r.durationMin = reader.integer(kDurationMin);
    r.bufferBeforeMin = reader.integer(kBufferBeforeMin);
    r.bufferAfterMin = reader.integer(kBufferAfterMin);
    r.minNoticeHours = reader.integer(kMinNoticeHours);
    r.maxDaysOut = reader.integer(kMaxDaysOut);
    r.conferencing = reader.string(kConferencing);
    r.locationDetail = reader.optString(kLocationDetail);
    r.descriptionTemplate = reader.optString(kDescriptionTemplate);
    r.reminderMinutes = reader.integerList(kReminderMinutes);
    r.workingHours = reader.record<WorkingHours>(kWorkingHours, readWorkingHours);
    r.headingTemplate = reader.string(kHeadingTemplate);
    r.customMessage = reader.optString(kCustomMessage);
    r.logoPath = reader.optString(kLogoPath);
    r.allowAttachments = reader.boolean(kAllowAttachments);
    r.customFields = reader.recordList<CustomFieldDTO>(kCustomFields, &CustomFieldDTO::read);
}

template <class Record>
Json::Writer &writeSettings(Json::Writer &writer, const Record &r)
{
    return writer.set(kDurationMin, r.durationMin)
        .set(kBufferBeforeMin, r.bufferBeforeMin)
        .set(kBufferAfterMin, r.bufferAfterMin)
        .set(kMinNoticeHours, r.minNoticeHours)
        .set(kMaxDaysOut, r.maxDaysOut)
        .set(kConferencing, r.conferencing)
        .setOptional(kLocationDetail, r.locationDetail)
        .setOptional(kDescriptionTemplate, r.descriptionTemplate)
        .set(kReminderMinutes, r.reminderMinutes)
        .set(kWorkingHours, workingHoursToJson(r.workingHours))
        .set(kHeadingTemplate, r.headingTemplate)
        .setOptional(kCustomMessage, r.customMessage)
        .setOptional(kLogoPath, r.logoPath)
        .set(kAllowAttachments, r.allowAttachments)
        .setList(kCustomFields, r.customFields, customFieldJson);
}

} // namespace

DayRange DayRange::read(Json::Reader &reader)
{
    DayRange r;
    r.start = reader.string(QStringLiteral("start"));
    r.end = reader.string(QStringLiteral("end"));
    return r;
}

QJsonObject DayRange::toJson() const
{
    return Json::Writer().set(QStringLiteral("start"), start).set(QStringLiteral("end"), end).object();
}

size_t qHash(const DayRange &range, size_t seed) noexcept
{
    return qHashMulti(seed, range.start, range.end);
}

CustomFieldDTO CustomFieldDTO::read(Json::Reader &reader)
{
    CustomFieldDTO f;
    f.key = reader.string(QStringLiteral("key"));
    f.label = reader.string(QStringLiteral("label"));
    f.type = reader.string(QStringLiteral("type"));
    f.required = reader.boolean(QStringLiteral("required"));
    f.options = reader.optStringList(QStringLiteral("options"));
    return f;
}

QJsonObject CustomFieldDTO::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("key"), key)
        .set(QStringLiteral("label"), label)
        .set(QStringLiteral("type"), type)
        .set(QStringLiteral("required"), required)
        .setOptional(QStringLiteral("options"), options)
        .object();
}

size_t qHash(const CustomFieldDTO &field, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, field.key, field.label, field.type, field.required, field.options.has_value());
    if (field.options) {
        h = qHashMulti(h, field.options->size());
        for (const QString &option : *field.options)
            h = qHashMulti(h, option);
    }
    return h;
}

WorkingHours readWorkingHours(Json::Reader &reader)
{
    WorkingHours hours;
    const QStringList days = reader.object().keys();
    for (const QString &day : days) {
        QList<DayRange> ranges = reader.recordList<DayRange>(day, &DayRange::read);
        if (!reader.ok())
            return {};
        hours.insert(day, std::move(ranges));
    }
    return hours;
}

QJsonObject workingHoursToJson(const WorkingHours &hours)
{
    QJsonObject object;
    for (auto it = hours.cbegin(); it != hours.cend(); ++it) {
        QJsonArray ranges;
        for (const DayRange &range : it.value())
            ranges.append(range.toJson());
        object.insert(it.key(), ranges);
    }
    return object;
}

EventTypeDTO EventTypeDTO::read(Json::Reader &reader)
{
    EventTypeDTO e;
    e.slug = reader.string(kSlug);
    e.name = reader.string(kName);
    readSettings(reader, e);
    return e;
}

QJsonObject EventTypeDTO::toJson() const
{
    Json::Writer writer;
    writer.set(kSlug, slug).set(kName, name);
    return writeSettings(writer, *this).object();
}

EventTypeUpdate EventTypeUpdate::read(Json::Reader &reader)
{
    EventTypeUpdate u;
    u.identitySlug = reader.string(QStringLiteral("identitySlug"));
    u.eventSlug = reader.string(QStringLiteral("eventSlug"));
    u.newSlug = reader.optString(QStringLiteral("newSlug"));
    u.name = reader.optString(kName);
    readSettings(reader, u);
    return u;
}

QJsonObject EventTypeUpdate::toJson() const
{
    Json::Writer writer;
    writer.set(QStringLiteral("identitySlug"), identitySlug)
        .set(QStringLiteral("eventSlug"), eventSlug)
        .setOptional(QStringLiteral("newSlug"), newSlug)
        .setOptional(kName, name);
    return writeSettings(writer, *this).object();
}

EventTypeCreate EventTypeCreate::read(Json::Reader &reader)
{
    EventTypeCreate c;
    c.identitySlug = reader.string(QStringLiteral("identitySlug"));
    c.slug = reader.string(kSlug);
    c.name = reader.string(kName);
    c.durationMin = reader.integer(kDurationMin);
    return c;
}

QJsonObject EventTypeCreate::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("identitySlug"), identitySlug)
        .set(kSlug, slug)
        .set(kName, name)
        .set(kDurationMin, durationMin)
        .object();
}

UploadResult UploadResult::read(Json::Reader &reader)
{
    UploadResult r;
    r.path = reader.string(QStringLiteral("path"));
    r.url = reader.string(QStringLiteral("url"));
    return r;
}

QJsonObject UploadResult::toJson() const
{
    return Json::Writer().set(QStringLiteral("path"), path).set(QStringLiteral("url"), url).object();
}
