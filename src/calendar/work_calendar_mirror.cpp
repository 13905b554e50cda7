#include "calendar/work_calendar_mirror.h"

#include "calendar/blocker_sync.h"
#include "core/iso_date.h"
#include "platform/calendarstore/calendar_store.h"

#include <QHash>
#include <QStringList>

namespace WorkCalendarMirror {
namespace {

const QString untitled = QStringLiteral("(untitled event)");

// Lines end at a line feed alone, and a line feed right after a carriage return ends none: "a\r\nb"
// stays one piece. Headers and bodies are always split by this one rule, so they compare the same
// on every run whatever line ends the notes use.
QStringList splitLines(const QString &text, bool keepEmpty)
{
    QStringList pieces;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\n') || (i > 0 && text.at(i - 1) == QLatin1Char('\r')))
            continue;
        if (keepEmpty || i > from)
            pieces.append(text.mid(from, i - from));
        from = i + 1;
    }
    if (keepEmpty || text.size() > from)
        pieces.append(text.mid(from));
    return pieces;
}

// Source notes without any marker line, as the mirror carries them below its header.
QString sanitizeNotes(const QString &text)
{
    QStringList kept;
    for (const QString &line : splitLines(text, false)) {
        if (!line.contains(marker) && !line.contains(BlockerSync::marker))
            kept.append(line);
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

// The value after `key` ("source:", "synced:") on the first header line that names it.
std::optional<QString> tokenValue(const std::optional<QString> &notes, const QString &key)
{
    if (!notes)
        return std::nullopt;
    for (const QString &line : splitLines(*notes, false)) {
        if (!line.contains(marker) || !line.contains(key))
            continue;
        const QString rest = line.mid(line.indexOf(key) + key.size());
        qsizetype i = 0;
        while (i < rest.size() && rest.at(i).isSpace())
            ++i;
        qsizetype j = i;
        while (j < rest.size() && !rest.at(j).isSpace())
            ++j;
        if (j == i)
            return std::nullopt;
        return rest.mid(i, j - i);
    }
    return std::nullopt;
}

// The header is read back by splitting at white space, and event identifiers here are built from
// folder names, which may hold spaces. White space (and "%" itself) is percent-encoded so a key
// stays one token; any other identifier is written as it stands.
QString keyOf(const QString &eventIdentifier, const QDateTime &start)
{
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
    return key + QLatin1Char('#') + IsoDate::wholeSeconds(start);
}

QString titleOf(const CalendarEvent &source)
{
    return source.title() && !source.title()->isEmpty() ? *source.title() : untitled;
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
QString mirrorBody(const std::optional<QString> &notes)
{
    QStringList pieces = splitLines(notes.value_or(QString()), true);
    qsizetype header = 0;
    while (header < pieces.size() && pieces.at(header).contains(marker))
        ++header;
    pieces.remove(0, header);
    return pieces.join(QLatin1Char('\n')).trimmed();
}

bool shouldUpdate(const CalendarEvent &mirror, const CalendarEvent &source)
{
    if (!mirror.title() || *mirror.title() != titleOf(source))
        return true;
    if (!sameInstant(mirror.startDate(), source.startDate()) || !sameInstant(mirror.endDate(), source.endDate()))
        return true;
    if (mirror.isAllDay() != source.isAllDay())
        return true;
    if (mirror.location().value_or(QString()) != source.location().value_or(QString()))
        return true;
    if (mirror.availability() != source.availability())
        return true;
    return mirrorBody(mirror.notes()) != sanitizeNotes(source.notes().value_or(QString()));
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

    QHash<QString, CalendarEvent> sourceByKey;
    if (!sources.isEmpty()) {
        for (const CalendarEvent &event : store.events(now, end, sources)) {
            const QString notes = event.notes().value_or(QString());
            // Placeholders are not the user's events, and a mirror (say in a former work calendar)
            // is never mirrored again.
            if (notes.contains(BlockerSync::marker) || notes.contains(marker))
                continue;
            const std::optional<QString> id = event.eventIdentifier();
            // Without an identifier or a start an event cannot be keyed, so it cannot be traced.
            if (!id || !event.startDate().isValid())
                continue;
            sourceByKey.insert(keyOf(*id, event.startDate()), event);
        }
    }

    QHash<QString, CalendarEvent> mirrorByKey;
    for (const CalendarEvent &event : store.events(now, end, {workCalendar})) {
        if (!event.notes() || !event.notes()->contains(marker))
            continue;
        // A tagged event that names no source is left alone. Of two mirrors naming one source
        // the later wins; the other is left as it is.
        if (const std::optional<QString> key = tokenValue(event.notes(), QStringLiteral("source:")))
            mirrorByKey.insert(*key, event);
    }

    const QString nowStamp = IsoDate::wholeSeconds(now);
    Reconciled result;

    for (auto it = sourceByKey.cbegin(); it != sourceByKey.cend(); ++it) {
        auto found = mirrorByKey.find(it.key());
        if (found != mirrorByKey.end()) {
            CalendarEvent &mirror = found.value();
            if (!shouldUpdate(mirror, it.value()))
                continue;
            const QString synced = tokenValue(mirror.notes(), QStringLiteral("synced:")).value_or(nowStamp);
            apply(it.value(), mirror, it.key(), workCalendar, synced, nowStamp);
            if (Result<void> saved = store.save(mirror, CalendarSpan::ThisEvent); !saved)
                return saved.error();
            ++result.updated;
        } else {
            CalendarEvent mirror = store.newEvent();
            apply(it.value(), mirror, it.key(), workCalendar, nowStamp, nowStamp);
            if (Result<void> saved = store.save(mirror, CalendarSpan::ThisEvent); !saved)
                return saved.error();
            ++result.created;
        }
    }

    for (auto it = mirrorByKey.cbegin(); it != mirrorByKey.cend(); ++it) {
        if (sourceByKey.contains(it.key()))
            continue;
        if (Result<void> removed = store.remove(it.value(), CalendarSpan::ThisEvent); !removed)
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
