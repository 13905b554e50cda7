#include "platform/calendarstore/ics_file.h"

#include <libical/ical.h>

#include <QHash>
#include <QScopeGuard>

#include <algorithm>

namespace {

constexpr qint64 msPerDay = 86'400'000;
// A rule that would need more steps than this to reach the asked span is not followed further.
constexpr int maxRuleSteps = 200'000;
// Nor are more occurrences than this kept of one rule in one expansion.
constexpr int maxRuleOccurrences = 1'000'000;
// How far beyond the asked span an expansion is kept for the next query.
constexpr qint64 cacheSlackMs = 31 * msPerDay;

struct Ical {
    static QString text(const char *value) { return value ? QString::fromUtf8(value) : QString(); }
};

qint64 localMidnight(QDate date)
{
    return IcsZone::local()->toUtcMs(date, QTime(0, 0));
}

// The longest length an event or a period may have: longer ones reach past every date.
constexpr qint64 maxDurationSeconds = 10'000LL * 366 * 86'400;

// A duration in seconds, counted without libical's int (which wraps after 68 years); nullopt
// when it is longer than any calendar's dates reach.
std::optional<qint64> durationSeconds(const icaldurationtype &d)
{
    const qint64 seconds = qint64(d.weeks) * 604'800 + qint64(d.days) * 86'400 + qint64(d.hours) * 3'600
        + qint64(d.minutes) * 60 + qint64(d.seconds);
    if (seconds > maxDurationSeconds)
        return std::nullopt;
    return d.is_neg ? -seconds : seconds;
}

IcsTime fromIcal(icaltimetype t, const char *tzid, IcsZoneTable &zones)
{
    IcsTime out;
    if (icaltime_is_null_time(t))
        return out;
    out.date = QDate(t.year, t.month, t.day);
    if (!out.date.isValid())
        return out;
    out.isDate = t.is_date != 0;
    if (out.isDate) {
        out.zone = IcsZone::local();
        out.time = QTime(0, 0);
    } else {
        // A leap second reads as the second before it.
        out.time = QTime(t.hour, t.minute, std::min(t.second, 59));
        if (!out.time.isValid())
            return out;
        if (icaltime_is_utc(t))
            out.zone = IcsZone::utc();
        else if (tzid && *tzid)
            out.zone = zones.resolve(tzid);
        else
            out.zone = IcsZone::local();
    }
    out.ms = out.zone->toUtcMs(out.date, out.time);
    out.valid = true;
    return out;
}

const char *tzidOf(icalproperty *p)
{
    icalparameter *param = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
    return param ? icalparameter_get_tzid(param) : nullptr;
}

// libical turns a property it cannot read into an X-LIC-ERROR and drops it. Losing the start, the
// end or the repeat rules would show a wrong time, so such an event makes its file unreadable;
// anything else (an empty SUMMARY, an odd parameter) is left as libical leaves it.
bool isEssentialError(const QString &message)
{
    const QString head = message.section(QStringLiteral("Removing entire property"), 0, 0);
    static const QStringList names = {QStringLiteral("DTSTART"), QStringLiteral("DTEND"),
                                      QStringLiteral("DURATION"), QStringLiteral("RRULE"),
                                      QStringLiteral("RDATE"), QStringLiteral("EXDATE"),
                                      QStringLiteral("RECURRENCE-ID"), QStringLiteral("UID")};
    for (const QString &name : names) {
        if (head.contains(QStringLiteral(" ") + name + QStringLiteral(" ")) || head.endsWith(name))
            return true;
    }
    return false;
}

// "No value for SUMMARY property": libical's reading of "SUMMARY:". Gives the property name.
QString emptyValueProperty(const QString &message)
{
    static const QString prefix = QStringLiteral("No value for ");
    if (!message.startsWith(prefix))
        return {};
    return message.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
}

// The properties of a VEVENT that are read, found in one walk over its properties: libical finds
// each kind by walking them all again.
struct EventProperties {
    icalproperty *dtstart = nullptr;
    icalproperty *dtend = nullptr;
    icalproperty *duration = nullptr;
    icalproperty *recurrenceId = nullptr;
    icalproperty *summary = nullptr;
    icalproperty *location = nullptr;
    icalproperty *description = nullptr;
    icalproperty *url = nullptr;
    icalproperty *transp = nullptr;
    icalproperty *uid = nullptr;
    icalproperty *sequence = nullptr;
    icalproperty *dtstamp = nullptr;
    bool errors = false;
    bool extensions = false;
    bool recurrence = false;

    explicit EventProperties(icalcomponent *c)
    {
        auto first = [](icalproperty *&slot, icalproperty *p) {
            if (!slot)
                slot = p;
        };
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            switch (icalproperty_isa(p)) {
            case ICAL_DTSTART_PROPERTY:
                first(dtstart, p);
                break;
            case ICAL_DTEND_PROPERTY:
                first(dtend, p);
                break;
            case ICAL_DURATION_PROPERTY:
                first(duration, p);
                break;
            case ICAL_RECURRENCEID_PROPERTY:
                first(recurrenceId, p);
                break;
            case ICAL_SUMMARY_PROPERTY:
                first(summary, p);
                break;
            case ICAL_LOCATION_PROPERTY:
                first(location, p);
                break;
            case ICAL_DESCRIPTION_PROPERTY:
                first(description, p);
                break;
            case ICAL_URL_PROPERTY:
                first(url, p);
                break;
            case ICAL_TRANSP_PROPERTY:
                first(transp, p);
                break;
            case ICAL_UID_PROPERTY:
                first(uid, p);
                break;
            case ICAL_SEQUENCE_PROPERTY:
                first(sequence, p);
                break;
            case ICAL_DTSTAMP_PROPERTY:
                first(dtstamp, p);
                break;
            case ICAL_XLICERROR_PROPERTY:
                errors = true;
                break;
            case ICAL_X_PROPERTY:
                extensions = true;
                break;
            case ICAL_RRULE_PROPERTY:
            case ICAL_RDATE_PROPERTY:
            case ICAL_EXDATE_PROPERTY:
                recurrence = true;
                break;
            default:
                break;
            }
        }
    }
};

std::optional<QString> textProperty(icalproperty *p, icalproperty_kind kind, const QSet<QString> &emptyOnes)
{
    if (p) {
        icalvalue *v = icalproperty_get_value(p);
        const char *s = v ? icalvalue_get_text(v) : nullptr;
        return Ical::text(s);
    }
    if (!emptyOnes.isEmpty() && emptyOnes.contains(QString::fromLatin1(icalproperty_kind_to_string(kind))))
        return QString();
    return std::nullopt;
}

} // namespace

IcsTime IcsTime::read(icalproperty *property, IcsZoneTable &zones)
{
    icalvalue *v = icalproperty_get_value(property);
    if (!v)
        return {};
    icaltimetype t;
    switch (icalvalue_isa(v)) {
    case ICAL_DATETIME_VALUE:
        t = icalvalue_get_datetime(v);
        break;
    case ICAL_DATE_VALUE:
        t = icalvalue_get_date(v);
        break;
    default:
        return {};
    }
    return fromIcal(t, tzidOf(property), zones);
}

IcsRevision IcsRevision::read(icalproperty *sequence, icalproperty *dtstamp, IcsZoneTable &zones)
{
    IcsRevision revision;
    if (sequence)
        revision.sequence = icalproperty_get_sequence(sequence);
    if (dtstamp) {
        if (const IcsTime stamp = IcsTime::read(dtstamp, zones); stamp.valid)
            revision.stampMs = stamp.ms;
    }
    return revision;
}

namespace {

std::optional<IcsEventData> readEvent(icalcomponent *c, const EventProperties &props, IcsZoneTable &zones,
                                      QString *error, IcsTime *startOut)
{
    QSet<QString> emptyOnes;
    for (icalproperty *p = props.errors ? icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY) : nullptr; p;
         p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
        const QString message = Ical::text(icalproperty_get_xlicerror(p));
        const QString empty = emptyValueProperty(message);
        // An empty list of extra or excluded dates adds or takes away nothing, and an empty repeat
        // rule repeats nothing.
        if (empty == QLatin1String("RDATE") || empty == QLatin1String("EXDATE") || empty == QLatin1String("RRULE"))
            continue;
        if (isEssentialError(message)) {
            *error = message.section(QStringLiteral(". Removing entire property"), 0, 0).trimmed();
            return std::nullopt;
        }
        if (!empty.isEmpty())
            emptyOnes.insert(empty);
    }

    IcsEventData e;
    icalproperty *dtstart = props.dtstart;
    if (!dtstart) {
        *error = QStringLiteral("an event has no start (DTSTART)");
        return std::nullopt;
    }
    const IcsTime start = IcsTime::read(dtstart, zones);
    if (!start.valid) {
        *error = QStringLiteral("an event's start (DTSTART) cannot be read");
        return std::nullopt;
    }
    IcsTime end;
    if (icalproperty *dtend = props.dtend) {
        end = IcsTime::read(dtend, zones);
        if (!end.valid) {
            *error = QStringLiteral("an event's end (DTEND) cannot be read");
            return std::nullopt;
        }
    }
    // The length in seconds, from DURATION when there is no end.
    std::optional<qint64> duration;
    if (!end.valid) {
        if (icalproperty *d = props.duration) {
            duration = durationSeconds(icalproperty_get_duration(d));
            if (!duration) {
                *error = QStringLiteral("an event's length (DURATION) is longer than any calendar reaches");
                return std::nullopt;
            }
        }
    }

    e.allDay = start.isDate;
    if (e.allDay) {
        e.startDate = start.date;
        if (end.valid) {
            e.endDate = end.isDate ? end.date : end.date.addDays(end.time == QTime(0, 0) ? 0 : 1);
        } else if (duration) {
            // Whole days count; hours and less are no day of their own.
            e.endDate = start.date.addDays(*duration / 86'400);
        }
        // An all-day event lasts at least its first day.
        if (!e.endDate.isValid() || e.endDate <= e.startDate)
            e.endDate = e.startDate.addDays(1);
        e.startMs = localMidnight(e.startDate);
        e.endMs = localMidnight(e.endDate);
    } else {
        e.startMs = start.ms;
        if (end.valid)
            e.endMs = end.ms;
        else if (duration)
            e.endMs = start.ms + *duration * 1000;
        else
            e.endMs = start.ms;
        // An end before the start is read as a zero-length event at the start.
        e.endMs = std::max(e.endMs, e.startMs);
    }

    if (icalproperty *rid = props.recurrenceId) {
        const IcsTime r = IcsTime::read(rid, zones);
        if (!r.valid) {
            *error = QStringLiteral("a changed occurrence's RECURRENCE-ID cannot be read");
            return std::nullopt;
        }
        e.isOverride = true;
        if (icalparameter *range = icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER))
            e.thisAndFuture = icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
        e.recurrenceMs = r.ms;
        e.recurrenceDate = r.date;
    }

    e.title = textProperty(props.summary, ICAL_SUMMARY_PROPERTY, emptyOnes);
    e.location = textProperty(props.location, ICAL_LOCATION_PROPERTY, emptyOnes);
    e.notes = textProperty(props.description, ICAL_DESCRIPTION_PROPERTY, emptyOnes);
    if (icalproperty *u = props.url) {
        const QString text = Ical::text(icalproperty_get_url(u)).trimmed();
        if (!text.isEmpty())
            e.url = QUrl(text, QUrl::TolerantMode);
    }

    const icalproperty_transp tr = props.transp ? icalproperty_get_transp(props.transp) : ICAL_TRANSP_NONE;
    if (tr == ICAL_TRANSP_TRANSPARENT || tr == ICAL_TRANSP_TRANSPARENTNOCONFLICT) {
        e.availability = CalendarEvent::Availability::Free;
    } else if (props.extensions) {
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
            if (qstricmp(icalproperty_get_x_name(p), "X-MICROSOFT-CDO-BUSYSTATUS") != 0)
                continue;
            const QByteArray value = QByteArray(icalproperty_get_x(p)).trimmed().toUpper();
            if (value == "TENTATIVE")
                e.availability = CalendarEvent::Availability::Tentative;
            else if (value == "OOF")
                e.availability = CalendarEvent::Availability::Unavailable;
            break;
        }
    }
    *startOut = start;
    return e;
}

} // namespace

std::optional<IcsEventData> IcsEventData::read(icalcomponent *c, IcsZoneTable &zones, QString *error)
{
    IcsTime start;
    return readEvent(c, EventProperties(c), zones, error, &start);
}

// libical's copy of a rule points into the property it came from (RSCALE); the copy here owns
// that text, so the rule outlives the parsed file.
//
// A rule by the hour, minute or second that is limited to some days (BYMONTH, BYMONTHDAY,
// BYYEARDAY, BYDAY, BYWEEKNO) keeps those days here instead: libical steps through every period
// of the days left out before it hands out the next occurrence, which for a limit no day meets
// (the 30th of February) runs to the last year it knows, and for one met once in years takes
// minutes. The expansion steps only through the days the limit keeps.
struct IcsSeries::Rule {
    icalrecurrencetype rule;
    QByteArray rscale;

    // The days of a rule by the hour, minute or second, compared as libical compares them: the
    // values as written with the month, the day of the month and of the year, and the weekday
    // (so a weekday with a position, or a day counted from the end, matches no day). Weeks of the
    // year, which such a rule may not name, are read as ISO weeks.
    struct Days {
        std::vector<int> months, monthDays, yearDays, weekdays, weeks;

        bool matches(QDate d) const
        {
            auto in = [](const std::vector<int> &values, int v) {
                return values.empty() || std::find(values.cbegin(), values.cend(), v) != values.cend();
            };
            // libical numbers the weekdays from Sunday (1) to Saturday (7).
            return in(months, d.month()) && in(monthDays, d.day()) && in(yearDays, d.dayOfYear())
                && in(weekdays, d.dayOfWeek() % 7 + 1) && (weeks.empty() || in(weeks, d.weekNumber()));
        }
        bool empty() const
        {
            return months.empty() && monthDays.empty() && yearDays.empty() && weekdays.empty() && weeks.empty();
        }
    };
    std::optional<Days> days;
    // A rule by the second limited to seconds no minute has (a leap second's 60), which libical
    // would look for to its last year: it adds no occurrence.
    bool never = false;

    explicit Rule(const icalrecurrencetype &from) : rule(from)
    {
        rule.rscale = nullptr;
        if (from.rscale && *from.rscale) {
            rscale = QByteArray(from.rscale);
            // The calendar everyone's dates are in: the same as no RSCALE at all.
            if (rscale.compare("GREGORIAN", Qt::CaseInsensitive) == 0)
                rscale.clear();
            else
                rule.rscale = rscale.data();
        }
        const bool subDaily = rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE
            || rule.freq == ICAL_HOURLY_RECURRENCE;
        if (!subDaily || rule.rscale)
            return;
        if (rule.freq == ICAL_SECONDLY_RECURRENCE && rule.by_second[0] != ICAL_RECURRENCE_ARRAY_MAX) {
            never = true;
            for (int i = 0; i < ICAL_BY_SECOND_SIZE && rule.by_second[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
                never = never && rule.by_second[i] >= 60;
        }
        Days limit;
        auto take = []<size_t size>(short (&part)[size], std::vector<int> &into) {
            for (size_t i = 0; i < size && part[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
                into.push_back(part[i]);
            part[0] = ICAL_RECURRENCE_ARRAY_MAX;
        };
        take(rule.by_month, limit.months);
        take(rule.by_month_day, limit.monthDays);
        take(rule.by_year_day, limit.yearDays);
        take(rule.by_day, limit.weekdays);
        take(rule.by_week_no, limit.weeks);
        if (!limit.empty())
            days = std::move(limit);
    }
    Rule(const Rule &) = delete;
    Rule &operator=(const Rule &) = delete;
};

IcsSeries::IcsSeries() = default;
IcsSeries::~IcsSeries() = default;
IcsSeries::IcsSeries(IcsSeries &&) noexcept = default;
IcsSeries &IcsSeries::operator=(IcsSeries &&) noexcept = default;

bool IcsSeries::isAllDay() const
{
    if (master)
        return master->allDay;
    return !overrides.isEmpty() && overrides.first().allDay;
}

qint64 IcsSeries::instantOfKey(qint64 key) const
{
    return isAllDay() ? localMidnight(QDate::fromJulianDay(key)) : key;
}

bool IcsSeries::readRecurrence(icalcomponent *c, const IcsTime &start, IcsZoneTable &zones, QString *error)
{
    m_wallDate = start.date;
    m_wallTime = start.time;
    m_zone = start.zone;
    m_durationMs = master->endMs - master->startMs;
    m_durationDays = master->startDate.daysTo(master->endDate);
    const bool allDay = master->allDay;

    for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
        auto owned = std::make_unique<Rule>(icalproperty_get_rrule(p));
        icalrecurrencetype *rule = &owned->rule;
        if (rule->freq == ICAL_NO_RECURRENCE) {
            *error = QStringLiteral("a repeat rule (RRULE) cannot be read");
            return false;
        }
        // The iterator compares UNTIL with wall-clock times of the series: give it one.
        if (!icaltime_is_null_time(rule->until)) {
            icaltimetype &u = rule->until;
            if (allDay && !u.is_date) {
                // An all-day series lists the same days wherever the user is: a UTC limit keeps the
                // day it names even where that instant is still the day before.
                QDate d(u.year, u.month, u.day);
                if (icaltime_is_utc(u)) {
                    QDate local;
                    QTime t;
                    IcsZone::local()->toWall(IcsZone::utcMs(d, QTime(u.hour, u.minute, std::min(u.second, 59))), &local, &t);
                    d = std::max(d, local);
                }
                u = icaltime_null_time();
                u.year = d.year();
                u.month = d.month();
                u.day = d.day();
                u.is_date = 1;
            } else if (!allDay && icaltime_is_utc(u) && m_zone->kind() != IcsZone::Kind::Utc) {
                const qint64 ms =
                    IcsZone::utcMs(QDate(u.year, u.month, u.day), QTime(u.hour, u.minute, std::min(u.second, 59)));
                QDate d;
                QTime t;
                m_zone->toWall(ms, &d, &t);
                u = icaltime_null_time();
                u.year = d.year();
                u.month = d.month();
                u.day = d.day();
                u.hour = t.hour();
                u.minute = t.minute();
                u.second = t.second();
            } else if (!allDay && u.is_date) {
                // A DATE limit on a timed series: up to the end of that day.
                u.is_date = 0;
                u.hour = 23;
                u.minute = 59;
                u.second = 59;
                u.zone = nullptr;
            } else {
                u.zone = nullptr;
            }
        }
        m_rules.push_back(std::move(owned));
    }

    for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype rd = icalproperty_get_rdate(p);
        const char *tzid = tzidOf(p);
        IcsTime t;
        qint64 endMs = -1;
        if (!icaltime_is_null_time(rd.period.start)) {
            t = fromIcal(rd.period.start, tzid, zones);
            if (!icaltime_is_null_time(rd.period.end)) {
                const IcsTime e = fromIcal(rd.period.end, tzid, zones);
                if (e.valid)
                    endMs = std::max(e.ms, t.ms);
            } else if (t.valid) {
                const std::optional<qint64> length = durationSeconds(rd.period.duration);
                if (!length) {
                    *error = QStringLiteral("an extra date's length (RDATE) is longer than any calendar reaches");
                    return false;
                }
                endMs = t.ms + std::max<qint64>(0, *length) * 1000;
            }
        } else {
            t = fromIcal(rd.time, tzid, zones);
        }
        if (!t.valid) {
            *error = QStringLiteral("an extra date (RDATE) cannot be read");
            return false;
        }
        if (allDay)
            m_rdates.emplace_back(t.date.toJulianDay(), -1);
        else
            m_rdates.emplace_back(t.isDate ? localMidnight(t.date) : t.ms, t.isDate ? -1 : endMs);
    }

    for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
        const IcsTime t = fromIcal(icalproperty_get_exdate(p), tzidOf(p), zones);
        if (!t.valid) {
            *error = QStringLiteral("an excluded date (EXDATE) cannot be read");
            return false;
        }
        if (allDay)
            m_exdateKeys.insert(t.date.toJulianDay());
        else if (t.isDate)
            m_exdateDays.insert(t.date.toJulianDay());
        else
            m_exdateKeys.insert(t.ms);
    }

    m_recurring = !m_rules.empty() || !m_rdates.empty();
    auto subDaily = [](const std::unique_ptr<Rule> &r) {
        return r->rule.freq == ICAL_SECONDLY_RECURRENCE || r->rule.freq == ICAL_MINUTELY_RECURRENCE
            || r->rule.freq == ICAL_HOURLY_RECURRENCE;
    };
    m_frequent = std::any_of(m_rules.cbegin(), m_rules.cend(), [](const std::unique_ptr<Rule> &r) {
        return r->rule.freq == ICAL_SECONDLY_RECURRENCE || r->rule.freq == ICAL_MINUTELY_RECURRENCE;
    });
    m_subDailyOnly = !m_rules.empty() && !allDay && std::all_of(m_rules.cbegin(), m_rules.cend(), subDaily);
    return true;
}

namespace {

bool overlaps(qint64 start, qint64 end, qint64 from, qint64 to)
{
    if (start >= to)
        return false;
    return end > from || (start == end && start >= from);
}

bool hasByParts(const icalrecurrencetype &rule)
{
    for (const short *part : {rule.by_second, rule.by_minute, rule.by_hour, rule.by_day, rule.by_month_day,
                              rule.by_year_day, rule.by_week_no, rule.by_month, rule.by_set_pos}) {
        if (part[0] != ICAL_RECURRENCE_ARRAY_MAX)
            return true;
    }
    return false;
}

// libical's iterator ends its rules after this year.
constexpr int lastRuleYear = 2582;

// Days between occurrences of a rule that is a plain step of whole days (daily or weekly, no BY
// parts, no other calendar), else 0. Its occurrences are the start's wall-clock time on every
// step's day, as libical gives them, at a fraction of the cost of its iterator. Series that start
// before 1701 are left to libical, whose own arithmetic differs from the Gregorian calendar's
// across 1700.
qint64 dayStep(const icalrecurrencetype &rule, QDate start)
{
    if (rule.freq != ICAL_DAILY_RECURRENCE && rule.freq != ICAL_WEEKLY_RECURRENCE)
        return 0;
    if (rule.rscale || hasByParts(rule) || start.year() < 1701 || (rule.count > 0 && !icaltime_is_null_time(rule.until)))
        return 0;
    return std::max<qint64>(1, rule.interval) * (rule.freq == ICAL_WEEKLY_RECURRENCE ? 7 : 1);
}

// Whether a wall-clock time lies after a rule's UNTIL, compared as libical compares them.
bool afterUntil(QDate date, QTime time, bool isDate, const icaltimetype &until)
{
    const QDate untilDate(until.year, until.month, until.day);
    if (date != untilDate)
        return date > untilDate;
    if (isDate && until.is_date)
        return false;
    if (until.is_date)
        return true;
    if (isDate)
        return false;
    return time > QTime(until.hour, until.minute, std::min(until.second, 59));
}

// The length of a rule's period when it is fixed (rules by seconds up to weeks), else 0.
qint64 fixedPeriodSeconds(const icalrecurrencetype &rule)
{
    qint64 unit = 0;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        unit = 1;
        break;
    case ICAL_MINUTELY_RECURRENCE:
        unit = 60;
        break;
    case ICAL_HOURLY_RECURRENCE:
        unit = 3600;
        break;
    case ICAL_DAILY_RECURRENCE:
        unit = 86'400;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        unit = 604'800;
        break;
    default:
        return 0;
    }
    return unit * std::max<qint64>(1, rule.interval);
}

icaltimetype wallTime(QDate d, QTime t, bool isDate)
{
    icaltimetype w = isDate ? icaltime_null_time() : icaltime_null_time();
    w.year = d.year();
    w.month = d.month();
    w.day = d.day();
    if (!isDate) {
        w.hour = t.hour();
        w.minute = t.minute();
        w.second = t.second();
    }
    w.is_date = isDate ? 1 : 0;
    return w;
}

// Where a rule may be followed from instead of its start: the start of one of its periods
// (interval × its unit) at or before `before`, with the day and time of the start, and how many
// periods lie between. Only for rules whose periods can be counted so: fixed lengths, or months
// and years of the Gregorian calendar, whose days the start's day is in.
struct RuleRestart {
    icaltimetype start;
    qint64 skipped;
};

std::optional<RuleRestart> restartBefore(const icalrecurrencetype &rule, const icaltimetype &dtstart,
                                         const icaltimetype &before)
{
    const bool counted = rule.count > 0;
    const bool isDate = dtstart.is_date != 0;
    const QDate startDate(dtstart.year, dtstart.month, dtstart.day);
    const QTime startTime = isDate ? QTime(0, 0) : QTime(dtstart.hour, dtstart.minute, std::min(dtstart.second, 59));
    const QDate beforeDate(before.year, before.month, before.day);
    const QTime beforeTime = isDate ? QTime(0, 0) : QTime(before.hour, before.minute, std::min(before.second, 59));
    const qint64 interval = std::max<qint64>(1, rule.interval);
    if (const qint64 period = fixedPeriodSeconds(rule)) {
        if (counted && hasByParts(rule))
            return std::nullopt;
        // Wall-clock seconds, as the iterator steps them.
        const qint64 startSec = IcsZone::utcMs(startDate, startTime) / 1000;
        const qint64 skipped = (IcsZone::utcMs(beforeDate, beforeTime) / 1000 - startSec) / period;
        if (skipped <= 0)
            return std::nullopt;
        QDate d;
        QTime t;
        IcsZone::utc()->toWall((startSec + skipped * period) * 1000, &d, &t);
        return RuleRestart{wallTime(d, t, isDate), skipped};
    }
    if ((rule.freq != ICAL_MONTHLY_RECURRENCE && rule.freq != ICAL_YEARLY_RECURRENCE) || rule.rscale)
        return std::nullopt;
    const bool monthly = rule.freq == ICAL_MONTHLY_RECURRENCE;
    // A counted rule without BY parts has one occurrence in each period only where the start's day
    // is in every period's month.
    if (counted && (hasByParts(rule) || (monthly ? startDate.day() > 28 : startDate.month() == 2 && startDate.day() == 29)))
        return std::nullopt;
    const qint64 unitsApart = monthly
        ? (qint64(beforeDate.year()) * 12 + beforeDate.month()) - (qint64(startDate.year()) * 12 + startDate.month())
        : qint64(beforeDate.year()) - startDate.year();
    // A whole unit before the one `before` is in, so that the day and time cannot pass it; back
    // further while the start's day is not in the period's month (the 31st, the 29th of February).
    for (qint64 skipped = (unitsApart - 1) / interval; skipped > 0 && unitsApart - skipped * interval < 4 * 12 + 1;
         --skipped) {
        const qint64 units = skipped * interval;
        const QDate month = monthly ? QDate(startDate.year(), startDate.month(), 1).addMonths(int(units))
                                    : QDate(startDate.year() + int(units), startDate.month(), 1);
        const QDate d(month.year(), month.month(), startDate.day());
        if (d.isValid())
            return RuleRestart{wallTime(d, startTime, isDate), skipped};
    }
    return std::nullopt;
}

} // namespace

qint64 IcsSeries::expand(qint64 from, qint64 to, std::vector<Cached> &out, IcsBudget *budget) const
{
    out.clear();
    // Where a rule was left for the caps: the occurrences are complete up to there.
    qint64 reached = to;
    qint64 steps = 0;
    // Whether the query lets the rules take one more step.
    auto takeStep = [&] {
        ++steps;
        if (!budget || (!m_frequent && steps <= IcsBudget::freeSteps))
            return true;
        if (budget->left <= 0 || (m_frequent && steps > budget->perFrequentSeries))
            return false;
        --budget->left;
        return true;
    };
    const bool allDay = master->allDay;
    QSet<qint64> seen;

    auto add = [&](qint64 key, qint64 startMs, qint64 endMs) {
        if (seen.contains(key))
            return;
        seen.insert(key);
        if (m_exdateKeys.contains(key))
            return;
        if (!allDay && !m_exdateDays.isEmpty()) {
            QDate d;
            QTime t;
            m_zone->toWall(startMs, &d, &t);
            if (m_exdateDays.contains(d.toJulianDay()))
                return;
        }
        if (overlaps(startMs, endMs, from, to))
            out.push_back({startMs, endMs, key});
    };
    auto occurrenceAt = [&](const icaltimetype &t, qint64 *startMs, qint64 *endMs, qint64 *key) {
        const QDate d(t.year, t.month, t.day);
        if (allDay) {
            *key = d.toJulianDay();
            *startMs = localMidnight(d);
            *endMs = localMidnight(d.addDays(m_durationDays));
        } else {
            *startMs = m_zone->toUtcMs(d, QTime(t.hour, t.minute, std::min(t.second, 59)));
            *key = *startMs;
            *endMs = *startMs + m_durationMs;
        }
    };
    // Takes the rule's occurrence at `t`, one step before the span or within it, and says whether
    // the rule may go on: not past the span, nor past its caps, where its occurrences are complete
    // only up to this one.
    auto takeOccurrence = [&](const icaltimetype &t, int &stepsBefore, int &stepsWithin) {
        qint64 startMs, endMs, key;
        occurrenceAt(t, &startMs, &endMs, &key);
        if (startMs >= to)
            return false;
        const bool before = endMs <= from;
        if (++(before ? stepsBefore : stepsWithin) > (before ? maxRuleSteps : maxRuleOccurrences) || !takeStep()) {
            reached = std::min(reached, startMs);
            return false;
        }
        add(key, startMs, endMs);
        return true;
    };

    // The start of the series is always its first occurrence, whether or not the rule matches it.
    add(allDay ? master->startDate.toJulianDay() : master->startMs, master->startMs, master->endMs);

    const icaltimetype dtstart = wallTime(m_wallDate, m_wallTime, allDay);
    // Occurrences that start this early end before the span (a day's slack covers every offset).
    // Rules that step by the wall clock need none where the clock did not change shortly before:
    // their wall-clock times before the span's are then instants before it.
    qint64 earliest = from - (allDay ? m_durationDays * msPerDay : m_durationMs);
    if (m_subDailyOnly) {
        auto offsetAt = [this](qint64 ms) {
            QDate d;
            QTime t;
            m_zone->toWall(ms, &d, &t);
            return IcsZone::utcMs(d, t) - ms;
        };
        constexpr qint64 clockChange = 3 * 3600 * 1000;
        if (offsetAt(earliest) != offsetAt(earliest - clockChange))
            earliest -= clockChange;
    } else {
        earliest -= 2 * msPerDay;
    }
    QDate earliestDate;
    QTime earliestTime;
    (allDay ? IcsZone::local() : m_zone)->toWall(earliest, &earliestDate, &earliestTime);
    const icaltimetype skipTo = wallTime(earliestDate, earliestTime, allDay);

    // A rule of whole-day steps, occurrence by occurrence as libical's iterator would give them
    // below (from the start, or from near the span for an endless rule, for as many steps), but
    // without stepping through the occurrences that end before the span.
    auto expandDays = [&](const icalrecurrencetype &rule, qint64 step) {
        const QTime midnight(0, 0);
        const qint64 startSec = IcsZone::utcMs(m_wallDate, allDay ? midnight : m_wallTime) / 1000;
        const qint64 skipSec = IcsZone::utcMs(earliestDate, allDay ? midnight : earliestTime) / 1000;
        const qint64 period = step * 86'400;
        const qint64 firstStep = rule.count == 0 && skipSec > startSec ? (skipSec - startSec) / period : 0;
        qint64 k = firstStep;
        // Extra dates compete with the rule's occurrences for their keys, even outside the span.
        if (m_rdates.empty()) {
            const qint64 daysBefore = earliestDate.toJulianDay() - m_wallDate.toJulianDay();
            k = std::max(k, (daysBefore >= 0 ? daysBefore : daysBefore - step + 1) / step);
        }
        const bool hasUntil = !icaltime_is_null_time(rule.until);
        for (;; ++k) {
            if (rule.count > 0 && k >= rule.count)
                break;
            const QDate d = m_wallDate.addDays(k * step);
            if (d.year() > lastRuleYear || (hasUntil && afterUntil(d, m_wallTime, allDay, rule.until)))
                break;
            qint64 startMs, endMs, key;
            if (allDay) {
                key = d.toJulianDay();
                startMs = localMidnight(d);
                endMs = localMidnight(d.addDays(m_durationDays));
            } else {
                startMs = m_zone->toUtcMs(d, m_wallTime);
                key = startMs;
                endMs = startMs + m_durationMs;
            }
            if (startMs >= to)
                break;
            if (k - firstStep >= (endMs <= from ? maxRuleSteps : maxRuleOccurrences) || !takeStep()) {
                reached = std::min(reached, startMs);
                break;
            }
            add(key, startMs, endMs);
        }
    };

    // A rule limited to some days (see Rule), one run of its days at a time: the iterator, free of
    // the limit, hands out every period, and each one on a day left out ends the run.
    auto expandDayLimited = [&](const Rule &owned) {
        const Rule::Days &days = *owned.days;
        const bool counted = owned.rule.count > 0;
        icalrecurrencetype unlimited = owned.rule;
        unlimited.count = 0;
        QDate lastDay;
        QTime unused;
        m_zone->toWall(to, &lastDay, &unused);
        lastDay = std::min(lastDay.addDays(1), QDate(lastRuleYear, 12, 31));
        if (const icaltimetype &u = owned.rule.until; !icaltime_is_null_time(u))
            lastDay = std::min(lastDay, QDate(u.year, u.month, u.day));
        // A counted rule counts its occurrences from its start.
        QDate day = counted ? m_wallDate : std::max(m_wallDate, earliestDate);
        qint64 accepted = 0;
        qint64 limit = owned.rule.count;
        int stepsBefore = 0;
        int stepsWithin = 0;
        for (;;) {
            while (day <= lastDay && !days.matches(day))
                day = day.addDays(1);
            if (day > lastDay)
                return;
            icaltimetype iterStart = dtstart;
            if (day > m_wallDate) {
                if (const std::optional<RuleRestart> restart = restartBefore(unlimited, dtstart, wallTime(day, QTime(0, 0), allDay)))
                    iterStart = restart->start;
            }
            icalrecur_iterator *it = icalrecur_iterator_new(unlimited, iterStart);
            if (!it)
                return;
            const auto freeIterator = qScopeGuard([it] { icalrecur_iterator_free(it); });
            QDate leftOn;
            for (;;) {
                const icaltimetype t = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(t))
                    return;
                const QDate d(t.year, t.month, t.day);
                if (d < day || !days.matches(d)) {
                    if (++stepsBefore > maxRuleSteps || !takeStep()) {
                        reached = std::min(reached, from);
                        return;
                    }
                    if (d < day)
                        continue;
                    leftOn = d;
                    break;
                }
                // The start always counts as the first occurrence (see below).
                if (counted && accepted == 0 && icaltime_compare(t, dtstart) != 0)
                    limit = owned.rule.count - 1;
                if (counted && accepted >= limit)
                    return;
                ++accepted;
                if (!takeOccurrence(t, stepsBefore, stepsWithin))
                    return;
            }
            day = leftOn;
        }
    };

    for (const auto &owned : m_rules) {
        const icalrecurrencetype *rule = &owned->rule;
        if (owned->never)
            continue;
        if (owned->days) {
            expandDayLimited(*owned);
            continue;
        }
        if (const qint64 step = dayStep(*rule, m_wallDate)) {
            expandDays(*rule, step);
            continue;
        }
        // The rule is followed from a start of one of its periods shortly before the span, which
        // gives the same occurrences from there on. A counted rule must count the ones skipped:
        // it starts there only when each period holds exactly one (no BY parts), else from its
        // own start.
        icaltimetype iterStart = dtstart;
        icalrecurrencetype shiftedRule = *rule;
        if (icaltime_compare(skipTo, dtstart) > 0) {
            if (const std::optional<RuleRestart> restart = restartBefore(*rule, dtstart, skipTo)) {
                if (rule->count > 0 && restart->skipped >= rule->count)
                    continue;
                iterStart = restart->start;
                if (rule->count > 0)
                    shiftedRule.count = int(rule->count - restart->skipped);
            }
        }
        icalrecur_iterator *it = icalrecur_iterator_new(shiftedRule, iterStart);
        if (!it)
            continue;
        // The start always counts as the first occurrence: when the rule does not produce it
        // itself, a counted rule has one occurrence fewer of its own.
        int limit = -1;
        int produced = 0;
        int stepsBefore = 0;
        int stepsWithin = 0;
        for (;;) {
            const icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t))
                break;
            if (produced == 0 && shiftedRule.count > 0 && icaltime_compare(t, iterStart) != 0)
                limit = shiftedRule.count - 1;
            if (limit >= 0 && produced >= limit)
                break;
            ++produced;
            if (!takeOccurrence(t, stepsBefore, stepsWithin))
                break;
        }
        icalrecur_iterator_free(it);
    }

    for (const auto &[first, periodEnd] : m_rdates) {
        if (allDay) {
            const QDate d = QDate::fromJulianDay(first);
            add(first, localMidnight(d), localMidnight(d.addDays(m_durationDays)));
        } else {
            add(first, first, periodEnd >= 0 ? periodEnd : first + m_durationMs);
        }
    }
    return reached;
}

bool IcsSeries::occurrences(qint64 from, qint64 to, QList<Occurrence> &out, IcsBudget *budget) const
{
    bool complete = true;
    auto overridden = [this](qint64 key) {
        return !m_overrideKeys.empty() && std::binary_search(m_overrideKeys.cbegin(), m_overrideKeys.cend(), key);
    };

    if (master) {
        if (!m_recurring) {
            const qint64 key = keyOf(master->startMs, master->startDate);
            if (!overridden(key) && overlaps(master->startMs, master->endMs, from, to))
                out.append({master->startMs, master->endMs, &*master, key, !overrides.isEmpty(), false});
        } else {
            // Changes that hold for this and every later occurrence, by the occurrence they
            // start from; an occurrence they move may come from outside the span.
            std::vector<const IcsEventData *> ranges;
            qint64 reach = 0;
            for (const IcsEventData &o : overrides) {
                if (!m_hasRangeOverrides)
                    break;
                if (!o.thisAndFuture)
                    continue;
                ranges.push_back(&o);
                reach = std::max(reach, std::abs(o.startMs - instantOfKey(o.recurrenceKey)) + (o.endMs - o.startMs));
            }
            std::sort(ranges.begin(), ranges.end(),
                      [](const IcsEventData *a, const IcsEventData *b) { return a->recurrenceKey < b->recurrenceKey; });
            const qint64 expandFrom = from - reach;
            const qint64 expandTo = to + reach;
            if (expandFrom < m_cacheFrom || expandTo > m_cacheTo) {
                m_cacheFrom = expandFrom;
                // The next span of a frequent series is asked for anew: a month beyond this one
                // would cost more than it saves.
                m_cacheTo = expand(expandFrom, expandTo + (m_frequent ? 0 : cacheSlackMs), m_cache, budget);
                complete = m_cacheTo >= expandTo;
                std::sort(m_cache.begin(), m_cache.end(), [](const Cached &a, const Cached &b) {
                    return a.startMs < b.startMs || (a.startMs == b.startMs && a.key < b.key);
                });
                m_cacheLongestMs = 0;
                for (const Cached &c : m_cache)
                    m_cacheLongestMs = std::max(m_cacheLongestMs, c.endMs - c.startMs);
            }
            // Only occurrences starting this near the span can reach into it, moved or not.
            const qint64 firstStart = expandFrom - m_cacheLongestMs;
            auto c = std::lower_bound(m_cache.cbegin(), m_cache.cend(), firstStart,
                                      [](const Cached &cached, qint64 ms) { return cached.startMs < ms; });
            for (; c != m_cache.cend() && c->startMs < expandTo; ++c) {
                if (overridden(c->key))
                    continue;
                const auto after = std::upper_bound(ranges.cbegin(), ranges.cend(), c->key,
                                                    [](qint64 key, const IcsEventData *o) { return key < o->recurrenceKey; });
                if (after == ranges.cbegin()) {
                    if (overlaps(c->startMs, c->endMs, from, to))
                        out.append({c->startMs, c->endMs, &*master, c->key, true, false});
                    continue;
                }
                // Moved as the change moved its own occurrence, and as long as it is.
                const IcsEventData &o = **(after - 1);
                qint64 startMs, endMs;
                if (o.allDay) {
                    QDate day = QDate::fromJulianDay(c->key);
                    if (!isAllDay()) {
                        QTime unused;
                        IcsZone::local()->toWall(c->startMs, &day, &unused);
                    }
                    const QDate moved = day.addDays(o.recurrenceDate.daysTo(o.startDate));
                    startMs = localMidnight(moved);
                    endMs = localMidnight(moved.addDays(o.startDate.daysTo(o.endDate)));
                } else {
                    startMs = c->startMs + (o.startMs - instantOfKey(o.recurrenceKey));
                    endMs = startMs + (o.endMs - o.startMs);
                }
                if (overlaps(startMs, endMs, from, to))
                    out.append({startMs, endMs, &o, c->key, true, false});
            }
        }
    }
    for (const IcsEventData &o : overrides) {
        if (overlaps(o.startMs, o.endMs, from, to))
            out.append({o.startMs, o.endMs, &o, o.recurrenceKey, true, true});
    }
    return complete;
}

void IcsSeries::computeBounds()
{
    constexpr qint64 unbounded = std::numeric_limits<qint64>::max();
    qint64 earliest = unbounded;
    qint64 latest = std::numeric_limits<qint64>::min();
    qint64 reach = 0;
    for (const IcsEventData &o : overrides) {
        earliest = std::min(earliest, o.startMs);
        latest = std::max(latest, o.endMs);
        if (o.thisAndFuture)
            reach = std::max(reach, std::abs(o.startMs - instantOfKey(o.recurrenceKey)) + (o.endMs - o.startMs));
    }
    if (master) {
        const qint64 length = master->allDay ? (m_durationDays + 1) * msPerDay : m_durationMs;
        earliest = std::min(earliest, master->startMs - reach);
        latest = std::max(latest, master->endMs + reach);
        if (m_recurring) {
            // A day's slack on either side covers every zone offset and daylight-saving shift of
            // the wall-clock arithmetic of the rules.
            const qint64 slack = 2 * msPerDay + length + reach;
            for (const auto &[first, periodEnd] : m_rdates) {
                const qint64 at = master->allDay ? localMidnight(QDate::fromJulianDay(first)) : first;
                earliest = std::min(earliest, at - slack);
                latest = std::max(latest, std::max(periodEnd, at) + slack);
            }
            for (const auto &owned : m_rules) {
                const icalrecurrencetype &rule = owned->rule;
                const QTime midnight(0, 0);
                const qint64 startMs = IcsZone::utcMs(m_wallDate, master->allDay ? midnight : m_wallTime);
                if (!icaltime_is_null_time(rule.until)) {
                    const icaltimetype &u = rule.until;
                    const QDate day(u.year, u.month, u.day);
                    const qint64 untilMs = IcsZone::utcMs(day, u.is_date ? QTime(23, 59, 59) : QTime(u.hour, u.minute, std::min(u.second, 59)));
                    latest = std::max(latest, untilMs + slack);
                    continue;
                }
                if (rule.count <= 0 || hasByParts(rule) || owned->days) {
                    latest = unbounded;
                    break;
                }
                qint64 period = fixedPeriodSeconds(rule) * 1000;
                if (period == 0)
                    period = std::max<qint64>(1, rule.interval) * (rule.freq == ICAL_MONTHLY_RECURRENCE ? 31 : 366) * msPerDay;
                latest = std::max(latest, startMs + qint64(rule.count) * period + slack);
            }
        }
    }
    m_earliestStartMs = earliest;
    m_latestEndMs = latest;
    m_overrideKeys.clear();
    for (const IcsEventData &o : overrides)
        m_overrideKeys.push_back(o.recurrenceKey);
    std::sort(m_overrideKeys.begin(), m_overrideKeys.end());
    m_hasRangeOverrides = reach > 0 || std::any_of(overrides.cbegin(), overrides.cend(),
                                                   [](const IcsEventData &o) { return o.thisAndFuture; });
}

bool IcsSeries::hasOccurrence(qint64 key) const
{
    for (const IcsEventData &o : overrides) {
        if (o.recurrenceKey == key)
            return true;
    }
    if (!master)
        return false;
    if (!m_recurring)
        return keyOf(master->startMs, master->startDate) == key;
    // The occurrences where the rules put them, before any change moves them.
    const qint64 at = instantOfKey(key);
    std::vector<Cached> found;
    expand(at, at + 1, found, nullptr);
    return std::any_of(found.cbegin(), found.cend(), [key](const Cached &c) { return c.key == key; });
}

const IcsSeries *IcsFile::find(const QString &uid) const
{
    for (const IcsSeries &s : series) {
        if (s.uid == uid)
            return &s;
    }
    return nullptr;
}

namespace {

bool isDigits(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// RFC 5545's DATE (yyyymmdd) or DATE-TIME (yyyymmddThhmmss, optionally Z). libical reads other
// forms too, but as something else: "20261221T13000Z" becomes a local 13:00.
bool isDateOrDateTime(QByteArrayView text)
{
    if (text.size() == 8)
        return isDigits(text);
    if (text.size() == 16 && (text.back() == 'Z' || text.back() == 'z'))
        text.chop(1);
    return text.size() == 15 && isDigits(text.first(8)) && (text[8] == 'T' || text[8] == 't')
        && isDigits(text.sliced(9));
}

// Checks the times of an unfolded content line whose property is one the store reads a time from;
// gives the property's name when one of them is malformed.
QByteArray malformedTime(QByteArrayView line)
{
    // The name ends at the first ';' or ':'; the value after the first ':' outside quotes.
    qsizetype nameEnd = 0;
    while (nameEnd < line.size() && line[nameEnd] != ';' && line[nameEnd] != ':')
        ++nameEnd;
    QByteArray name;
    for (const char *timed : {"DTSTART", "DTEND", "RECURRENCE-ID", "RDATE", "EXDATE", "RRULE"}) {
        if (qsizetype(qstrlen(timed)) == nameEnd && qstrnicmp(line.data(), timed, uint(nameEnd)) == 0)
            name = timed;
    }
    if (name.isEmpty())
        return {};
    bool quoted = false;
    qsizetype valueStart = nameEnd;
    for (; valueStart < line.size(); ++valueStart) {
        if (line[valueStart] == '"')
            quoted = !quoted;
        else if (line[valueStart] == ':' && !quoted)
            break;
    }
    if (valueStart >= line.size())
        return {};
    const QByteArray value = line.sliced(valueStart + 1).toByteArray().trimmed();
    if (value.isEmpty())
        return {};
    if (name == "RRULE") {
        for (const QByteArray &part : value.split(';')) {
            if (part.toUpper().startsWith("UNTIL=") && !isDateOrDateTime(part.mid(6)))
                return name;
        }
        return {};
    }

    for (const QByteArray &item : value.split(',')) {
        // An empty item (a trailing comma) names no date, as an empty list names none.
        if (item.trimmed().isEmpty())
            continue;
        // A period's end may be a duration, which is not a time.
        const qsizetype slash = item.indexOf('/');
        const QByteArray start = slash < 0 ? item : item.first(slash);
        const QByteArray end = slash < 0 ? QByteArray() : item.sliced(slash + 1);
        if (!isDateOrDateTime(start))
            return name;
        if (!end.isEmpty() && !end.contains('P') && !end.contains('p') && !isDateOrDateTime(end))
            return name;
    }
    return {};
}

// libical keeps the numbers of a repeat rule and of a length in fields that wrap around (an
// INTERVAL of 4294967297 reads as 1): gives a description of a number of an unfolded content line
// that does not fit the field it goes to.
QString oversizedNumber(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return {};
    const QByteArray name = line.first(colon).toByteArray().split(';').value(0).trimmed().toUpper();
    const QByteArray value = line.sliced(colon + 1).toByteArray().trimmed().toUpper();
    auto tooLarge = [](QByteArrayView digits, qint64 limit) {
        // Leading zeros say nothing of the size.
        while (digits.size() > 1 && digits.front() == '0')
            digits = digits.sliced(1);
        return digits.size() > 18 || digits.toLongLong() > limit;
    };
    if (name == "RRULE") {
        for (const QByteArray &part : value.split(';')) {
            const qsizetype eq = part.indexOf('=');
            const QByteArray key = part.first(std::max<qsizetype>(eq, 0)).trimmed();
            const QByteArray number = part.sliced(eq + 1).trimmed();
            if ((key == "INTERVAL" || key == "COUNT") && !number.isEmpty() && isDigits(number)
                && tooLarge(number, key == "INTERVAL" ? std::numeric_limits<short>::max() : std::numeric_limits<int>::max()))
                return QStringLiteral("a repeat rule's %1 does not fit: %2").arg(QString::fromLatin1(key), QString::fromLatin1(number));
        }
    } else if (name == "DURATION") {
        for (qsizetype i = 0; i < value.size();) {
            qsizetype j = i;
            while (j < value.size() && value[j] >= '0' && value[j] <= '9')
                ++j;
            if (j > i && tooLarge(value.sliced(i, j - i), std::numeric_limits<int>::max()))
                return QStringLiteral("an event's length (DURATION) does not fit: %1").arg(QString::fromLatin1(value));
            i = j + 1;
        }
    }
    return {};
}

// Walks the content lines as libical will see them once unfolded, before it parses them: a file
// that nests components deeper than any calendar does would overflow the stack where libical frees
// its tree, and a malformed time would be read as another time. Gives the byte ranges of the
// calendar's own VTIMEZONEs when asked.
struct ZoneRange {
    qsizetype start;
    qsizetype end;
    // How many of the calendar's other components come before it.
    int componentsBefore;
};

QString checkContentLines(const QByteArray &bytes, std::vector<ZoneRange> *zoneBlocks)
{
    int components = 0;
    int depth = 0;
    QByteArray line;
    qsizetype lineStart = 0;
    qsizetype zoneStart = -1;
    // `next`: where the line after this one starts.
    auto finish = [&](qsizetype next) -> QString {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray head = line.first(std::min<qsizetype>(line.size(), 6)).toUpper();
        if (head.startsWith("BEGIN") && head.size() == 6 && (head[5] == ':' || head[5] == ';')) {
            if (++depth > IcsFile::maxNesting)
                return QStringLiteral("nests components deeper than %1 levels").arg(IcsFile::maxNesting);
            if (depth == 2 && zoneBlocks && line.sliced(6).trimmed().compare("VTIMEZONE", Qt::CaseInsensitive) == 0)
                zoneStart = lineStart;
            else if (depth == 2)
                ++components;
        } else if (head.startsWith("END") && head.size() >= 4 && (head[3] == ':' || head[3] == ';')) {
            if (depth == 2 && zoneStart >= 0) {
                zoneBlocks->push_back({zoneStart, next, components});
                zoneStart = -1;
            }
            depth = std::max(0, depth - 1);
        } else if (const QByteArray name = malformedTime(line); !name.isEmpty()) {
            return QStringLiteral("a time (%1) is not written as a date or date-time: %2")
                .arg(QString::fromLatin1(name), QString::fromUtf8(line.sliced(line.indexOf(':') + 1)));
        } else if (QString why = oversizedNumber(line); !why.isEmpty()) {
            return why;
        }
        return {};
    };
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype newline = bytes.indexOf('\n', from);
        if (newline < 0)
            newline = bytes.size();
        const QByteArrayView physical(bytes.constData() + from, newline - from);
        if (!physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
            if (line.endsWith('\r'))
                line.chop(1);
            line.append(physical.sliced(1));
        } else {
            if (QString why = finish(from); !why.isEmpty())
                return why;
            line.truncate(0);
            line.append(physical);
            lineStart = from;
        }
        from = newline + 1;
    }
    return finish(bytes.size());
}

} // namespace

icalcomponent *parseCalendarText(const QByteArray &raw, QString *error, std::vector<icalcomponent *> *zonesApart,
                                 std::vector<IcsZoneBlock> *zoneTexts)
{
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.contains('\0')) {
        *error = QStringLiteral("not a text file");
        return nullptr;
    }
    if (bytes.size() > IcsFile::maxFileBytes) {
        *error = QStringLiteral("larger than %1 MiB").arg(IcsFile::maxFileBytes >> 20);
        return nullptr;
    }
    // A file no longer than the limit holds no line longer than it.
    for (qsizetype from = 0; bytes.size() > IcsFile::maxLineBytes && from < bytes.size();) {
        qsizetype newline = bytes.indexOf('\n', from);
        if (newline < 0)
            newline = bytes.size();
        if (newline - from > IcsFile::maxLineBytes) {
            *error = QStringLiteral("holds a line longer than %1 MiB").arg(IcsFile::maxLineBytes >> 20);
            return nullptr;
        }
        from = newline + 1;
    }
    std::vector<ZoneRange> zoneBlocks;
    if (QString why = checkContentLines(bytes, zonesApart ? &zoneBlocks : nullptr); !why.isEmpty()) {
        *error = why;
        return nullptr;
    }
    // Each VTIMEZONE libical puts in a calendar it also lists in an array of the calendar, which it
    // searches from the first entry for every one it frees, the last one first: freeing a file of
    // tens of thousands of zones would take longer than reading it. Parsed on their own, the zones
    // are freed at once.
    if (!zoneBlocks.empty()) {
        QByteArray rest;
        rest.reserve(bytes.size());
        qsizetype kept = 0;
        for (const auto &[start, end, componentsBefore] : zoneBlocks) {
            rest.append(QByteArrayView(bytes).sliced(kept, start - kept));
            const QByteArray block = bytes.sliced(start, end - start);
            if (icalcomponent *zone = icalparser_parse_string(block.constData())) {
                if (icalcomponent_isa(zone) == ICAL_VTIMEZONE_COMPONENT) {
                    zonesApart->push_back(zone);
                    if (zoneTexts)
                        zoneTexts->push_back({block, componentsBefore});
                } else {
                    icalcomponent_free(zone);
                }
            }
            kept = end;
        }
        rest.append(QByteArrayView(bytes).sliced(kept));
        bytes = std::move(rest);
    }
    icalcomponent *root = icalparser_parse_string(bytes.constData());
    if (root && icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
        icalcomponent_free(root);
        *error = QStringLiteral("not a single iCalendar calendar (VCALENDAR)");
        root = nullptr;
    } else if (!root) {
        *error = QStringLiteral("not an iCalendar file");
    }
    if (!root && zonesApart) {
        for (icalcomponent *zone : *zonesApart)
            icalcomponent_free(zone);
        zonesApart->clear();
        if (zoneTexts)
            zoneTexts->clear();
    }
    return root;
}

QString IcsIdentities::next(icalcomponent *vevent)
{
    return next(icalcomponent_get_first_property(vevent, ICAL_UID_PROPERTY),
                icalcomponent_get_first_property(vevent, ICAL_RECURRENCEID_PROPERTY) != nullptr);
}

QString IcsIdentities::next(icalproperty *uidProperty, bool isOverride)
{
    if (uidProperty) {
        const QString uid = QString::fromUtf8(icalproperty_get_uid(uidProperty));
        if (!uid.isEmpty())
            return uid;
    }
    // A file that names the first of its events without a UID the way the file is named keeps
    // that name for it, so what was stored under it before still finds it.
    if (!isOverride)
        ++m_withoutUid;
    if (m_withoutUid <= 1)
        return m_fileStem;
    return m_fileStem + QLatin1Char('#') + QString::number(m_withoutUid);
}

std::shared_ptr<const IcsFile> IcsFile::parse(const QByteArray &bytes, const QString &fileStem)
{
    auto file = std::make_shared<IcsFile>();
    std::vector<icalcomponent *> vtimezones;
    icalcomponent *root = parseCalendarText(bytes, &file->error, &vtimezones);
    if (!root)
        return file;
    // The zones read from them hold copies of their own.
    const auto freeZones = qScopeGuard([&vtimezones] {
        for (icalcomponent *zone : vtimezones)
            icalcomponent_free(zone);
    });

    IcsZoneTable zones(vtimezones);
    // The first series of each UID. Most files hold one event, for which a table costs more than
    // the search it saves: one is made only once a file holds many series.
    constexpr size_t scanLimit = 16;
    QHash<QString, qsizetype> firstOfUid;
    auto firstOf = [&](const QString &uid) -> qsizetype {
        if (file->series.size() <= scanLimit) {
            for (size_t i = 0; i < file->series.size(); ++i) {
                if (file->series[i].uid == uid)
                    return qsizetype(i);
            }
            return -1;
        }
        if (firstOfUid.isEmpty()) {
            for (size_t i = file->series.size(); i-- > 0;)
                firstOfUid.insert(file->series[i].uid, qsizetype(i));
        }
        return firstOfUid.value(uid, -1);
    };
    // Which revision of its event each series' master is.
    std::vector<IcsRevision> revisions;
    auto addSeries = [&](const QString &uid) -> IcsSeries & {
        if (!firstOfUid.isEmpty() && !firstOfUid.contains(uid))
            firstOfUid.insert(uid, qsizetype(file->series.size()));
        file->series.emplace_back();
        file->series.back().uid = uid;
        revisions.emplace_back();
        return file->series.back();
    };
    IcsIdentities identities(fileStem);
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        const EventProperties props(c);
        IcsTime start;
        std::optional<IcsEventData> data = readEvent(c, props, zones, &file->error, &start);
        if (!data) {
            file->series.clear();
            icalcomponent_free(root);
            return file;
        }
        const QString uid = identities.next(props.uid, props.recurrenceId != nullptr);
        const qsizetype known = firstOf(uid);
        if (data->isOverride) {
            IcsSeries &series = known >= 0 ? file->series[size_t(known)] : addSeries(uid);
            data->revision = IcsRevision::read(props.sequence, props.dtstamp, zones);
            series.overrides.append(std::move(*data));
            continue;
        }
        const IcsRevision revision = IcsRevision::read(props.sequence, props.dtstamp, zones);
        IcsSeries *target = known >= 0 ? &file->series[size_t(known)] : &addSeries(uid);
        if (known >= 0 && target->master) {
            if (!revision.supersedes(revisions[size_t(known)]))
                continue;
            // The changed occurrences belong to the event whichever revision they came with.
            IcsSeries newer;
            newer.uid = uid;
            newer.overrides = std::move(target->overrides);
            *target = std::move(newer);
        }
        revisions[size_t(target - file->series.data())] = revision;
        target->master = std::move(*data);
        // Without repeat rules, extra or excluded dates there is nothing more to read.
        if (props.recurrence && !target->readRecurrence(c, start, zones, &file->error)) {
            file->series.clear();
            icalcomponent_free(root);
            return file;
        }
    }
    icalcomponent_free(root);
    if (!zones.refusal().isEmpty()) {
        file->error = zones.refusal();
        file->series.clear();
        return file;
    }

    for (IcsSeries &s : file->series) {
        for (IcsEventData &o : s.overrides)
            o.recurrenceKey = s.keyOf(o.recurrenceMs, o.recurrenceDate);
        // Several changes of one occurrence are revisions of one change: the highest holds.
        if (s.overrides.size() > 1) {
            QHash<qint64, qsizetype> kept;
            QList<IcsEventData> unique;
            for (IcsEventData &o : s.overrides) {
                const auto known = kept.constFind(o.recurrenceKey);
                if (known == kept.cend()) {
                    kept.insert(o.recurrenceKey, unique.size());
                    unique.append(std::move(o));
                } else if (o.revision.supersedes(unique[*known].revision)) {
                    unique[*known] = std::move(o);
                }
            }
            s.overrides = std::move(unique);
        }
        s.computeBounds();
    }
    return file;
}
