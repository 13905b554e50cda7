#include "platform/calendarstore/ics_zone.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTimeZone>

#include <libical/ical.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr qint64 msPerDay = 86'400'000;
// Julian day of 1970-01-01.
constexpr qint64 epochJulianDay = 2'440'588;

class UtcZone final : public IcsZone {
public:
    Kind kind() const override { return Kind::Utc; }
    qint64 toUtcMs(QDate date, QTime time) const override { return utcMs(date, time); }
    void toWall(qint64 ms, QDate *date, QTime *time) const override
    {
        qint64 days = ms / msPerDay;
        qint64 rest = ms % msPerDay;
        if (rest < 0) {
            rest += msPerDay;
            --days;
        }
        *date = QDate::fromJulianDay(days + epochJulianDay);
        *time = QTime::fromMSecsSinceStartOfDay(int(rest));
    }
};

// The offsets of one zone of the time-zone database as a table of transitions, built once per
// process and then read without locks from any thread: a QDateTime conversion per event costs
// microseconds and serialises the parsing threads on the zone code's locks. Instants the table
// does not cover (before its first transition, or after its last one in a zone whose rules go
// on) are asked of a QTimeZone of their own.
class OffsetTable {
public:
    explicit OffsetTable(QByteArray id) : m_id(std::move(id))
    {
        const QTimeZone zone(m_id);
        m_valid = zone.isValid();
        if (!m_valid)
            return;
        const QTimeZone::OffsetDataList transitions =
            zone.transitions(QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC),
                             QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC));
        for (const QTimeZone::OffsetData &t : transitions) {
            m_at.push_back(t.atUtc.toMSecsSinceEpoch());
            m_offsetMs.push_back(qint64(t.offsetFromUtc) * 1000);
        }
        if (m_at.empty()) {
            m_fixedMs = qint64(zone.offsetFromUtc(QDateTime::currentDateTimeUtc())) * 1000;
            return;
        }
        // Rules that still change the offset go on past the table's end.
        m_openEnded = QDateTime::fromMSecsSinceEpoch(m_at.back(), Qt::UTC).date().year() >= 2037;
    }

    bool isValid() const { return m_valid; }

    qint64 offsetMs(qint64 utcMs) const
    {
        if (m_at.empty())
            return m_fixedMs;
        if (utcMs < m_at.front() || (m_openEnded && utcMs > m_at.back()))
            return qint64(QTimeZone(m_id).offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC))) * 1000;
        const auto it = std::upper_bound(m_at.cbegin(), m_at.cend(), utcMs);
        return m_offsetMs[size_t(it - m_at.cbegin()) - 1];
    }

    // The instant of a wall-clock time given as milliseconds of that wall clock read as UTC. In a
    // gap the time moves forward by the gap; of two instants with the same wall time, the earlier.
    qint64 wallToUtc(qint64 wallMs) const
    {
        const qint64 before = offsetMs(wallMs - 86'400'000);
        const qint64 after = offsetMs(wallMs + 86'400'000);
        std::optional<qint64> best;
        for (const qint64 candidate : {before, after}) {
            if (offsetMs(wallMs - candidate) == candidate && (!best || wallMs - candidate < *best))
                best = wallMs - candidate;
        }
        return best ? *best : wallMs - before;
    }

    static std::shared_ptr<const OffsetTable> of(const QByteArray &id)
    {
        static QMutex mutex;
        static QHash<QByteArray, std::shared_ptr<const OffsetTable>> tables;
        const QMutexLocker lock(&mutex);
        auto it = tables.constFind(id);
        if (it == tables.constEnd())
            it = tables.insert(id, std::make_shared<const OffsetTable>(id));
        return it.value();
    }

private:
    QByteArray m_id;
    bool m_valid = false;
    bool m_openEnded = false;
    qint64 m_fixedMs = 0;
    std::vector<qint64> m_at;
    std::vector<qint64> m_offsetMs;
};

class TableZone final : public IcsZone {
public:
    TableZone(Kind kind, QByteArray tzid, std::shared_ptr<const OffsetTable> table)
        : m_kind(kind), m_tzid(std::move(tzid)), m_table(std::move(table))
    {
    }
    Kind kind() const override { return m_kind; }
    QByteArray tzid() const override { return m_tzid; }
    qint64 toUtcMs(QDate date, QTime time) const override { return m_table->wallToUtc(utcMs(date, time)); }
    void toWall(qint64 ms, QDate *date, QTime *time) const override
    {
        IcsZone::utc()->toWall(ms + m_table->offsetMs(ms), date, time);
    }

private:
    Kind m_kind;
    QByteArray m_tzid;
    std::shared_ptr<const OffsetTable> m_table;
};

// The local clock when the system zone has no name: Qt's own local time.
class LocalZone final : public IcsZone {
public:
    Kind kind() const override { return Kind::Local; }
    qint64 toUtcMs(QDate date, QTime time) const override
    {
        return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    }
    void toWall(qint64 ms, QDate *date, QTime *time) const override
    {
        const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        *date = dt.date();
        *time = dt.time();
    }
};

// A VTIMEZONE of the file, evaluated by libical.
class EmbeddedZone final : public IcsZone {
public:
    EmbeddedZone(QByteArray tzid, icaltimezone *zone) : m_tzid(std::move(tzid)), m_zone(zone) {}
    ~EmbeddedZone() override { icaltimezone_free(m_zone, 1); }
    Kind kind() const override { return Kind::Embedded; }
    QByteArray tzid() const override { return m_tzid; }
    qint64 toUtcMs(QDate date, QTime time) const override
    {
        icaltimetype t = icaltime_null_time();
        t.year = date.year();
        t.month = date.month();
        t.day = date.day();
        t.hour = time.hour();
        t.minute = time.minute();
        t.second = time.second();
        t.zone = m_zone;
        const icaltimetype u = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
        return utcMs(QDate(u.year, u.month, u.day), QTime(u.hour, u.minute, u.second)) + time.msec();
    }
    void toWall(qint64 ms, QDate *date, QTime *time) const override
    {
        QDate d;
        QTime tm;
        IcsZone::utc()->toWall(ms, &d, &tm);
        icaltimetype t = icaltime_null_time();
        t.year = d.year();
        t.month = d.month();
        t.day = d.day();
        t.hour = tm.hour();
        t.minute = tm.minute();
        t.second = tm.second();
        t.zone = icaltimezone_get_utc_timezone();
        const icaltimetype w = icaltime_convert_to_zone(t, m_zone);
        *date = QDate(w.year, w.month, w.day);
        *time = QTime(w.hour, w.minute, w.second, tm.msec());
    }

private:
    QByteArray m_tzid;
    icaltimezone *m_zone;
};

} // namespace

namespace {

// A zone that lives as long as the process, handed out without an owner: copies of it touch no
// shared count, which the parsing threads would otherwise all write to for every time they read.
std::shared_ptr<const IcsZone> unowned(const IcsZone *zone)
{
    return std::shared_ptr<const IcsZone>(std::shared_ptr<const IcsZone>(), zone);
}

} // namespace

std::shared_ptr<const IcsZone> IcsZone::utc()
{
    static const UtcZone zone;
    return unowned(&zone);
}

std::shared_ptr<const IcsZone> IcsZone::local()
{
    static const IcsZone *const zone = []() -> const IcsZone * {
        const QByteArray id = QTimeZone::systemTimeZoneId();
        if (!id.isEmpty()) {
            auto table = OffsetTable::of(id);
            if (table->isValid())
                return new TableZone(Kind::Local, QByteArray(), std::move(table));
        }
        return new LocalZone;
    }();
    return unowned(zone);
}

qint64 IcsZone::utcMs(QDate date, QTime time)
{
    return (date.toJulianDay() - epochJulianDay) * msPerDay + time.msecsSinceStartOfDay();
}

IcsZoneTable::IcsZoneTable(icalcomponent *vcalendar)
{
    if (!vcalendar)
        return;
    for (icalcomponent *c = icalcomponent_get_first_component(vcalendar, ICAL_VTIMEZONE_COMPONENT); c;
         c = icalcomponent_get_next_component(vcalendar, ICAL_VTIMEZONE_COMPONENT))
        addEmbedded(c);
}

IcsZoneTable::IcsZoneTable(const std::vector<icalcomponent *> &vtimezones)
{
    // libical's calendar lists its zones the last one of the file first: of two definitions of one
    // name, the later in the file holds either way.
    for (auto it = vtimezones.crbegin(); it != vtimezones.crend(); ++it)
        addEmbedded(*it);
}

void IcsZoneTable::addEmbedded(icalcomponent *vtimezone)
{
    if (icalproperty *p = icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY)) {
        const QByteArray tzid(icalproperty_get_tzid(p));
        if (!m_embedded.contains(tzid))
            m_embedded.insert(tzid, vtimezone);
    }
}

bool IcsZoneTable::isIanaLike(const QByteArray &tzid)
{
    // Names such as America/Argentina/Buenos_Aires, Etc/GMT+5, EST5EDT or UTC. Anything else (a
    // path, a Windows name with blanks) is never handed to the time-zone database.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*$"));
    return tzid.size() <= 64 && pattern.match(QString::fromLatin1(tzid)).hasMatch();
}

namespace {

// Whether the system's zone database holds a zone of this name: one Qt lists, or one of the
// database's files (Qt lists only the zones of zone.tab, not their other names such as
// "US/Eastern" or "Etc/GMT+5"). Qt alone would also take any POSIX-style text ("FOO", "ABC+3")
// for a zone.
bool systemHasZone(const QByteArray &id)
{
    if (QTimeZone::isTimeZoneIdAvailable(id))
        return true;
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("TZDIR");
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    folders << QStringLiteral("/usr/share/zoneinfo");
    for (const QString &folder : folders) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(id));
        if (file.open(QIODevice::ReadOnly) && file.read(4) == "TZif")
            return true;
    }
    return false;
}

// The system zone a TZID names (a zone name, or a Windows name the database maps), or empty.
QByteArray systemZoneOf(const QByteArray &tzid)
{
    static QMutex mutex;
    static QHash<QByteArray, QByteArray> known;
    const QMutexLocker lock(&mutex);
    if (const auto it = known.constFind(tzid); it != known.constEnd())
        return it.value();
    QByteArray id;
    if (IcsZoneTable::isIanaLike(tzid) && systemHasZone(tzid)) {
        id = tzid;
    } else if (tzid.startsWith('/')) {
        // A name some programs put behind a prefix of their own ("/mozilla.org/20050126_1/
        // America/New_York"): the longest tail that is a zone name.
        for (qsizetype slash = tzid.indexOf('/', 1); slash >= 0 && id.isEmpty(); slash = tzid.indexOf('/', slash + 1)) {
            const QByteArray tail = tzid.sliced(slash + 1);
            if (IcsZoneTable::isIanaLike(tail) && systemHasZone(tail))
                id = tail;
        }
    } else {
        const QByteArray mapped = QTimeZone::windowsIdToDefaultIanaId(tzid);
        if (!mapped.isEmpty() && systemHasZone(mapped))
            id = mapped;
    }
    known.insert(tzid, id);
    return id;
}

} // namespace

namespace {

// The zone of the system's database a TZID names, or null: the same for every file, so made once
// per process and kept. Each thread keeps the zones it has used, so that it takes no lock again.
const IcsZone *systemZone(const char *tzid)
{
    thread_local QHash<QByteArray, const IcsZone *> seen;
    if (const auto it = seen.constFind(QByteArray::fromRawData(tzid, qstrlen(tzid))); it != seen.constEnd())
        return it.value();
    static QMutex mutex;
    static QHash<QByteArray, const IcsZone *> zones;
    const QByteArray name(tzid);
    const IcsZone *zone = nullptr;
    {
        const QMutexLocker lock(&mutex);
        if (const auto it = zones.constFind(name); it != zones.constEnd()) {
            zone = it.value();
        } else {
            if (const QByteArray id = systemZoneOf(name); !id.isEmpty()) {
                auto table = OffsetTable::of(id);
                if (table->isValid())
                    zone = new TableZone(IcsZone::Kind::System, name, std::move(table));
            }
            zones.insert(name, zone);
        }
    }
    seen.insert(name, zone);
    return zone;
}

// Whether a VTIMEZONE's changes of offset come at most a few times a year, as every zone's do.
// libical works out every change from a zone's first one up to the year a time is read in: rules
// that change the offset every day, hour or second would hold it there for minutes and fill the
// memory.
bool changesRarely(icalcomponent *vtimezone)
{
    for (icalcomponent *observance = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); observance;
         observance = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        for (icalproperty *p = icalcomponent_get_first_property(observance, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(observance, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(p);
            if (rule.freq != ICAL_YEARLY_RECURRENCE && rule.freq != ICAL_MONTHLY_RECURRENCE)
                return false;
            // The time of day of a change is its DTSTART's.
            for (const short *part : {rule.by_second, rule.by_minute, rule.by_hour}) {
                if (part[0] != ICAL_RECURRENCE_ARRAY_MAX)
                    return false;
            }
        }
    }
    return true;
}

} // namespace

std::shared_ptr<const IcsZone> IcsZoneTable::resolve(const char *tzid)
{
    if (const auto it = m_zones.constFind(QByteArray::fromRawData(tzid, qstrlen(tzid))); it != m_zones.constEnd())
        return it.value();

    std::shared_ptr<const IcsZone> zone;
    if (const IcsZone *system = systemZone(tzid)) {
        zone = unowned(system);
    } else if (icalcomponent *c = m_embedded.value(QByteArray(tzid)); c && !changesRarely(c)) {
        m_refusal = QStringLiteral("the time zone %1 changes its offset more often than any zone does")
                        .arg(QString::fromUtf8(tzid));
    } else if (c) {
        // The file's own definition: another file may give the same name another meaning.
        icaltimezone *embedded = icaltimezone_new();
        if (icaltimezone_set_component(embedded, icalcomponent_new_clone(c)))
            zone = std::make_shared<const EmbeddedZone>(QByteArray(tzid), embedded);
        else
            icaltimezone_free(embedded, 1);
    }
    if (!zone)
        zone = IcsZone::local();
    m_zones.insert(QByteArray(tzid), zone);
    return zone;
}
