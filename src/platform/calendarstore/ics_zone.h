#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>

#include <memory>
#include <utility>
#include <vector>

struct icalcomponent_impl;

// The clock an iCalendar time is read on: UTC, the local clock (floating times and all-day dates),
// a zone of the system time-zone database, or a VTIMEZONE carried by the file itself.
class IcsZone {
public:
    enum class Kind { Utc, Local, System, Embedded };

    virtual ~IcsZone() = default;

    virtual Kind kind() const = 0;
    // The TZID this zone was found under (empty for UTC and local).
    virtual QByteArray tzid() const { return {}; }
    // The instant of a wall-clock time on this clock, in milliseconds since the epoch. A time that
    // falls into a gap of a daylight-saving change moves forward by the gap.
    virtual qint64 toUtcMs(QDate date, QTime time) const = 0;
    // The wall-clock time of an instant on this clock.
    virtual void toWall(qint64 utcMs, QDate *date, QTime *time) const = 0;

    static std::shared_ptr<const IcsZone> utc();
    static std::shared_ptr<const IcsZone> local();

    // Milliseconds since the epoch of a UTC wall-clock time, without any zone look-up.
    static qint64 utcMs(QDate date, QTime time);
};

// The zones of one file: each TZID is resolved once: a zone of the system's database when it is
// one of the database's names (or a Windows name the database maps), else the file's own VTIMEZONE
// of that name, else local time.
class IcsZoneTable {
public:
    explicit IcsZoneTable(icalcomponent_impl *vcalendar);
    // The zones of a calendar whose VTIMEZONEs were parsed apart from it, in the file's order.
    explicit IcsZoneTable(const std::vector<icalcomponent_impl *> &vtimezones);

    std::shared_ptr<const IcsZone> resolve(const QByteArray &tzid) { return resolve(tzid.constData()); }
    std::shared_ptr<const IcsZone> resolve(const char *tzid);

    // True when the TZID looks like a time-zone database name (and so may be tried there).
    static bool isIanaLike(const QByteArray &tzid);

    // Why a zone of the file that a time was read on was refused (empty: none was). Such a zone
    // reads as local time, and its file is not to be used.
    const QString &refusal() const { return m_refusal; }

private:
    void addEmbedded(icalcomponent_impl *vtimezone);

    // The file's VTIMEZONEs by TZID, gathered once: walking the calendar's components again while
    // a caller walks them would move the caller's place (libical keeps one cursor per component).
    QHash<QByteArray, icalcomponent_impl *> m_embedded;
    // What each TZID of the file resolved to. Most files name a zone or two, but one may name
    // tens of thousands.
    QHash<QByteArray, std::shared_ptr<const IcsZone>> m_zones;
    QString m_refusal;
};
