#include "calendar/work_calendar_mirror.h"

#include "calendar/blocker_sync.h"
#include "calendar/notes_marker.h"
#include "core/iso_date.h"
#include "platform/calendarstore/calendar_store.h"

#include <QHash>
#include <QStringBuilder>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace WorkCalendarMirror {
namespace {

const QString untitled = QStringLiteral("(untitled event)");

// Lines end at a line feed alone, and a line feed right after a carriage return ends none: "a\r\nb"
// stays one piece. Headers and bodies are always split by this one rule, so they compare the same
// on every run whatever line ends the notes use. Calls `take(line, offset)` for each line, empty
// ones included, until it returns false.
template <typename Take>
void forEachLine(QStringView text, Take &&take)
{
    qsizetype from = 0;
    for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1)) {
        if (i > 0 && text[i - 1] == u'\r')
            continue;
        if (!take(text.sliced(from, i - from), from))
            return;
        from = i + 1;
    }
    take(text.sliced(from), from);
}

bool carriesMarker(QStringView line)
{
    return NotesMarker::contains(line, marker) || NotesMarker::contains(line, BlockerSync::marker);
}

// Source notes without any marker line and without empty lines, as the mirror carries them below
// its header.
QString sanitizeNotes(const QString &text)
{
    if (!text.contains(u'\n'))
        return carriesMarker(text) ? QString() : text.trimmed();
    QString kept;
    forEachLine(text, [&kept](QStringView line, qsizetype) {
        if (!line.isEmpty() && !carriesMarker(line)) {
            if (!kept.isEmpty())
                kept += u'\n';
            kept += line;
        }
        return true;
    });
    return kept.trimmed();
}

// The value after `key` ("source:", "synced:") on the first header line that names it.
std::optional<QString> tokenValue(const std::optional<QString> &notes, QStringView key)
{
    if (!notes)
        return std::nullopt;
    std::optional<QString> value;
    forEachLine(*notes, [&](QStringView line, qsizetype) {
        if (!NotesMarker::contains(line, marker))
            return true;
        const qsizetype at = NotesMarker::find(line, key);
        if (at < 0)
            return true;
        const QStringView rest = line.sliced(at + key.size());
        qsizetype i = 0;
        while (i < rest.size() && rest[i].isSpace())
            ++i;
        qsizetype j = i;
        while (j < rest.size() && !rest[j].isSpace())
            ++j;
        if (j > i)
            value = rest.sliced(i, j - i).toString();
        return false;
    });
    return value;
}

// The header is read back by splitting at white space, and event identifiers here are built from
// folder names, which may hold spaces. White space (and "%" itself) is percent-encoded so a key
// stays one token; any other identifier is written as it stands.
QString keyOf(const QString &eventIdentifier, const QDateTime &start)
{
    const QString stamp = IsoDate::wholeSeconds(start);
    const bool plain = std::none_of(eventIdentifier.cbegin(), eventIdentifier.cend(),
                                    [](QChar c) { return c == u'%' || c.isSpace(); });
    if (plain)
        return eventIdentifier % u'#' % stamp;
    QString key;
    key.reserve(eventIdentifier.size() + 22);
    for (const QChar c : eventIdentifier) {
        if (c != QLatin1Char('%') && !c.isSpace()) {
            key += c;
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            key += QLatin1Char('%') + QString::number(uchar(byte), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    return key + QLatin1Char('#') + stamp;
}

// Texts are compared where they lie: a copy would touch each text's shared count, which in a
// large calendar is a cache miss per event.
const QString &titleOf(const CalendarEvent &source)
{
    return source.title() && !source.title()->isEmpty() ? *source.title() : untitled;
}

QStringView textOf(const std::optional<QString> &text)
{
    return text ? QStringView(*text) : QStringView();
}

void apply(const CalendarEvent &source, CalendarEvent &mirror, const QString &key, const Calendar &calendar,
           const QString &syncedAt, const QString &updatedAt)
{
    mirror.setCalendar(calendar);
    mirror.setTitle(titleOf(source));
    mirror.setStartDate(source.startDate());
    mirror.setEndDate(source.endDate());
    mirror.setAllDay(source.isAllDay());
    mirror.setLocation(source.location());
    mirror.setUrl(source.url());
    mirror.setAvailability(source.availability());
    QString notes = marker + QStringLiteral(" source:") + key + QStringLiteral(" synced:") + syncedAt
        + QStringLiteral(" updated:") + updatedAt;
    const QString body = sanitizeNotes(source.notes().value_or(QString()));
    if (!body.isEmpty())
        notes += QStringLiteral("\n\n") + body;
    mirror.setNotes(notes);
}

bool sameInstant(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch();
}

// The mirror's notes below its header lines; the stamps there never count as a difference.
QStringView mirrorBody(const std::optional<QString> &notes)
{
    if (!notes)
        return {};
    qsizetype body = notes->size();
    forEachLine(*notes, [&body](QStringView line, qsizetype offset) {
        if (NotesMarker::contains(line, marker))
            return true;
        body = offset;
        return false;
    });
    return QStringView(*notes).sliced(body).trimmed();
}

// Whether the mirror carries the source's notes as they stand. Notes of one line, the usual kind,
// are compared where they lie.
bool sameBody(const CalendarEvent &mirror, const CalendarEvent &source)
{
    static const QString none;
    const QString &text = source.notes() ? *source.notes() : none;
    if (!text.contains(u'\n'))
        return mirrorBody(mirror.notes()) == (carriesMarker(text) ? QStringView() : QStringView(text).trimmed());
    return mirrorBody(mirror.notes()) == sanitizeNotes(text);
}

bool shouldUpdate(const CalendarEvent &mirror, const CalendarEvent &source)
{
    if (!mirror.title() || *mirror.title() != titleOf(source))
        return true;
    if (!sameInstant(mirror.startDate(), source.startDate()) || !sameInstant(mirror.endDate(), source.endDate()))
        return true;
    if (mirror.isAllDay() != source.isAllDay())
        return true;
    if (textOf(mirror.location()) != textOf(source.location()))
        return true;
    if (mirror.availability() != source.availability())
        return true;
    return !sameBody(mirror, source);
}

} // namespace

Result<Reconciled> reconcile(CalendarStore &store, const QList<Calendar> &sourceCalendars,
                             const Calendar &workCalendar, int horizonDays, const QDateTime &nowIn)
{
    const QDateTime now = nowIn.isValid() ? nowIn.toUTC() : QDateTime::currentDateTimeUtc();
    // Calendar days in the user's time zone; an end that cannot be formed leaves nothing to do.
    QDateTime end = now.toLocalTime().addDays(horizonDays);
    end = end.isValid() ? end.toUTC() : now;
    if (end <= now)
        return Reconciled{};

    // The work calendar is never a source, even while the user counts it.
    QList<Calendar> sources;
    for (const Calendar &calendar : sourceCalendars) {
        if (calendar.calendarIdentifier != workCalendar.calendarIdentifier)
            sources.append(calendar);
    }

    // Both sides by source key; the events stay in the store's lists, which outlive the maps.
    const QList<CalendarEvent> sourceEvents = sources.isEmpty() ? QList<CalendarEvent>() : store.events(now, end, sources);
    QHash<QString, const CalendarEvent *> sourceByKey;
    sourceByKey.reserve(sourceEvents.size());
    // The same keys in the order of the sources' starts, which is the order their events and
    // mirrors lie in memory: walked in the map's order, each would be a cache miss.
    std::vector<std::pair<QString, const CalendarEvent *>> sourcesInOrder;
    sourcesInOrder.reserve(size_t(sourceEvents.size()));
    for (const CalendarEvent &event : sourceEvents) {
        // Placeholders are not the user's events, and a mirror (say in a former work calendar)
        // is never mirrored again.
        if (event.notes() && carriesMarker(*event.notes()))
            continue;
        const std::optional<QString> id = event.eventIdentifier();
        // Without an identifier or a start an event cannot be keyed, so it cannot be traced.
        if (!id || !event.startDate().isValid())
            continue;
        QString key = keyOf(*id, event.startDate());
        sourceByKey.insert(key, &event);
        sourcesInOrder.emplace_back(std::move(key), &event);
    }

    QList<CalendarEvent> mirrors = store.events(now, end, {workCalendar});
    QHash<QString, CalendarEvent *> mirrorByKey;
    mirrorByKey.reserve(mirrors.size());
    for (CalendarEvent &event : mirrors) {
        if (!event.notes() || !NotesMarker::contains(*event.notes(), marker))
            continue;
        // A tagged event that names no source is left alone. Of two mirrors naming one source
        // the later wins; the other is left as it is.
        if (const std::optional<QString> key = tokenValue(event.notes(), u"source:"))
            mirrorByKey.insert(*key, &event);
    }

    const QString nowStamp = IsoDate::wholeSeconds(now);
    Reconciled result;

    for (const auto &[key, source] : sourcesInOrder) {
        // Of two sources with one key the later counts, as in the map.
        if (sourceByKey.value(key) != source)
            continue;
        auto found = mirrorByKey.find(key);
        if (found != mirrorByKey.end()) {
            CalendarEvent &mirror = *found.value();
            if (!shouldUpdate(mirror, *source))
                continue;
            const QString synced = tokenValue(mirror.notes(), u"synced:").value_or(nowStamp);
            apply(*source, mirror, key, workCalendar, synced, nowStamp);
            if (Result<void> saved = store.save(mirror, CalendarSpan::ThisEvent); !saved)
                return saved.error();
            ++result.updated;
        } else {
            CalendarEvent mirror = store.newEvent();
            apply(*source, mirror, key, workCalendar, nowStamp, nowStamp);
            if (Result<void> saved = store.save(mirror, CalendarSpan::ThisEvent); !saved)
                return saved.error();
            ++result.created;
        }
    }

    for (auto it = mirrorByKey.cbegin(); it != mirrorByKey.cend(); ++it) {
        if (sourceByKey.contains(it.key()))
            continue;
        if (Result<void> removed = store.remove(*it.value(), CalendarSpan::ThisEvent); !removed)
            return removed.error();
        ++result.deleted;
    }

    if (result.created > 0 || result.updated > 0 || result.deleted > 0) {
        if (Result<void> committed = store.commit(); !committed)
            return committed.error();
    }
    return result;
}

} // namespace WorkCalendarMirror
