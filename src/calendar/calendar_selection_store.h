#pragma once

#include "platform/calendarstore/calendar.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class CalendarStore;
class Preferences;

// One calendar as the picker shows it.
struct CalInfo {
    QString id;
    QString title;
    // The title of the calendar's account; "Other" for a calendar without one.
    QString sourceTitle;

    friend bool operator==(const CalInfo &, const CalInfo &) = default;
};

// The user's choice of calendars: which count for availability (an opt-out list, so calendars
// added later count at once), which can receive events, and which one the work-calendar mirror
// writes into. GUI thread only.
class CalendarSelectionStore : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultsKey = QStringLiteral("disabledCalendarIDs");
    static inline const QString workCalendarKey = QStringLiteral("workCalendarID");

    // Loads the two settings; reads no calendar.
    CalendarSelectionStore(CalendarStore &store, Preferences &preferences, QObject *parent = nullptr);

    // The calendars on offer as of the last refresh(), sorted by account title, then title.
    const QList<CalInfo> &available() const { return m_available; }
    const QSet<QString> &disabledIds() const { return m_disabledIds; }
    const std::optional<QString> &workCalendarId() const { return m_workCalendarId; }
    // Stored at once; no value removes the setting.
    void setWorkCalendarId(const std::optional<QString> &calendarId);

    void refresh();
    // Ticks or unticks one calendar and stores the whole unticked list.
    void setEnabled(const QString &calendarId, bool enabled);

    // The calendars counted for availability, in the store's order.
    QList<Calendar> enabledCalendars() const;
    // The calendars that accept new events, sorted like available().
    QList<CalInfo> writableCalendars() const;
    // The calendar named by workCalendarId, while it exists.
    std::optional<Calendar> workCalendar() const;

    // Ordinal text order: by Unicode scalar values of the canonically composed texts, so upper
    // case sorts before lower case and the locale plays no part.
    static bool ordinalLess(const QString &a, const QString &b);
    // Sorts by account title, then title; calendars equal in both keep their order.
    static void sortInfos(QList<CalInfo> &infos);
    static CalInfo infoOf(const Calendar &calendar);

signals:
    void availableChanged();
    void disabledIdsChanged();
    void workCalendarIdChanged();

private:
    CalendarStore &m_store;
    Preferences &m_preferences;
    QList<CalInfo> m_available;
    QSet<QString> m_disabledIds;
    std::optional<QString> m_workCalendarId;
};
