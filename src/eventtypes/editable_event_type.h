#pragma once

#include "backend/event_type_records.h"
#include "backend/identity_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The event-type editor's working copy of one event type of one identity. Texts that are optional
// on the wire are held as empty texts and the reminder minutes as one line of text, so every field
// has a plain form that a text field can edit; asUpdate() turns them back into the wire form.
//
// The list editors (working-hours ranges, custom fields) address elements by position: a read
// past the end gives an empty text (or false) and a write or removal there does nothing, because a
// row of the form may outlive the element it was built for.
class EditableEventType {
public:
    EditableEventType(const IdentityDTO &identity, const EventTypeDTO &event);

    // Fixed for the life of the working copy.
    const QString &identitySlug() const { return m_identitySlug; }
    const QString &identityLabel() const { return m_identityLabel; } // shown, never sent
    // The slug the backend knows the event type by; update and delete name it with this one.
    const QString &originalSlug() const { return m_originalSlug; }

    QString slug;
    QString name;
    qint64 durationMin = 0;
    qint64 bufferBeforeMin = 0;
    qint64 bufferAfterMin = 0;
    qint64 minNoticeHours = 0;
    qint64 maxDaysOut = 0;
    // "none", "google_meet" or "manual"; any other text from the backend is kept as it is.
    QString conferencing;
    QString locationDetail;
    QString descriptionTemplate;
    // Minutes before the meeting, comma-separated ("15, 60").
    QString remindersText;
    WorkingHours workingHours;
    // May hold "{label}", the identity's name on the booking page.
    QString headingTemplate;
    QString customMessage;
    // Server path of the booking page's logo; empty when there is none.
    QString logoPath;
    bool allowAttachments = false;
    QList<CustomFieldDTO> customFields;

    // The slug field names another event type than the backend's slug (canonically equivalent
    // texts are the same slug).
    bool slugChanged() const;
    // The body of the update request built from the current values.
    EventTypeUpdate asUpdate() const;

    // Working hours of one weekday key.
    enum class RangeEnd { Start, End };
    void addRange(const QString &day);
    void removeRange(const QString &day, qsizetype index);
    QString rangeText(const QString &day, qsizetype index, RangeEnd end) const;
    void setRangeText(const QString &day, qsizetype index, RangeEnd end, const QString &text);

    // Custom fields of the booking form.
    void addField();
    void removeField(qsizetype index);
    QString fieldLabel(qsizetype index) const;
    QString fieldKey(qsizetype index) const;
    QString fieldType(qsizetype index) const;
    bool fieldRequired(qsizetype index) const;
    // The options joined with ", "; empty when the field has none.
    QString fieldOptionsText(qsizetype index) const;
    void setFieldLabel(qsizetype index, const QString &label);
    // Stores the key normalised (normalizedFieldKey).
    void setFieldKey(qsizetype index, const QString &typed);
    void setFieldType(qsizetype index, const QString &type);
    void setFieldRequired(qsizetype index, bool required);
    // Stores the parsed options (parseOptions), always as a list.
    void setFieldOptionsText(qsizetype index, const QString &text);

    // The heading sent when the heading text is empty.
    static const QString defaultHeading;
    // The weekday keys in display order, and the short label of each.
    static const QStringList &dayOrder();
    static const QHash<QString, QString> &dayLabel();

    // "15, 60" for [15, 60]; empty for an empty list.
    static QString formatReminders(const QList<qint64> &minutes);
    // The pieces between commas that read as whole non-negative decimal numbers, in order,
    // duplicates kept; every other piece is dropped.
    static QList<qint64> parseReminders(const QString &text);
    // A typed custom-field key as stored: lower-cased, spaces as "_", and only the user-perceived
    // characters that begin with a letter or a number (or are "_") kept.
    static QString normalizedFieldKey(const QString &typed);
    // The non-empty pieces between commas, trimmed of blanks, in order.
    static QStringList parseOptions(const QString &text);
    // The text without the blanks (space, tab, other Unicode space separators) at either end; line
    // breaks stay.
    static QString trimBlanks(const QString &text);

private:
    bool hasField(qsizetype index) const { return index >= 0 && index < customFields.size(); }

    QString m_identitySlug;
    QString m_identityLabel;
    QString m_originalSlug;
};

// The key that names one event type in the editor: identity slug, "/", event-type slug.
QString eventTypeKey(const QString &identitySlug, const QString &eventSlug);

// The two halves of a key, split at its first "/"; nullopt when the key has none.
struct EventTypeKeyParts {
    QString identitySlug;
    QString eventSlug;
};
std::optional<EventTypeKeyParts> splitEventTypeKey(const QString &key);

// Slugs and keys compare by canonical equivalence: "é" typed precomposed or decomposed is the same.
bool sameSlug(const QString &a, const QString &b);
