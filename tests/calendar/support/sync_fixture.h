#pragma once

// The sync engine against the development backend on loopback, over calendar folders in a
// temporary directory: a store, the calendar selection and a coordinator, all on the fixture's
// own preferences and session store.

#include "backend/support/server_test_support.h"
#include "calendar/calendar_selection_store.h"
#include "calendar/sync_coordinator.h"
#include "platform/support/calendar_fixture.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

// An instant as an iCalendar UTC value: ":20260310T100000Z".
inline QByteArray icsUtc(const QDateTime &time)
{
    return ":" + time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1() + "Z";
}

// The top of the next hour, `days` days from now (UTC).
inline QDateTime hoursAhead(double days)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), 0));
    return now.addSecs(3600 + qint64(days * 86400));
}

class SyncFixture {
public:
    BackendFixture backend;
    CalendarFixture calendars;
    std::unique_ptr<CalendarStore> store;
    std::unique_ptr<CalendarSelectionStore> selection;
    std::unique_ptr<SyncCoordinator> coordinator;

    SyncFixture() = default;
    ~SyncFixture()
    {
        // The coordinator refers to the selection and the store.
        coordinator.reset();
        selection.reset();
        store.reset();
    }

    // Call after the calendar folders are in place.
    SyncCoordinator &make(SyncCoordinator::Timing timing = {})
    {
        if (!store)
            store = calendars.store();
        if (!selection)
            selection = std::make_unique<CalendarSelectionStore>(*store, calendars.preferences());
        coordinator = std::make_unique<SyncCoordinator>(*store, *selection, options(timing));
        return *coordinator;
    }

    SyncCoordinator::Options options(SyncCoordinator::Timing timing = {})
    {
        SyncCoordinator::Options o;
        o.client = backend.options();
        o.preferences = &calendars.preferences();
        o.timing = timing;
        return o;
    }

    // Turns the work-calendar mirror on, into `workCalendar`.
    void mirrorInto(const QString &workCalendar)
    {
        calendars.preferences().setBool(SyncCoordinator::workMirrorEnabledKey, true);
        calendars.preferences().setString(CalendarSelectionStore::workCalendarKey, workCalendar);
    }

    // An event file in a calendar folder.
    void addEvent(const QString &calendar, const QByteArray &uid, const QDateTime &start, const QDateTime &end,
                  const QByteArray &summary, const QByteArray &extra = {})
    {
        calendars.write(calendar + QLatin1Char('/') + QString::fromLatin1(uid) + QStringLiteral(".ics"),
                        vcalendar(vevent(uid, icsUtc(start), icsUtc(end), summary, extra)));
    }

    // The paths of the requests the backend received, in order ("POST /api/sync").
    QStringList requestLog() const
    {
        QStringList out;
        for (const DevRequest &r : backend.server.requests())
            out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        return out;
    }

    int requestCount(const QString &entry) const { return int(requestLog().count(entry)); }

    // The titles of the events of one calendar over the next 30 days.
    QStringList titles(const QString &calendarId)
    {
        QStringList out;
        const std::optional<Calendar> calendar = store->calendar(calendarId);
        if (!calendar)
            return out;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const CalendarEvent &e : store->events(now.addDays(-30), now.addDays(30), {*calendar}))
            out << e.title().value_or(QString());
        return out;
    }
};
