#pragma once

#include "core/json.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The wire records of event types: how the backend describes one, the two bodies the editor
// writes, and the reply of a logo upload. Keys equal the field names; texts, integers and map keys
// are held exactly as they came (nothing here checks a time of day or a weekday name).

// One bookable time range within a day, as typed ("09:00" to "17:00").
struct DayRange {
    QString start;
    QString end;

    static DayRange read(Json::Reader &reader);
    QJsonObject toJson() const;

    friend bool operator==(const DayRange &a, const DayRange &b) { return a.start == b.start && a.end == b.end; }
    friend bool operator!=(const DayRange &a, const DayRange &b) { return !(a == b); }
};
size_t qHash(const DayRange &range, size_t seed = 0) noexcept;

// Bookable hours per weekday key ("mon" … "sun", though any key is kept).
using WorkingHours = QMap<QString, QList<DayRange>>;

// One extra question on the booking form.
struct CustomFieldDTO {
    QString key;
    QString label;
    // "text", "textarea", "select" or "checkbox".
    QString type;
    bool required = false;
    // The choices of a "select" question; an absent list differs from an empty one.
    std::optional<QStringList> options;

    static CustomFieldDTO read(Json::Reader &reader);
    QJsonObject toJson() const;

    friend bool operator==(const CustomFieldDTO &a, const CustomFieldDTO &b)
    {
        return a.key == b.key && a.label == b.label && a.type == b.type && a.required == b.required
            && a.options == b.options;
    }
    friend bool operator!=(const CustomFieldDTO &a, const CustomFieldDTO &b) { return !(a == b); }
};
size_t qHash(const CustomFieldDTO &field, size_t seed = 0) noexcept;

// The settings an event type and the body that changes one both carry, under the same keys.
struct EventTypeFields {
    qint64 durationMin = 0;
    qint64 bufferBeforeMin = 0;
    qint64 bufferAfterMin = 0;
    qint64 minNoticeHours = 0;
    qint64 maxDaysOut = 0;
    // "none", "google_meet" or "manual".
    QString conferencing;
    std::optional<QString> locationDetail;
    std::optional<QString> descriptionTemplate;
    QList<qint64> reminderMinutes;
    WorkingHours workingHours;
    QString headingTemplate;
    std::optional<QString> customMessage;
    std::optional<QString> logoPath;
    bool allowAttachments = false;
    QList<CustomFieldDTO> customFields;

    // Reads and writes only these keys; the records below add their naming keys.
    void readFields(Json::Reader &reader);
    Json::Writer &writeFields(Json::Writer &writer) const;
};

// One event type as the backend gives it.
struct EventTypeDTO : EventTypeFields {
    QString slug;
    QString name;

    static EventTypeDTO read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Body of an event-type change: the whole editable state, not only what changed.
struct EventTypeUpdate : EventTypeFields {
    QString identitySlug;
    // The current slug, naming the event type to change.
    QString eventSlug;
    // Set when the event type gets another slug.
    std::optional<QString> newSlug;
    std::optional<QString> name;

    static EventTypeUpdate read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Body of an event-type creation; every other setting is the backend's choice.
struct EventTypeCreate {
    QString identitySlug;
    QString slug;
    QString name;
    qint64 durationMin = 0;

    static EventTypeCreate read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reply of a logo upload: where the backend stored the file (kept as the event type's logoPath)
// and its full address.
struct UploadResult {
    QString path;
    QString url;

    static UploadResult read(Json::Reader &reader);
    QJsonObject toJson() const;
};

// Reading and writing the weekday map on its own (used by the records above).
WorkingHours readWorkingHours(Json::Reader &reader);
QJsonObject workingHoursToJson(const WorkingHours &hours);
