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

void EventTypeFields::readFields(Json::Reader &reader)
{
    durationMin = reader.integer(kDurationMin);
    bufferBeforeMin = reader.integer(kBufferBeforeMin);
    bufferAfterMin = reader.integer(kBufferAfterMin);
    minNoticeHours = reader.integer(kMinNoticeHours);
    maxDaysOut = reader.integer(kMaxDaysOut);
    conferencing = reader.string(kConferencing);
    locationDetail = reader.optString(kLocationDetail);
    descriptionTemplate = reader.optString(kDescriptionTemplate);
    reminderMinutes = reader.integerList(kReminderMinutes);
    workingHours = reader.record<WorkingHours>(kWorkingHours, readWorkingHours);
    headingTemplate = reader.string(kHeadingTemplate);
    customMessage = reader.optString(kCustomMessage);
    logoPath = reader.optString(kLogoPath);
    allowAttachments = reader.boolean(kAllowAttachments);
    customFields = reader.recordList<CustomFieldDTO>(kCustomFields, &CustomFieldDTO::read);
}

Json::Writer &EventTypeFields::writeFields(Json::Writer &writer) const
{
    return writer.set(kDurationMin, durationMin)
        .set(kBufferBeforeMin, bufferBeforeMin)
        .set(kBufferAfterMin, bufferAfterMin)
        .set(kMinNoticeHours, minNoticeHours)
        .set(kMaxDaysOut, maxDaysOut)
        .set(kConferencing, conferencing)
        .setOptional(kLocationDetail, locationDetail)
        .setOptional(kDescriptionTemplate, descriptionTemplate)
        .set(kReminderMinutes, reminderMinutes)
        .set(kWorkingHours, workingHoursToJson(workingHours))
        .set(kHeadingTemplate, headingTemplate)
        .setOptional(kCustomMessage, customMessage)
        .setOptional(kLogoPath, logoPath)
        .set(kAllowAttachments, allowAttachments)
        .setList(kCustomFields, customFields, customFieldJson);
}

EventTypeDTO EventTypeDTO::read(Json::Reader &reader)
{
    EventTypeDTO e;
    e.slug = reader.string(kSlug);
    e.name = reader.string(kName);
    e.readFields(reader);
    return e;
}

QJsonObject EventTypeDTO::toJson() const
{
    Json::Writer writer;
    writer.set(kSlug, slug).set(kName, name);
    return writeFields(writer).object();
}

EventTypeUpdate EventTypeUpdate::read(Json::Reader &reader)
{
    EventTypeUpdate u;
    u.identitySlug = reader.string(QStringLiteral("identitySlug"));
    u.eventSlug = reader.string(QStringLiteral("eventSlug"));
    u.newSlug = reader.optString(QStringLiteral("newSlug"));
    u.name = reader.optString(kName);
    u.readFields(reader);
    return u;
}

QJsonObject EventTypeUpdate::toJson() const
{
    Json::Writer writer;
    writer.set(QStringLiteral("identitySlug"), identitySlug)
        .set(QStringLiteral("eventSlug"), eventSlug)
        .setOptional(QStringLiteral("newSlug"), newSlug)
        .setOptional(kName, name);
    return writeFields(writer).object();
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
