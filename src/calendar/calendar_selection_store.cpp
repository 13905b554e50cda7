/*
 * Keeps two user settings, the set of unticked calendar ids and the id of the work calendar, in
 * memory and writes each change through to Preferences before announcing it. The picker's list is
 * a snapshot: it is empty until refresh() has run and changes only there. The other calendar
 * queries read the calendar store anew on each call, so they can already differ from that
 * snapshot.
 */
#include "calendar/calendar_selection_store.h"

#include "core/preferences.h"
#include "platform/calendarstore/calendar_store.h"

#include <algorithm>

CalendarSelectionStore::CalendarSelectionStore(CalendarStore &store, Preferences &preferences, QObject *parent)
    : QObject(parent), m_store(store), m_preferences(preferences)
{
    const QStringList disabled = m_preferences.stringList(defaultsKey);
    // Ids are not checked against the store, so the id of a calendar that is gone stays in the set
    // and counts again should the calendar return.
    m_disabledIds = QSet<QString>(disabled.cbegin(), disabled.cend());
    // Written back as read, like every assignment: a stored value stays, an absent one stays absent.
    setWorkCalendarId(m_preferences.string(workCalendarKey));
}

void CalendarSelectionStore::setWorkCalendarId(const std::optional<QString> &calendarId)
{
    m_workCalendarId = calendarId;
    if (calendarId)
        m_preferences.setString(workCalendarKey, *calendarId);
    else
        m_preferences.remove(workCalendarKey);
    emit workCalendarIdChanged();
}

bool CalendarSelectionStore::ordinalLess(const QString &a, const QString &b)
{
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    // Composing first makes "e" plus U+0301 equal to U+00E9. Comparing code points rather than
    // UTF-16 units puts U+FF5E before U+1F600, whose first surrogate, D83D, would otherwise sort
    // lower.
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

CalInfo CalendarSelectionStore::infoOf(const Calendar &calendar)
{
    return CalInfo{calendar.calendarIdentifier, calendar.title,
                   calendar.source ? calendar.source->title : QStringLiteral("Other")};
}

void CalendarSelectionStore::sortInfos(QList<CalInfo> &infos)
{
    std::stable_sort(infos.begin(), infos.end(), [](const CalInfo &a, const CalInfo &b) {
        if (ordinalLess(a.sourceTitle, b.sourceTitle))
            return true;
        // Needed for a consistent order: without it, ("B", "a") and ("A", "b") would each count as
        // less than the other, one by title and one by account.
        if (ordinalLess(b.sourceTitle, a.sourceTitle))
            return false;
        return ordinalLess(a.title, b.title);
    });
}

void CalendarSelectionStore::refresh()
{
    QList<CalInfo> infos;
    for (const Calendar &calendar : m_store.calendars())
        infos.append(infoOf(calendar));
    sortInfos(infos);
    // The list is replaced only once it is complete and sorted, so receivers of the signal read a
    // finished one.
    m_available = std::move(infos);
    emit availableChanged();
}

void CalendarSelectionStore::setEnabled(const QString &calendarId, bool enabled)
{
    if (enabled)
        m_disabledIds.remove(calendarId);
    else
        m_disabledIds.insert(calendarId);
    QStringList stored(m_disabledIds.cbegin(), m_disabledIds.cend());
    // A QSet has no fixed order; sorting stores the same set as the same list each time.
    stored.sort();
    m_preferences.setStringList(defaultsKey, stored);
    emit disabledIdsChanged();
}

QList<Calendar> CalendarSelectionStore::enabledCalendars() const
{
    QList<Calendar> out;
    for (const Calendar &calendar : m_store.calendars()) {
        if (!m_disabledIds.contains(calendar.calendarIdentifier))
            out.append(calendar);
    }
    return out;
}

QList<CalInfo> CalendarSelectionStore::writableCalendars() const
{
    QList<CalInfo> infos;
    for (const Calendar &calendar : m_store.calendars()) {
        if (calendar.allowsContentModifications)
            infos.append(infoOf(calendar));
    }
    sortInfos(infos);
    return infos;
}

std::optional<Calendar> CalendarSelectionStore::workCalendar() const
{
    if (!m_workCalendarId)
        return std::nullopt;
    for (const Calendar &calendar : m_store.calendars()) {
        if (calendar.calendarIdentifier == *m_workCalendarId)
            return calendar;
    }
    // The calendar is gone, but the setting is kept, so it resolves again if the id comes back.
    return std::nullopt;
}
