#include "platform/calendarstore/ics_zone.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <libical/ical.h>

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

class SystemZone final : public IcsZone {
public:
    SystemZone(QByteArray tzid, QTimeZone zone) : m_tzid(std::move(tzid)), m_zone(std::move(zone)) {}
    Kind kind() const override { return Kind::System; }
    QByteArray tzid() const override { return m_tzid; }
    qint64 toUtcMs(QDate date, QTime time) const override
    {
        return QDateTime(date, time, m_zone).toMSecsSinceEpoch();
    }
    void toWall(qint64 ms, QDate *date, QTime *time) const override
    {
        const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, m_zone);
        *date = dt.date();
        *time = dt.time();
    }

private:
    QByteArray m_tzid;
    QTimeZone m_zone;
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

std::shared_ptr<const IcsZone> IcsZone::utc()
{
    static const auto zone = std::make_shared<const UtcZone>();
    return zone;
}

std::shared_ptr<const IcsZone> IcsZone::local()
{
    static const auto zone = std::make_shared<const LocalZone>();
    return zone;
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
         c = icalcomponent_get_next_component(vcalendar, ICAL_VTIMEZONE_COMPONENT)) {
        if (icalproperty *p = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY)) {
            const QByteArray tzid(icalproperty_get_tzid(p));
            if (!m_embedded.contains(tzid))
                m_embedded.insert(tzid, c);
        }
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

std::shared_ptr<const IcsZone> IcsZoneTable::resolve(const QByteArray &tzid)
{
    if (const auto it = m_zones.constFind(tzid); it != m_zones.constEnd())
        return it.value();

    std::shared_ptr<const IcsZone> zone;
    if (isIanaLike(tzid)) {
        QTimeZone system(tzid);
        if (system.isValid())
            zone = std::make_shared<const SystemZone>(tzid, std::move(system));
    }
    if (!zone) {
        if (icalcomponent *c = m_embedded.value(tzid)) {
            icaltimezone *embedded = icaltimezone_new();
            if (icaltimezone_set_component(embedded, icalcomponent_new_clone(c)))
                zone = std::make_shared<const EmbeddedZone>(tzid, embedded);
            else
                icaltimezone_free(embedded, 1);
        }
    }
    if (!zone) {
        const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(tzid);
        if (!iana.isEmpty()) {
            QTimeZone system(iana);
            if (system.isValid())
                zone = std::make_shared<const SystemZone>(tzid, std::move(system));
        }
    }
    if (!zone)
        zone = IcsZone::local();
    m_zones.insert(tzid, zone);
    return zone;
}
