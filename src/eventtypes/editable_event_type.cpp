#include "eventtypes/editable_event_type.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

bool isBlank(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// The first code point of a non-empty text.
char32_t firstCodePoint(const QString &text)
{
    const QChar first = text.at(0);
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(1));
    return first.unicode();
}

} // namespace

const QString EditableEventType::defaultHeading = QStringLiteral("Pick a time with {label}");

EditableEventType::EditableEventType(const IdentityDTO &identity, const EventTypeDTO &event)
    : slug(event.slug)
    , name(event.name)
    , durationMin(event.durationMin)
    , bufferBeforeMin(event.bufferBeforeMin)
    , bufferAfterMin(event.bufferAfterMin)
    , minNoticeHours(event.minNoticeHours)
    , maxDaysOut(event.maxDaysOut)
    , conferencing(event.conferencing)
    , locationDetail(event.locationDetail.value_or(QString()))
    , descriptionTemplate(event.descriptionTemplate.value_or(QString()))
    , remindersText(formatReminders(event.reminderMinutes))
    , workingHours(event.workingHours)
    , headingTemplate(event.headingTemplate)
    , customMessage(event.customMessage.value_or(QString()))
    , logoPath(event.logoPath.value_or(QString()))
    , allowAttachments(event.allowAttachments)
    , customFields(event.customFields)
    , m_identitySlug(identity.slug)
    , m_identityLabel(identity.label)
    , m_originalSlug(event.slug)
{
}

bool EditableEventType::slugChanged() const
{
    return !sameSlug(slug, m_originalSlug);
}

EventTypeUpdate EditableEventType::asUpdate() const
{
    auto unlessEmpty = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };

    EventTypeUpdate u;
    u.identitySlug = m_identitySlug;
    u.eventSlug = m_originalSlug;
    if (slugChanged())
        u.newSlug = slug;
    u.name = name;
    u.durationMin = durationMin;
    u.bufferBeforeMin = bufferBeforeMin;
    u.bufferAfterMin = bufferAfterMin;
    u.minNoticeHours = minNoticeHours;
    u.maxDaysOut = maxDaysOut;
    u.conferencing = conferencing;
    u.locationDetail = unlessEmpty(locationDetail);
    u.descriptionTemplate = unlessEmpty(descriptionTemplate);
    u.reminderMinutes = parseReminders(remindersText);
    u.workingHours = workingHours;
    u.headingTemplate = headingTemplate.isEmpty() ? defaultHeading : headingTemplate;
    u.customMessage = unlessEmpty(customMessage);
    u.logoPath = unlessEmpty(logoPath);
    u.allowAttachments = allowAttachments;
    u.customFields = customFields;
    return u;
}

void EditableEventType::addRange(const QString &day)
{
    workingHours[day].append(DayRange{QStringLiteral("09:00"), QStringLiteral("17:00")});
}

void EditableEventType::removeRange(const QString &day, qsizetype index)
{
    const auto it = workingHours.find(day);
    if (it == workingHours.end() || index < 0 || index >= it->size())
        return;
    // The day keeps its entry, empty when this was its last range.
    it->removeAt(index);
}

QString EditableEventType::rangeText(const QString &day, qsizetype index, RangeEnd end) const
{
    const auto it = workingHours.constFind(day);
    if (it == workingHours.cend() || index < 0 || index >= it->size())
        return {};
    const DayRange &range = it->at(index);
    return end == RangeEnd::Start ? range.start : range.end;
}

void EditableEventType::setRangeText(const QString &day, qsizetype index, RangeEnd end, const QString &text)
{
    const auto it = workingHours.find(day);
    if (it == workingHours.end() || index < 0 || index >= it->size())
        return;
    DayRange &range = (*it)[index];
    (end == RangeEnd::Start ? range.start : range.end) = text;
}

void EditableEventType::addField()
{
    CustomFieldDTO field;
    field.key = QStringLiteral("field") + QString::number(customFields.size() + 1);
    field.label = QStringLiteral("New field");
    field.type = QStringLiteral("text");
    field.required = false;
    customFields.append(field);
}

void EditableEventType::removeField(qsizetype index)
{
    if (hasField(index))
        customFields.removeAt(index);
}

QString EditableEventType::fieldLabel(qsizetype index) const
{
    return hasField(index) ? customFields.at(index).label : QString();
}

QString EditableEventType::fieldKey(qsizetype index) const
{
    return hasField(index) ? customFields.at(index).key : QString();
}

QString EditableEventType::fieldType(qsizetype index) const
{
    return hasField(index) ? customFields.at(index).type : QString();
}

bool EditableEventType::fieldRequired(qsizetype index) const
{
    return hasField(index) && customFields.at(index).required;
}

QString EditableEventType::fieldOptionsText(qsizetype index) const
{
    if (!hasField(index))
        return {};
    return customFields.at(index).options.value_or(QStringList()).join(QStringLiteral(", "));
}

void EditableEventType::setFieldLabel(qsizetype index, const QString &label)
{
    if (hasField(index))
        customFields[index].label = label;
}

void EditableEventType::setFieldKey(qsizetype index, const QString &typed)
{
    if (hasField(index))
        customFields[index].key = normalizedFieldKey(typed);
}

void EditableEventType::setFieldType(qsizetype index, const QString &type)
{
    if (hasField(index))
        customFields[index].type = type;
}

void EditableEventType::setFieldRequired(qsizetype index, bool required)
{
    if (hasField(index))
        customFields[index].required = required;
}

void EditableEventType::setFieldOptionsText(qsizetype index, const QString &text)
{
    if (hasField(index))
        customFields[index].options = parseOptions(text);
}

const QStringList &EditableEventType::dayOrder()
{
    static const QStringList order = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                      QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                                      QStringLiteral("sun")};
    return order;
}

const QHash<QString, QString> &EditableEventType::dayLabel()
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("mon"), QStringLiteral("Mon")}, {QStringLiteral("tue"), QStringLiteral("Tue")},
        {QStringLiteral("wed"), QStringLiteral("Wed")}, {QStringLiteral("thu"), QStringLiteral("Thu")},
        {QStringLiteral("fri"), QStringLiteral("Fri")}, {QStringLiteral("sat"), QStringLiteral("Sat")},
        {QStringLiteral("sun"), QStringLiteral("Sun")},
    };
    return labels;
}

QString EditableEventType::formatReminders(const QList<qint64> &minutes)
{
    QStringList pieces;
    pieces.reserve(minutes.size());
    for (qint64 m : minutes)
        pieces.append(QString::number(m));
    return pieces.join(QStringLiteral(", "));
}

QList<qint64> EditableEventType::parseReminders(const QString &text)
{
    // toLongLong alone would also take surrounding white space ("5\n"), so the form is checked first.
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    QList<qint64> minutes;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = trimBlanks(piece);
        if (trimmed.isEmpty() || !decimal.match(trimmed).hasMatch())
            continue;
        bool fits = false;
        const qint64 value = trimmed.toLongLong(&fits, 10);
        if (fits && value >= 0)
            minutes.append(value);
    }
    return minutes;
}

QString EditableEventType::normalizedFieldKey(const QString &typed)
{
    QString text = typed.toLower();
    text.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString key;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > start; end = clusters.toNextBoundary()) {
        const QString cluster = text.mid(start, end - start);
        start = end;
        // A whole cluster stays or goes, so a letter keeps its combining accents.
        const char32_t first = firstCodePoint(cluster);
        if (first == U'_' || QChar::isLetterOrNumber(first))
            key += cluster;
    }
    return key;
}

QStringList EditableEventType::parseOptions(const QString &text)
{
    QStringList options;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = trimBlanks(piece);
        if (!trimmed.isEmpty())
            options.append(trimmed);
    }
    return options;
}

QString EditableEventType::trimBlanks(const QString &text)
{
    // Every blank is a single code unit (the space separators all lie in the basic plane).
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

QString eventTypeKey(const QString &identitySlug, const QString &eventSlug)
{
    return identitySlug + QLatin1Char('/') + eventSlug;
}

std::optional<EventTypeKeyParts> splitEventTypeKey(const QString &key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    return EventTypeKeyParts{key.left(slash), key.mid(slash + 1)};
}

bool sameSlug(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}
