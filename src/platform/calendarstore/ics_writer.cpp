/*
 * Turns a change to an event into the new bytes of its calendar file, by editing libical's tree of
 * the old text and writing that tree out again. Saving, removing and extracting share one path:
 * parse into a Document, build the zone table from the zones it set apart, gather the VEVENTs of
 * the target's UID, edit them, then serialize. Occurrences are matched by key, a Julian day in an
 * all-day series and an instant otherwise, so whether the series is all-day is settled before keys
 * are compared. The outcome goes back as a Result: new bytes, a file to delete, a failure with its
 * text, or a default Result when there is nothing to write. The tree owns its components, so the
 * pointers gathered from it die with the components they name.
 */
#include "platform/calendarstore/ics_writer.h"

#include "platform/calendarstore/ics_file.h"
#include "platform/calendarstore/ics_zone.h"

#include <libical/ical.h>

#include <vector>

namespace IcsWriter {

namespace {

// Bounds how far endSeriesBefore follows a counted rule, so that a huge COUNT cannot hold up a
// write.
constexpr int maxRuleSteps = 200'000;

// The _r form hands over a buffer that the caller owns, so it is copied and then given back to
// libical's allocator.
QByteArray serialize(icalcomponent *root)
{
    char *text = icalcomponent_as_ical_string_r(root);
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

// Owns a parsed calendar, and the file's VTIMEZONEs, which are kept apart from it: libical would
// write them all first and in reverse order, and frees them in time that grows with the square of
// their number. They are written back as the file had them, where they stood.
class Document {
public:
    // Takes ownership of the root, which may stay null until open() has parsed a file.
    explicit Document(icalcomponent *root = nullptr) : m_root(root) {}
    ~Document()
    {
        // Freeing the root frees its children as well. The zones are not among them and need
        // freeing one by one.
        if (m_root)
            icalcomponent_free(m_root);
        for (icalcomponent *zone : zones)
            icalcomponent_free(zone);
    }
    // A copy would free the same components a second time.
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    icalcomponent *root() const { return m_root; }
    // Does not free an earlier root, so it is meant for a document whose root is still null, as in
    // open().
    void setRoot(icalcomponent *root) { m_root = root; }

    // The parsed zones, owned here. They serve to build the IcsZoneTable and are not what gets
    // written.
    std::vector<icalcomponent *> zones;
    // The same zones as text, in the file's order, which text() relies on. This is what gets
    // written.
    std::vector<IcsZoneBlock> zoneTexts;

    // The calendar's text with the zones put back.
    QByteArray text() const
    {
        // The calendar is serialized without its zones, scanned for the places where its direct
        // children begin, and the zone texts are then spliced in at those places.
        const QByteArray calendar = serialize(m_root);
        if (zoneTexts.empty())
            return calendar;
        // Where each of the calendar's components starts, and where the calendar ends.
        std::vector<qsizetype> starts;
        // Stays at the end of the text if no line closes the calendar.
        qsizetype end = calendar.size();
        int depth = 0;
        // Depth 1 is the VCALENDAR and depth 2 its direct children; an alarm inside an event is at
        // depth 3 and is passed over. Folded lines start with a space, so the text of a property
        // cannot pass for a BEGIN or END line.
        for (qsizetype from = 0; from < calendar.size();) {
            qsizetype newline = calendar.indexOf('\n', from);
            if (newline < 0)
                newline = calendar.size();
            const QByteArrayView line(calendar.constData() + from, newline - from);
            if (line.startsWith("BEGIN:")) {
                if (++depth == 2)
                    starts.push_back(from);
            } else if (line.startsWith("END:")) {
                // Tests the depth before the decrement: 1 means that this END closes the calendar
                // itself.
                if (depth-- == 1)
                    end = from;
            }
            from = newline + 1;
        }
        QByteArray out;
        out.reserve(calendar.size() + qsizetype(zoneTexts.size()) * 256);
        // How much of the calendar has been copied so far. It may only grow, which holds because
        // the zones come in file order and so their componentsBefore do not decrease.
        qsizetype copied = 0;
        for (const IcsZoneBlock &zone : zoneTexts) {
            // With two events, a zone with 1 component before it goes in front of the second
            // event, and one with 2 goes in front of END:VCALENDAR. The count dates from the
            // parse, so after a removal it can exceed what is left; the zone then also goes to the
            // end.
            const qsizetype at = size_t(zone.componentsBefore) < starts.size() ? starts[size_t(zone.componentsBefore)] : end;
            out.append(QByteArrayView(calendar).sliced(copied, at - copied));
            copied = at;
            // In the line ends libical writes.
            QByteArray block = zone.text;
            // Going through plain "\n" first keeps an existing "\r\n" from becoming "\r\r\n".
            block.replace("\r\n", "\n").replace("\n", "\r\n");
            out.append(block);
        }
        // The rest, with the line that closes the calendar.
        out.append(QByteArrayView(calendar).sliced(copied));
        return out;
    }

private:
    icalcomponent *m_root;
};

Result failed(const QString &error)
{
    Result r;
    r.kind = Result::Kind::Failed;
    r.error = error;
    return r;
}

// Called once the edits are done. The result is Delete when no component but time zones is left,
// else Rewrite with the new text; a remaining to-do or another event keeps the file. The changed
// fields are for the caller to fill in.
Result rewrite(const Document &doc)
{
    Result r;
    // A file with nothing but time zones left holds no event any more.
    bool empty = true;
    for (icalcomponent *c = icalcomponent_get_first_component(doc.root(), ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(doc.root(), ICAL_ANY_COMPONENT)) {
        if (icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT) {
            empty = false;
            break;
        }
    }
    if (empty) {
        r.kind = Result::Kind::Delete;
        return r;
    }
    r.kind = Result::Kind::Rewrite;
    r.bytes = doc.text();
    return r;
}

// iCalendar times have whole seconds. Division rounds towards zero, so a negative remainder needs
// one second less: 1500 gives 1000, while -1500 gives -1, then -2, and so -2000.
qint64 floorToSecond(qint64 ms)
{
    qint64 s = ms / 1000;
    if (ms % 1000 < 0)
        --s;
    return s * 1000;
}

// All-day events arrive as instants, and their day is the one on the local clock.
QDate localDay(const QDateTime &dt)
{
    return dt.toLocalTime().date();
}

// The instant that stands for a DATE value, the same one IcsTime gives it.
qint64 localMidnight(QDate day)
{
    return IcsZone::local()->toUtcMs(day, QTime(0, 0));
}

// The day after the last day of an all-day event that ends at this instant.
QDate allDayEnd(const QDateTime &end, QDate startDay)
{
    QDate day;
    if (end.isValid()) {
        const QDateTime local = end.toLocalTime();
        // An end at midnight already is the day after the last one; a later time still belongs to
        // the last day. An end on 5 May at 00:00 gives 5 May, one on 5 May at 23:59 gives 6 May.
        day = local.time() == QTime(0, 0) ? local.date() : local.date().addDays(1);
    }
    // Without a usable end, or with one not after the start, the event lasts one day, as an
    // all-day event covers at least its first day.
    if (!day.isValid() || day <= startDay)
        day = startDay.addDays(1);
    return day;
}

// libical reads "SUMMARY:" as an X-LIC-ERROR and drops the property; put such empty texts back
// before the file is written again, so that they do not turn into error lines.
void restoreEmptyValues(icalcomponent *component)
{
    // Collected before anything is changed, since a component has a single property iterator and
    // removing the current property would upset it.
    std::vector<icalproperty *> errors;
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY))
        errors.push_back(p);
    for (icalproperty *p : errors) {
        const QByteArray message(icalproperty_get_xlicerror(p));
        static const QByteArray prefix("No value for ");
        if (!message.startsWith(prefix))
            continue;
        // The name is the first word after the prefix, such as SUMMARY.
        const QByteArray name = message.mid(prefix.size()).split(' ').value(0);
        const icalproperty_kind kind = icalproperty_string_to_kind(name.constData());
        // An empty value is legal for text but not for a date or number, so errors of other kinds
        // stay as they are. An X- property stays too, as its kind alone would not give back its
        // name.
        if (kind == ICAL_NO_PROPERTY || kind == ICAL_X_PROPERTY
            || icalproperty_kind_to_value_kind(kind) != ICAL_TEXT_VALUE)
            continue;
        icalcomponent_remove_property(component, p);
        icalproperty_free(p);
        icalproperty *empty = icalproperty_new(kind);
        icalproperty_set_value(empty, icalvalue_new_text(""));
        icalcomponent_add_property(component, empty);
    }
    // Nested components, such as alarms, have empty texts too. The recursion walks the iterators
    // of the child, so the one used here keeps its place.
    for (icalcomponent *c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        restoreEmptyValues(c);
}

// How a time property is written.
struct TimeForm {
    // Floating is a wall time on the local clock, written with neither a zone nor the UTC mark.
    enum class Kind { Utc, Floating, Zoned, Date };
    // The default matters: a missing or unreadable property, and a start whose zone is not kept,
    // end up in UTC.
    Kind kind = Kind::Utc;
    // Set for Zoned, as the property had it, so that a new time still refers to the same
    // VTIMEZONE.
    QByteArray tzid;
    // Set together with tzid; timeProperty uses it to turn an instant into wall time.
    std::shared_ptr<const IcsZone> zone;
};

// Finds the form in which a property is written, so that a new value can take the same one. Null
// or unreadable gives the UTC default.
TimeForm formOf(icalproperty *p, IcsZoneTable &zones)
{
    TimeForm form;
    if (!p)
        return form;
    const IcsTime t = IcsTime::read(p, zones);
    if (!t.valid)
        return form;
    if (t.isDate) {
        // Tested before the TZID, so a TZID that resolves to UTC is written as plain UTC.
        form.kind = TimeForm::Kind::Date;
    } else if (t.zone->kind() == IcsZone::Kind::Utc) {
        form.kind = TimeForm::Kind::Utc;
    } else if (icalparameter *param = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
        form.kind = TimeForm::Kind::Zoned;
        form.tzid = QByteArray(icalparameter_get_tzid(param));
        form.zone = t.zone;
    } else {
        form.kind = TimeForm::Kind::Floating;
    }
    return form;
}

// Carries no zone: the caller either marks the value as UTC, adds a TZID to the property, or
// leaves it floating.
icaltimetype wallValue(QDate d, QTime t)
{
    icaltimetype v = icaltime_null_time();
    v.year = d.year();
    v.month = d.month();
    v.day = d.day();
    v.hour = t.hour();
    v.minute = t.minute();
    v.second = t.second();
    return v;
}

// The is_date mark makes libical treat this as a whole day and not as midnight.
icaltimetype dateValue(QDate d)
{
    icaltimetype v = icaltime_null_time();
    v.year = d.year();
    v.month = d.month();
    v.day = d.day();
    v.is_date = 1;
    return v;
}

// Setting the UTC zone is what makes libical write the trailing Z; without it the value would read
// as floating.
icaltimetype utcValue(qint64 ms)
{
    QDate d;
    QTime t;
    IcsZone::utc()->toWall(ms, &d, &t);
    icaltimetype v = wallValue(d, t);
    v.zone = icaltimezone_get_utc_timezone();
    return v;
}

// A time property in the given form: the instant, or the day for DATE values.
icalproperty *timeProperty(icalproperty_kind kind, const TimeForm &form, qint64 ms, QDate day)
{
    // The caller owns the new property until it is added to a component. A Date form uses `day`
    // and ignores `ms`, the others do the reverse, which is why callers pass 0 or an empty date
    // for the unused one.
    icalproperty *p = icalproperty_new(kind);
    icaltimetype v;
    switch (form.kind) {
    case TimeForm::Kind::Date:
        icalproperty_set_value(p, icalvalue_new_date(dateValue(day)));
        return p;
    case TimeForm::Kind::Utc:
        v = utcValue(ms);
        break;
    case TimeForm::Kind::Floating: {
        QDate d;
        QTime t;
        IcsZone::local()->toWall(ms, &d, &t);
        v = wallValue(d, t);
        break;
    }
    case TimeForm::Kind::Zoned: {
        QDate d;
        QTime t;
        // The wall time and the TZID belong together: the instant is converted with the very zone
        // that the parameter names.
        form.zone->toWall(ms, &d, &t);
        v = wallValue(d, t);
        icalproperty_add_parameter(p, icalparameter_new_tzid(form.tzid.constData()));
        break;
    }
    }
    icalproperty_set_value(p, icalvalue_new_datetime(v));
    return p;
}

// Asks for the first property anew each time, so no iterator is held across a removal. Removing
// only detaches the property, hence the separate free.
void removeAll(icalcomponent *c, icalproperty_kind kind)
{
    while (icalproperty *p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

// The old property goes with its parameters, so a TZID or VALUE of the former time cannot linger
// beside the new value.
void replaceTime(icalcomponent *c, icalproperty_kind kind, const TimeForm &form, qint64 ms, QDate day)
{
    removeAll(c, kind);
    icalcomponent_add_property(c, timeProperty(kind, form, ms, day));
}

// For properties that iCalendar requires in UTC: DTSTAMP, CREATED and LAST-MODIFIED.
void setStamp(icalcomponent *c, icalproperty_kind kind, const QDateTime &now)
{
    removeAll(c, kind);
    icalproperty *p = icalproperty_new(kind);
    icalproperty_set_value(p, icalvalue_new_datetime(utcValue(floorToSecond(now.toMSecsSinceEpoch()))));
    icalcomponent_add_property(c, p);
}

// Brings a text property from `current` to `wanted` and says whether that took a change. No value
// and an empty text differ: the first removes the property, the second leaves it there with an
// empty value.
bool setText(icalcomponent *c, icalproperty_kind kind, const std::optional<QString> &current,
             const std::optional<QString> &wanted)
{
    if (current == wanted)
        return false;
    if (!wanted) {
        removeAll(c, kind);
        return true;
    }
    const QByteArray utf8 = wanted->toUtf8();
    if (icalproperty *p = icalcomponent_get_first_property(c, kind)) {
        // Changed in place, so that its parameters (LANGUAGE, ALTREP) stay.
        icalproperty_set_value(p, icalvalue_new_text(utf8.constData()));
    } else {
        icalproperty *n = icalproperty_new(kind);
        icalproperty_set_value(n, icalvalue_new_text(utf8.constData()));
        icalcomponent_add_property(c, n);
    }
    return true;
}

bool setUrl(icalcomponent *c, const std::optional<QUrl> &current, const std::optional<QUrl> &wantedIn)
{
    // An empty URL counts as none, so that no blank URL property is written.
    std::optional<QUrl> wanted = wantedIn;
    if (wanted && wanted->isEmpty())
        wanted.reset();
    if (current == wanted)
        return false;
    removeAll(c, ICAL_URL_PROPERTY);
    // Fully encoded, so that characters outside ASCII are written as percent escapes.
    if (wanted)
        icalcomponent_add_property(c, icalproperty_new_url(wanted->toString(QUrl::FullyEncoded).toUtf8().constData()));
    return true;
}

// X- properties share one kind in libical, so they are told apart by name, without regard to case.
// As in restoreEmptyValues, they are collected before removal.
void removeBusyStatus(icalcomponent *c)
{
    std::vector<icalproperty *> found;
    for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
        if (qstricmp(icalproperty_get_x_name(p), "X-MICROSOFT-CDO-BUSYSTATUS") == 0)
            found.push_back(p);
    }
    for (icalproperty *p : found) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

void addBusyStatus(icalcomponent *c, const char *value)
{
    icalproperty *p = icalproperty_new_x(value);
    icalproperty_set_x_name(p, "X-MICROSOFT-CDO-BUSYSTATUS");
    icalcomponent_add_property(c, p);
}

// Free is TRANSP:TRANSPARENT; the other states are opaque. Tentative and Unavailable cannot be
// told from Busy by TRANSP, so an X- property marks them with TENTATIVE or OOF. The old mark goes
// first, or an event changed from Unavailable to Free would still carry OOF.
void writeAvailability(icalcomponent *c, CalendarEvent::Availability availability, bool isNew)
{
    using A = CalendarEvent::Availability;
    removeBusyStatus(c);
    if (availability == A::Free) {
        removeAll(c, ICAL_TRANSP_PROPERTY);
        icalcomponent_add_property(c, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        return;
    }
    // A new event needs no TRANSP here, as OPAQUE is what iCalendar assumes without one. An
    // existing event may hold TRANSPARENT, which must be replaced.
    if (!isNew) {
        removeAll(c, ICAL_TRANSP_PROPERTY);
        icalcomponent_add_property(c, icalproperty_new_transp(ICAL_TRANSP_OPAQUE));
    }
    if (availability == A::Tentative)
        addBusyStatus(c, "TENTATIVE");
    else if (availability == A::Unavailable)
        addBusyStatus(c, "OOF");
}

// Writes the chosen fields of the event into a VEVENT and says which changed. The times keep the
// TZID of the start they replace; others are written in UTC.
std::optional<unsigned> applyFields(icalcomponent *c, IcsZoneTable &zones, const CalendarEvent &event,
                                    const QDateTime &now, unsigned fields, QString *error)
{
    // The comparison is with the event as the reader sees it, so a value that did not change
    // leaves its property untouched. Null means the VEVENT could not be read and `error` says why;
    // 0 means there was nothing to change.
    const std::optional<IcsEventData> current = IcsEventData::read(c, zones, error);
    if (!current)
        return std::nullopt;
    unsigned changed = 0;

    // Times were not asked for, so neither branch below may touch them.
    if (!(fields & Times)) {
    } else if (event.isAllDay()) {
        const QDate startDay = localDay(event.startDate());
        const QDate endDay = allDayEnd(event.endDate(), startDay);
        if (!current->allDay || current->startDate != startDay || current->endDate != endDay) {
            const TimeForm date{TimeForm::Kind::Date, {}, {}};
            replaceTime(c, ICAL_DTSTART_PROPERTY, date, 0, startDay);
            // An event has either DTEND or DURATION, never both; as DTEND is written here, a
            // DURATION has to go.
            removeAll(c, ICAL_DURATION_PROPERTY);
            replaceTime(c, ICAL_DTEND_PROPERTY, date, 0, endDay);
            changed |= Times;
        }
    } else {
        // Rounded before the comparison, since the file holds whole seconds: stray milliseconds
        // must not count as a change.
        const qint64 start = floorToSecond(event.startDate().toMSecsSinceEpoch());
        const qint64 end = floorToSecond(event.endDate().toMSecsSinceEpoch());
        if (current->allDay || current->startMs != start || current->endMs != end) {
            // Must be read before DTSTART is replaced below.
            TimeForm form = formOf(icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY), zones);
            // A TZID is kept when its zone was resolved to something other than the local clock. A
            // start that was floating, a DATE or read on the local clock becomes UTC, which names
            // the instant without a zone.
            const bool keepsZone = form.kind == TimeForm::Kind::Zoned && form.zone
                && form.zone->kind() != IcsZone::Kind::Local;
            if (!keepsZone)
                form = TimeForm{};
            // The end takes the form of the start as well, even if it had a TZID of its own.
            replaceTime(c, ICAL_DTSTART_PROPERTY, form, start, {});
            removeAll(c, ICAL_DURATION_PROPERTY);
            // An end equal to the start is not a valid DTEND, and other programs read an event
            // without one as lasting an hour: a zero-length event has neither end nor duration.
            if (end > start)
                replaceTime(c, ICAL_DTEND_PROPERTY, form, end, {});
            else
                removeAll(c, ICAL_DTEND_PROPERTY);
            changed |= Times;
        }
    }

    // The field's bit is tested first, so a field that was not asked for is neither compared nor
    // written.
    if ((fields & Title) && setText(c, ICAL_SUMMARY_PROPERTY, current->title, event.title()))
        changed |= Title;
    if ((fields & Location) && setText(c, ICAL_LOCATION_PROPERTY, current->location, event.location()))
        changed |= Location;
    if ((fields & Notes) && setText(c, ICAL_DESCRIPTION_PROPERTY, current->notes, event.notes()))
        changed |= Notes;
    if ((fields & Url) && setUrl(c, current->url, event.url()))
        changed |= Url;
    // NotSupported says nothing about the event's state, so what the file has stays.
    if ((fields & Availability) && event.availability() != CalendarEvent::Availability::NotSupported
        && event.availability() != current->availability) {
        writeAvailability(c, event.availability(), false);
        changed |= Availability;
    }
    // Stamps move only with a real change; otherwise an unchanged save would still alter the file.
    if (changed) {
        setStamp(c, ICAL_DTSTAMP_PROPERTY, now);
        setStamp(c, ICAL_LASTMODIFIED_PROPERTY, now);
    }
    return changed;
}

// The VEVENTs of one UID: the revision without RECURRENCE-ID that the reader shows, the older
// revisions it passes over, and the changed occurrences.
struct Parts {
    // These pointers are borrowed from the document's tree and are invalid once removeComponent
    // has taken their component.
    icalcomponent *master = nullptr;
    std::vector<icalcomponent *> superseded;
    std::vector<icalcomponent *> overrides;
    // The superseded list needs no test: an older revision is listed only when there is a master.
    bool empty() const { return !master && overrides.empty(); }
};

// Has to run before the tree is edited: events without a UID are named by their place among such
// events, and adding or removing one would shift the names.
Parts findParts(icalcomponent *root, const Target &target, IcsZoneTable &zones)
{
    Parts parts;
    IcsRevision shown;
    IcsIdentities identities(target.fileStem);
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        // Called for every VEVENT, also those of other events, because the call counts the ones
        // without a UID.
        if (identities.next(c) != target.uid)
            continue;
        if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
            parts.overrides.push_back(c);
            continue;
        }
        const IcsRevision revision = IcsRevision::read(icalcomponent_get_first_property(c, ICAL_SEQUENCE_PROPERTY),
                                                       icalcomponent_get_first_property(c, ICAL_DTSTAMP_PROPERTY), zones);
        // With SEQUENCE 1, 3 and 2 in file order, the first becomes master, the second takes its
        // place and sends it to the superseded ones, and the third goes there directly.
        if (parts.master && !revision.supersedes(shown)) {
            parts.superseded.push_back(c);
            continue;
        }
        if (parts.master)
            parts.superseded.push_back(parts.master);
        parts.master = c;
        shown = revision;
    }
    return parts;
}

bool isDateStart(icalcomponent *c, IcsZoneTable &zones)
{
    icalproperty *p = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
    return p && IcsTime::read(p, zones).isDate;
}

// Decides the unit of the keys for the whole UID, so callers ask once and pass the answer on.
// Without a master, the first changed occurrence speaks for the series.
bool seriesAllDay(const Parts &parts, IcsZoneTable &zones)
{
    if (parts.master)
        return isDateStart(parts.master, zones);
    return !parts.overrides.empty() && isDateStart(parts.overrides.front(), zones);
}

// The key of an occurrence (see IcsSeries::keyOf) from an instant.
qint64 keyOfInstant(qint64 ms, bool allDay)
{
    // In an all-day series, any instant of a local day gives the key of that day: local midnight
    // of 1 January 1970 gives Julian day 2440588.
    if (!allDay)
        return ms;
    QDate d;
    QTime t;
    IcsZone::local()->toWall(ms, &d, &t);
    return d.toJulianDay();
}

// Handles values whose type differs from that of the series. In an all-day series a timed value
// counts by its written date; in a timed one a DATE counts as local midnight.
qint64 keyOfTime(const IcsTime &t, bool allDay)
{
    return allDay ? t.date.toJulianDay() : (t.isDate ? localMidnight(t.date) : t.ms);
}

// The way back from keyOfInstant, used to write RECURRENCE-ID, EXDATE and the end of a rule.
qint64 instantOfKey(qint64 key, bool allDay)
{
    return allDay ? localMidnight(QDate::fromJulianDay(key)) : key;
}

// Null without a readable RECURRENCE-ID; such a component then matches no occurrence.
std::optional<qint64> recurrenceKey(icalcomponent *c, IcsZoneTable &zones, bool allDay)
{
    icalproperty *p = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
    if (!p)
        return std::nullopt;
    const IcsTime t = IcsTime::read(p, zones);
    if (!t.valid)
        return std::nullopt;
    return keyOfTime(t, allDay);
}

// Removing only unlinks the component from the root; freeing it is left to the caller. The pointer
// is dead afterwards, also where it is still held in Parts.
void removeComponent(icalcomponent *root, icalcomponent *c)
{
    icalcomponent_remove_component(root, c);
    icalcomponent_free(c);
}

// Leaves dangling pointers throughout `parts`, so nothing may use them after this. Other events in
// the file stay.
void removeWhole(icalcomponent *root, const Parts &parts)
{
    if (parts.master)
        removeComponent(root, parts.master);
    // An older revision left behind would show the event again.
    for (icalcomponent *old : parts.superseded)
        removeComponent(root, old);
    for (icalcomponent *o : parts.overrides)
        removeComponent(root, o);
}

// The master must not be null. Excluded dates alone do not make an event repeat and are not looked
// at.
bool hasRules(icalcomponent *master)
{
    return icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY);
}

// The instant an UNTIL value stands for in a series with this start.
qint64 untilInstant(const icaltimetype &u, const TimeForm &start, const std::shared_ptr<const IcsZone> &zone)
{
    const QDate d(u.year, u.month, u.day);
    // UNTIL is inclusive, so a bare date in a timed series covers that whole day: 10 May stands
    // for 23:59:59 on 10 May in the zone of the series.
    if (u.is_date) {
        if (start.kind == TimeForm::Kind::Date)
            return localMidnight(d);
        return zone->toUtcMs(d, QTime(23, 59, 59));
    }
    // A leap second can be written as 60, which QTime does not accept.
    const QTime t(u.hour, u.minute, std::min(u.second, 59));
    if (icaltime_is_utc(u))
        return IcsZone::utcMs(d, t);
    return zone->toUtcMs(d, t);
}

// Ends the master's series before the occurrence with this key.
void endSeriesBefore(icalcomponent *root, const Parts &parts, IcsZoneTable &zones, qint64 cutKey, bool allDay)
{
    // Needs a master with a readable start. The rules are shortened first, then dates and changed
    // occurrences from the cut on are dropped, as these would otherwise still show after the rules
    // end.
    icalcomponent *master = parts.master;
    icalproperty *dtstart = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    const TimeForm form = formOf(dtstart, zones);
    const IcsTime start = IcsTime::read(dtstart, zones);
    // Keys of an all-day series are local days, so their instants are reckoned on the local clock.
    const std::shared_ptr<const IcsZone> zone = allDay ? IcsZone::local() : start.zone;
    const qint64 cutMs = instantOfKey(cutKey, allDay);

    std::vector<icalproperty *> rules;
    for (icalproperty *p = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY))
        rules.push_back(p);
    for (icalproperty *p : rules) {
        // This is a copy: a change takes effect only through icalproperty_set_rrule.
        icalrecurrencetype rule = icalproperty_get_rrule(p);
        if (rule.count > 0) {
            // A counted rule keeps its count form: as many occurrences as fall before the cut.
            icaltimetype wallStart = allDay ? dateValue(start.date) : wallValue(start.date, start.time);
            // The iterator steps through wall times without a zone. The conversion to instants
            // happens below, so an occurrence keeps its local hour across a clock change.
            icalrecur_iterator *it = icalrecur_iterator_new(rule, wallStart);
            // The start counts as the first occurrence even when the rule does not produce it.
            bool startIsRuleOccurrence = true;
            int limit = rule.count;
            int before = 0;
            for (int step = 0; it && step < maxRuleSteps && before < limit; ++step) {
                const icaltimetype t = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(t))
                    break;
                // A first result that differs from the start means the rule does not produce it,
                // yet it uses up one of the count. Take COUNT=5 from Wednesday 1 May 2024, weekly
                // on Mondays: the limit becomes 4. With a cut on 20 May, 6 and 13 May lie before
                // it, so `before` is 2 and the new count, with the start, is 3.
                if (step == 0 && icaltime_compare(t, wallStart) != 0) {
                    startIsRuleOccurrence = false;
                    limit = rule.count - 1;
                    if (before >= limit)
                        break;
                }
                const QDate d(t.year, t.month, t.day);
                const qint64 ms = allDay ? localMidnight(d) : zone->toUtcMs(d, QTime(t.hour, t.minute, std::min(t.second, 59)));
                if (ms >= cutMs)
                    break;
                ++before;
            }
            if (it)
                icalrecur_iterator_free(it);
            // The rule runs out before the cut, so it stays as it is.
            if (before >= limit)
                continue;
            const int count = startIsRuleOccurrence ? before : before + 1;
            // A count of 0 means "no count" to libical, so writing it would make the series
            // endless. The rule is taken out instead.
            if (count <= 0) {
                icalcomponent_remove_property(master, p);
                icalproperty_free(p);
                continue;
            }
            before = count;
            rule.count = before;
            icalproperty_set_rrule(p, rule);
            continue;
        }
        // UNTIL includes its own moment, so it has to lie before the cut: the day before for
        // all-day series, else one second earlier. A cut at 09:00:00 gives 08:59:59. A floating
        // start needs a floating UNTIL, while one with a zone takes UTC.
        icaltimetype until;
        if (allDay) {
            until = dateValue(QDate::fromJulianDay(cutKey).addDays(-1));
        } else if (form.kind == TimeForm::Kind::Floating) {
            QDate d;
            QTime t;
            IcsZone::local()->toWall(cutMs - 1000, &d, &t);
            until = wallValue(d, t);
        } else {
            until = utcValue(cutMs - 1000);
        }
        // A rule that already ends by then is left alone, as the new value would lengthen it.
        if (!icaltime_is_null_time(rule.until)
            && untilInstant(rule.until, form, zone) <= untilInstant(until, form, zone))
            continue;
        rule.until = until;
        icalproperty_set_rrule(p, rule);
    }

    // Extra and excluded dates from the cut on go too.
    for (icalproperty_kind kind : {ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY}) {
        std::vector<icalproperty *> gone;
        for (icalproperty *p = icalcomponent_get_first_property(master, kind); p;
             p = icalcomponent_get_next_property(master, kind)) {
            IcsTime t;
            if (kind == ICAL_RDATE_PROPERTY) {
                // An RDATE holds a date, a time or a period, which IcsTime::read is not handed
                // directly. Its value, for a period the start, is put in a temporary DTSTART with
                // the same TZID, so that it is read on the right clock.
                const icaldatetimeperiodtype rd = icalproperty_get_rdate(p);
                icalproperty *probe = icalproperty_new(ICAL_DTSTART_PROPERTY);
                const icaltimetype value = icaltime_is_null_time(rd.period.start) ? rd.time : rd.period.start;
                icalproperty_set_value(probe, value.is_date ? icalvalue_new_date(value) : icalvalue_new_datetime(value));
                if (icalparameter *tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
                    icalproperty_add_parameter(probe, icalparameter_new_tzid(icalparameter_get_tzid(tz)));
                t = IcsTime::read(probe, zones);
                // The probe never joined a component, so nothing else would free it.
                icalproperty_free(probe);
            } else {
                t = IcsTime::read(p, zones);
            }
            // Dates that cannot be read are left in place.
            if (t.valid && keyOfTime(t, allDay) >= cutKey)
                gone.push_back(p);
        }
        for (icalproperty *p : gone) {
            icalcomponent_remove_property(master, p);
            icalproperty_free(p);
        }
    }
    // The key is that of the replaced occurrence, so one that was moved to a time before the cut
    // goes as well.
    for (icalcomponent *o : parts.overrides) {
        const std::optional<qint64> key = recurrenceKey(o, zones, allDay);
        if (key && *key >= cutKey)
            removeComponent(root, o);
    }
}

// Reads the file into `doc`; its root stays null on failure.
void open(Document &doc, const QByteArray &file, QString *error)
{
    // Fills the zones of `doc` as well, so an IcsZoneTable can be built only after this call.
    QString why;
    icalcomponent *root = parseCalendarText(file, &why, &doc.zones, &doc.zoneTexts);
    if (!root) {
        *error = QStringLiteral("The event's file can no longer be read (%1).").arg(why);
        return;
    }
    // Done before the tree is compared or written. The zones are outside the tree and return as
    // their original text.
    restoreEmptyValues(root);
    doc.setRoot(root);
}

// For changes to an event that is not there; remove() takes the same case as already done.
const QString &goneText()
{
    static const QString text = QStringLiteral("The event no longer exists.");
    return text;
}

} // namespace

// Builds a calendar with this one event. Its timed values are in UTC, so no VTIMEZONE is needed
// and the root can be serialized directly.
QByteArray newFile(const CalendarEvent &event, const QString &uid, const QDateTime &now)
{
    Document doc(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent *root = doc.root();
    // iCalendar requires both VERSION and PRODID in a calendar.
    icalcomponent_add_property(root, icalproperty_new_version("2.0"));
    icalcomponent_add_property(root, icalproperty_new_prodid("-//Quorumdesk//Quorumdesk//EN"));

    icalcomponent *e = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(e, icalproperty_new_uid(uid.toUtf8().constData()));
    setStamp(e, ICAL_DTSTAMP_PROPERTY, now);
    setStamp(e, ICAL_CREATED_PROPERTY, now);
    setStamp(e, ICAL_LASTMODIFIED_PROPERTY, now);
    if (event.isAllDay()) {
        const QDate startDay = localDay(event.startDate());
        const TimeForm date{TimeForm::Kind::Date, {}, {}};
        icalcomponent_add_property(e, timeProperty(ICAL_DTSTART_PROPERTY, date, 0, startDay));
        icalcomponent_add_property(e, timeProperty(ICAL_DTEND_PROPERTY, date, 0, allDayEnd(event.endDate(), startDay)));
    } else {
        const TimeForm utc;
        const qint64 start = floorToSecond(event.startDate().toMSecsSinceEpoch());
        const qint64 end = floorToSecond(event.endDate().toMSecsSinceEpoch());
        icalcomponent_add_property(e, timeProperty(ICAL_DTSTART_PROPERTY, utc, start, {}));
        // A zero-length event is written without an end (see applyFields).
        if (end > start)
            icalcomponent_add_property(e, timeProperty(ICAL_DTEND_PROPERTY, utc, end, {}));
    }
    // With no current value, a text that is set is added and one that is not leaves no property
    // behind.
    setText(e, ICAL_SUMMARY_PROPERTY, std::nullopt, event.title());
    setText(e, ICAL_LOCATION_PROPERTY, std::nullopt, event.location());
    setText(e, ICAL_DESCRIPTION_PROPERTY, std::nullopt, event.notes());
    setUrl(e, std::nullopt, event.url());
    writeAvailability(e, event.availability(), true);
    // From here on the root owns the event, and the document frees both.
    icalcomponent_add_component(root, e);
    return serialize(root);
}

Result save(const QByteArray &file, const Target &target, const CalendarEvent &event, CalendarSpan span,
            const QDateTime &now, unsigned fields)
{
    QString error;
    Document doc;
    open(doc, file, &error);
    if (!doc.root())
        return failed(error);
    icalcomponent *root = doc.root();
    // Built from the zones that open() set apart, as the tree no longer holds them.
    IcsZoneTable zones(doc.zones);
    const Parts parts = findParts(root, target, zones);
    if (parts.empty())
        return failed(goneText());

    std::optional<unsigned> changed;
    // A single event is changed in its shown revision; older revisions stay as they are.
    if (!target.recurring) {
        if (!parts.master)
            return failed(goneText());
        changed = applyFields(parts.master, zones, event, now, fields, &error);
    } else {
        // Refused before anything is edited.
        if (span == CalendarSpan::FutureEvents)
            return failed(QStringLiteral(
                "Changing an occurrence of a repeating event together with the later ones is not supported."));
        const bool allDay = seriesAllDay(parts, zones);
        // Found by where the series puts the occurrence, not by the times it is being moved to,
        // which are in `event`.
        const qint64 key = keyOfInstant(target.occurrenceMs, allDay);
        // Of several changes of the occurrence, the one the reader shows.
        icalcomponent *existing = nullptr;
        IcsRevision shown;
        for (icalcomponent *o : parts.overrides) {
            // An occurrence without a readable key compares unequal here and is skipped.
            if (recurrenceKey(o, zones, allDay) != key)
                continue;
            const IcsRevision revision = IcsRevision::read(icalcomponent_get_first_property(o, ICAL_SEQUENCE_PROPERTY),
                                                           icalcomponent_get_first_property(o, ICAL_DTSTAMP_PROPERTY), zones);
            if (!existing || revision.supersedes(shown)) {
                existing = o;
                shown = revision;
            }
        }
        if (existing) {
            changed = applyFields(existing, zones, event, now, fields, &error);
        } else {
            if (!parts.master)
                return failed(goneText());
            // Read for the length of the master, which the new occurrence takes over below.
            const std::optional<IcsEventData> series = IcsEventData::read(parts.master, zones, &error);
            if (!series)
                return failed(error);
            // The occurrence as the series has it, then changed like any other event.
            icalcomponent *occurrence = icalcomponent_new_clone(parts.master);
            // With these the copy would be a series itself, not one occurrence of it.
            for (icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY,
                                           ICAL_EXRULE_PROPERTY, ICAL_RECURRENCEID_PROPERTY})
                removeAll(occurrence, kind);
            const TimeForm startForm = formOf(icalcomponent_get_first_property(parts.master, ICAL_DTSTART_PROPERTY), zones);
            const qint64 startMs = instantOfKey(key, allDay);
            const QDate day = allDay ? QDate::fromJulianDay(key) : QDate();
            // RECURRENCE-ID takes the form of the series' DTSTART, so that it names the occurrence
            // on the same clock.
            icalcomponent_add_property(occurrence, timeProperty(ICAL_RECURRENCEID_PROPERTY, startForm, startMs, day));
            // The copy still has the start of the whole series. It is moved to this occurrence
            // before applyFields compares, or a mere change of title would put the occurrence on
            // the first day of the series.
            replaceTime(occurrence, ICAL_DTSTART_PROPERTY, startForm, startMs, day);
            icalproperty *dtend = icalcomponent_get_first_property(parts.master, ICAL_DTEND_PROPERTY);
            if (dtend && !allDay && series->endMs <= series->startMs) {
                removeAll(occurrence, ICAL_DTEND_PROPERTY);
            } else if (dtend) {
                // Keeps the length: a series whose master runs from 1 May to 3 May has 2 days, so
                // an occurrence on 10 May ends on 12 May. A DURATION needs no such step, as it
                // does not depend on the start.
                const TimeForm endForm = formOf(dtend, zones);
                const qint64 days = series->startDate.daysTo(series->endDate);
                replaceTime(occurrence, ICAL_DTEND_PROPERTY, endForm, startMs + (series->endMs - series->startMs),
                            allDay ? day.addDays(days) : QDate());
            }
            changed = applyFields(occurrence, zones, event, now, fields, &error);
            // Joins the file only if something changed. Otherwise, and on failure, the root does
            // not own the copy and it must be freed here.
            if (changed.value_or(0) != 0)
                icalcomponent_add_component(root, occurrence);
            else
                icalcomponent_free(occurrence);
        }
    }
    if (!changed)
        return failed(error);
    // Nothing differs, so the file need not be written.
    if (*changed == 0)
        return {};
    Result r = rewrite(doc);
    r.changedFields = *changed;
    return r;
}

Result remove(const QByteArray &file, const Target &target, CalendarSpan span)
{
    QString error;
    Document doc;
    open(doc, file, &error);
    if (!doc.root())
        return failed(error);
    icalcomponent *root = doc.root();
    IcsZoneTable zones(doc.zones);
    const Parts parts = findParts(root, target, zones);
    // An event that is gone already needs no removal and is not an error.
    if (parts.empty())
        return {};

    // A single event goes with its older revisions and whatever else carries its UID.
    if (!target.recurring) {
        removeWhole(root, parts);
        return rewrite(doc);
    }

    const bool allDay = seriesAllDay(parts, zones);
    const qint64 key = keyOfInstant(target.occurrenceMs, allDay);
    if (span == CalendarSpan::ThisEvent) {
        // An occurrence that is no longer part of the series needs no exclusion.
        const std::shared_ptr<const IcsFile> parsed = IcsFile::parse(file, target.fileStem);
        // Asks the reader's own expansion of the file, under the same file stem so that events
        // without a UID get the same names.
        const IcsSeries *series = parsed->find(target.uid);
        if (series && !series->hasOccurrence(key))
            return {};
    }
    // The key of the series' own start, null if there is no master or its start cannot be read.
    std::optional<qint64> firstKey;
    if (parts.master) {
        const IcsTime start = IcsTime::read(icalcomponent_get_first_property(parts.master, ICAL_DTSTART_PROPERTY), zones);
        if (start.valid)
            firstKey = keyOfTime(start, allDay);
    }

    if (parts.master && !hasRules(parts.master)) {
        // The series was turned into a single event elsewhere: only its one occurrence can go.
        if (firstKey == key) {
            removeWhole(root, parts);
            return rewrite(doc);
        }
    }

    bool changed = false;
    // Cutting at or before the first occurrence leaves nothing of the series. This comes before
    // the shortening of rules because that step keeps the master, whose start would still show as
    // an event.
    if (span == CalendarSpan::FutureEvents && parts.master && firstKey && key <= *firstKey) {
        removeWhole(root, parts);
        return rewrite(doc);
    }
    if (span == CalendarSpan::FutureEvents && parts.master && hasRules(parts.master)) {
        // endSeriesBefore does not report whether it changed anything, so the text before and
        // after is compared.
        const QByteArray before = serialize(root);
        endSeriesBefore(root, parts, zones, key, allDay);
        changed = serialize(root) != before;
    } else {
        // Removes the component from the tree but not from the list being walked, so the loop
        // stays valid.
        for (icalcomponent *o : parts.overrides) {
            const std::optional<qint64> k = recurrenceKey(o, zones, allDay);
            if (k && (*k == key || (span == CalendarSpan::FutureEvents && *k > key))) {
                removeComponent(root, o);
                changed = true;
            }
        }
        // Dropping a changed occurrence is not enough: the rule would produce the original one
        // again in its place. An EXDATE keeps it out.
        if (parts.master && hasRules(parts.master)) {
            // Avoids a second EXDATE for the same occurrence.
            bool excluded = false;
            for (icalproperty *p = icalcomponent_get_first_property(parts.master, ICAL_EXDATE_PROPERTY); p;
                 p = icalcomponent_get_next_property(parts.master, ICAL_EXDATE_PROPERTY)) {
                const IcsTime t = IcsTime::read(p, zones);
                if (t.valid && keyOfTime(t, allDay) == key)
                    excluded = true;
            }
            if (!excluded) {
                // Written like the series' DTSTART, so that the exclusion matches the occurrence
                // on the same clock, or as a day for all-day series.
                const TimeForm form = formOf(icalcomponent_get_first_property(parts.master, ICAL_DTSTART_PROPERTY), zones);
                icalproperty *ex = timeProperty(ICAL_EXDATE_PROPERTY, form, instantOfKey(key, allDay),
                                                allDay ? QDate::fromJulianDay(key) : QDate());
                icalcomponent_add_property(parts.master, ex);
                changed = true;
            }
        }
    }
    if (!changed)
        return {};
    return rewrite(doc);
}

// Builds a calendar of its own from the event and its changed occurrences, with the fields of
// `event` applied. The source tree is only copied from, and taking the event out of the old file
// is not done here.
Result extract(const QByteArray &file, const Target &target, const CalendarEvent &event, const QDateTime &now)
{
    QString error;
    Document doc;
    open(doc, file, &error);
    if (!doc.root())
        return failed(error);
    icalcomponent *root = doc.root();
    IcsZoneTable zones(doc.zones);
    const Parts parts = findParts(root, target, zones);
    // The fields are applied to the master, so changed occurrences without one cannot be
    // extracted.
    if (!parts.master)
        return failed(goneText());

    Document moved(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    // Cloned because a property belongs to one component, and these still belong to the source.
    for (icalproperty_kind kind : {ICAL_VERSION_PROPERTY, ICAL_PRODID_PROPERTY, ICAL_CALSCALE_PROPERTY}) {
        if (icalproperty *p = icalcomponent_get_first_property(root, kind))
            icalcomponent_add_property(moved.root(), icalproperty_new_clone(p));
    }
    // Every zone of the file, before the event.
    for (const IcsZoneBlock &zone : doc.zoneTexts)
        moved.zoneTexts.push_back({zone.text, 0});
    // Only the shown revision is copied; the older ones have no effect on what is displayed.
    icalcomponent *master = icalcomponent_new_clone(parts.master);
    icalcomponent_add_component(moved.root(), master);
    for (icalcomponent *o : parts.overrides)
        icalcomponent_add_component(moved.root(), icalcomponent_new_clone(o));
    // The copied TZIDs are resolved through the source file's table. The master already belongs to
    // `moved`, so it is freed on failure too. A result of 0 is fine here, as the new file is
    // wanted even when no field differs.
    const std::optional<unsigned> changed = applyFields(master, zones, event, now, AllFields, &error);
    if (!changed)
        return failed(error);
    Result r;
    r.kind = Result::Kind::Rewrite;
    // Through text() and not serialize(), which would leave out the zones.
    r.bytes = moved.text();
    return r;
}

} // namespace IcsWriter
