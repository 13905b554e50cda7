#pragma once

// A week grid over calendar folders in a temporary directory, on Berlin local time and a fixed
// clock: the calendar access, the calendar selection, the caller's slot set and the picker.

#include "calendar/calendar_access.h"
#include "calendar/calendar_selection_store.h"
#include "eventtypes/week_slot_picker.h"
#include "platform/support/calendar_fixture.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <memory>

// Local wall-clock time.
inline QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// An instant as an iCalendar UTC value: ":20260310T100000Z".
inline QByteArray icsTime(const QDateTime &time)
{
    return ":" + time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1() + "Z";
}

class GridFixture {
public:
    CalendarFixture calendars;
    std::unique_ptr<CalendarAccess> access;
    std::unique_ptr<CalendarSelectionStore> selection;
    SlotSelection chosen;
    std::unique_ptr<WeekSlotPicker> picker;
    QDateTime now;

    // Three calendars: "home/main" (Main), "home/other" (Other) and "work/office" (Office).
    explicit GridFixture(const QDateTime &clock = local(2026, 3, 9, 10, 7)) : now(clock)
    {
        calendars.addCalendar(QStringLiteral("home/main"), QStringLiteral("Main"));
        calendars.addCalendar(QStringLiteral("home/other"), QStringLiteral("Other"));
        calendars.addCalendar(QStringLiteral("work/office"), QStringLiteral("Office"));
    }

    ~GridFixture()
    {
        picker.reset();
        selection.reset();
        access.reset();
    }

    // Builds the picker on the fixture's clock, showing the week of `now`, with its busy events loaded.
    WeekSlotPicker &make(double slotDuration = 1800, bool enabled = true,
                         const QList<WeekSlotPicker::ExistingMarker> &markers = {})
    {
        if (!access)
            access = std::make_unique<CalendarAccess>(calendars.store());
        if (!selection)
            selection = std::make_unique<CalendarSelectionStore>(access->store(), calendars.preferences());
        picker = std::make_unique<WeekSlotPicker>(chosen, slotDuration, enabled, markers, *access, *selection);
        picker->setClock([this] { return now; });
        picker->showThisWeek();
        picker->loadBusy();
        return *picker;
    }

    void addEvent(const QString &calendar, const QByteArray &uid, const QDateTime &start, const QDateTime &end,
                  const QByteArray &summary, const QByteArray &extra = {})
    {
        calendars.write(calendar + QLatin1Char('/') + QString::fromLatin1(uid) + QStringLiteral(".ics"),
                        vcalendar(vevent(uid, icsTime(start), icsTime(end), summary, extra)));
    }
};
