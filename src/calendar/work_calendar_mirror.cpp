#include "calendar/work_calendar_mirror.h"

#include "calendar/blocker_sync.h"
#include "calendar/event_title.h"
#include "calendar/notes_marker.h"
#include "core/iso_date.h"
#include "platform/calendarstore/calendar_store.h"

#include <QHash>
#include <QStringBuilder>
#include <QStringView>

#include <algorithm>
#include <utility>
#include <vector>

namespace WorkCalendarMirror {
namespace {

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
QString sanitizeNotes(QStringView text)
{
    if (!text.contains(u'\n'))
        return carriesMarker(text) ? QString() : text.trimmed().toString();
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

// The value after `key` ("source:", "synced:") on the first header line that names it, where it
// lies in the notes.
std::optional<QStringView> tokenView(const std::optional<QString> &notes, QStringView key)
{
    if (!notes)
        return std::nullopt;
    std::optional<QStringView> value;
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
            value = rest.sliced(i, j - i);
        return false;
    });
    return value;
}

// The header is read back by splitting at white space, and event identifiers here are built from
// folder names, which may hold spaces. White space (and "%" itself) is percent-encoded so a key
// stays one token; any other identifier is written as it stands. Written at the end of `out`:
// a cycle keys thousands of events, and one buffer for all spares an allocation each.
void appendIdentifier(QString &out, QStringView identifier)
{
    const auto needsCode = [](QChar c) { return c == u'%' || c.isSpace(); };
    if (std::none_of(identifier.cbegin(), identifier.cend(), needsCode)) {
        out += identifier;
        return;
    }
    for (const QChar c : identifier) {
        if (!needsCode(c)) {
            out += c;
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            out += QLatin1Char('%') + QString::number(uchar(byte), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
}

// The key of a saved event: its identifier (calendar + "/" + UID) and start.
void appendKey(QString &out, const CalendarEvent &event)
{
    appendIdentifier(out, event.homeCalendarId());
    out += u'/';
    appendIdentifier(out, event.uid());
    out += u'#';
    IsoDate::appendWholeSeconds(out, event.startDate().toMSecsSinceEpoch());
}

// Of two entries with one key the later counts: files `index` under `key` and gives the entry it
// displaced, if any.
std::optional<size_t> keepLater(QHash<QStringView, size_t> &byKey, QStringView key, size_t index)
{
    const auto slot = byKey.find(key);
    if (slot == byKey.end()) {
        byKey.insert(key, index);
        return std::nullopt;
    }
    return std::exchange(*slot, index);
}

// Texts are compared where they lie (a copy would touch each text's shared count, in a large
// calendar a cache miss per event); an absent one is an empty view.
QStringView textOf(const std::optional<QString> &text)
{
    return text ? QStringView(*text) : QStringView();
}

// A source event as mirrors are matched with it: its key, in the cycle's buffer of keys, and what
// a mirror is compared with, taken while the event is at hand. The texts are views into the
// store's list; coming back to each event's shared data later would be a cache miss in a large
// calendar.
struct Source {
    const CalendarEvent *event;
    qsizetype keyAt;
    qsizetype keySize;
    QStringView title;
    QStringView location;
    QStringView notes;
    CalendarEvent::Availability availability;
    bool allDay;
    bool counts = true;    // of two sources with one key the later counts
    bool mirrored = false; // a copy that counts names it
};

void apply(const CalendarEvent &source, CalendarEvent &mirror, QStringView key, const Calendar &calendar,
           QStringView syncedAt, const QString &updatedAt)
{
    mirror.setCalendar(calendar);
    mirror.setTitle(EventTitle::orUntitled(source));
    mirror.setStartDate(source.startDate());
    mirror.setEndDate(source.endDate());
    mirror.setAllDay(source.isAllDay());
    mirror.setLocation(source.location());
    mirror.setUrl(source.url());
    mirror.setAvailability(source.availability());
    QString notes = marker % u" source:" % key % u" synced:" % syncedAt % u" updated:" % updatedAt;
    const QString body = sanitizeNotes(textOf(source.notes()));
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
bool sameBody(const CalendarEvent &mirror, QStringView sourceNotes)
{
    if (!sourceNotes.contains(u'\n'))
        return mirrorBody(mirror.notes()) == (carriesMarker(sourceNotes) ? QStringView() : sourceNotes.trimmed());
    return mirrorBody(mirror.notes()) == sanitizeNotes(sourceNotes);
}

bool shouldUpdate(const CalendarEvent &mirror, const Source &source)
{
    if (!mirror.title() || *mirror.title() != source.title)
        return true;
    if (!sameInstant(mirror.startDate(), source.event->startDate())
        || !sameInstant(mirror.endDate(), source.event->endDate()))
        return true;
    if (mirror.isAllDay() != source.allDay)
        return true;
    if (textOf(mirror.location()) != source.location)
        return true;
    if (mirror.availability() != source.availability)
        return true;
    return !sameBody(mirror, source.notes);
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

    // Both sides by source key. Keys are views: the sources' into one buffer of keys, the mirrors'
    // into their notes, which the list below holds unchanged (an update changes a copy).
    const QList<CalendarEvent> sourceEvents = sources.isEmpty() ? QList<CalendarEvent>() : store.events(now, end, sources);
    // In the order of the sources' starts, which is the order their events and mirrors lie in
    // memory: walked in a map's order, each would be a cache miss.
    std::vector<Source> sourcesInOrder;
    sourcesInOrder.reserve(size_t(sourceEvents.size()));
    QString keyText;
    keyText.reserve(sourceEvents.size() * 80);
    for (const CalendarEvent &event : sourceEvents) {
        // Placeholders are not the user's events, and a mirror (say in a former work calendar)
        // is never mirrored again.
        if (event.notes() && carriesMarker(*event.notes()))
            continue;
        // Without an identifier or a start an event cannot be keyed, so it cannot be traced.
        if (event.uid().isEmpty() || !event.startDate().isValid())
            continue;
        const qsizetype at = keyText.size();
        appendKey(keyText, event);
        sourcesInOrder.push_back({&event, at, keyText.size() - at, EventTitle::orUntitled(event), textOf(event.location()),
                                  textOf(event.notes()), event.availability(), event.isAllDay()});
    }
    const auto keyOf = [&keyText](const Source &source) {
        return QStringView(keyText).sliced(source.keyAt, source.keySize);
    };
    // Hashed once all are written: the buffer may move while it grows.
    QHash<QStringView, size_t> sourceByKey;
    sourceByKey.reserve(qsizetype(sourcesInOrder.size()));
    for (size_t i = 0; i < sourcesInOrder.size(); ++i) {
        if (const std::optional<size_t> earlier = keepLater(sourceByKey, keyOf(sourcesInOrder[i]), i))
            sourcesInOrder[*earlier].counts = false;
    }

    const QList<CalendarEvent> mirrors = store.events(now, end, {workCalendar});
    struct Mirror {
        const CalendarEvent *event;
        qsizetype source = -1; // the source that counts under its key; -1: none stands behind it
        bool counts = true;    // of two mirrors naming one source the later counts; the other is left as it is
        bool stale = false;    // differs from its source
    };
    std::vector<Mirror> mirrorsInOrder;
    mirrorsInOrder.reserve(size_t(mirrors.size()));
    QHash<QStringView, size_t> mirrorByKey;
    mirrorByKey.reserve(mirrors.size());
    for (const CalendarEvent &event : mirrors) {
        if (!event.notes() || !NotesMarker::contains(*event.notes(), marker))
            continue;
        // A tagged event that names no source is left alone.
        const std::optional<QStringView> key = tokenView(event.notes(), u"source:");
        if (!key)
            continue;
        Mirror entry{&event};
        // Compared with its source while its notes are at hand: in a large calendar, coming back
        // to them later would be a cache miss at every line.
        if (const auto source = sourceByKey.constFind(*key); source != sourceByKey.cend()) {
            entry.source = qsizetype(*source);
            entry.stale = shouldUpdate(event, sourcesInOrder[*source]);
        }
        mirrorsInOrder.push_back(entry);
        if (const std::optional<size_t> earlier = keepLater(mirrorByKey, *key, mirrorsInOrder.size() - 1))
            mirrorsInOrder[*earlier].counts = false;
    }
    // Which copy counts is known only once all are read.
    for (const Mirror &entry : mirrorsInOrder) {
        if (entry.counts && entry.source >= 0)
            sourcesInOrder[size_t(entry.source)].mirrored = true;
    }

    const QString nowStamp = IsoDate::wholeSeconds(now);
    Reconciled result;

    for (const Mirror &entry : mirrorsInOrder) {
        if (!entry.counts || !entry.stale)
            continue;
        const Source &source = sourcesInOrder[size_t(entry.source)];
        CalendarEvent mirror = *entry.event;
        const QStringView synced = tokenView(mirror.notes(), u"synced:").value_or(QStringView(nowStamp));
        apply(*source.event, mirror, keyOf(source), workCalendar, synced, nowStamp);
        if (Result<void> saved = store.save(mirror, CalendarSpan::ThisEvent); !saved)
            return saved.error();
        ++result.updated;
    }

    for (const Source &source : sourcesInOrder) {
        if (!source.counts || source.mirrored)
            continue;
        CalendarEvent mirror = store.newEvent();
        apply(*source.event, mirror, keyOf(source), workCalendar, nowStamp, nowStamp);
        if (Result<void> saved = store.save(mirror, CalendarSpan::ThisEvent); !saved)
            return saved.error();
        ++result.created;
    }

    for (const Mirror &entry : mirrorsInOrder) {
        if (!entry.counts || entry.source >= 0)
            continue;
        if (Result<void> removed = store.remove(*entry.event, CalendarSpan::ThisEvent); !removed)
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
