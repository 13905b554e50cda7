#pragma once

#include "calendar/calendar_selection_store.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class CalendarAccess;
class Preferences;
class QLabel;
class QCheckBox;
class QComboBox;
class QPushButton;
class QVBoxLayout;
class SyncCoordinator;

// The sheet in which the user ticks the calendars that count for availability, grouped by
// account, and sets up the work-calendar mirror (its destination and its switch). Every change is
// stored the moment it is made; "Done" closes the sheet and runs one sync cycle, which the sheet
// does not wait for. A window-modal dialog: present it with open().
class CalendarPickerView : public QDialog {
    Q_OBJECT
public:
    // The calendars of one account title, in the order of `available`.
    struct Group {
        QString source;
        QList<CalInfo> calendars;

        friend bool operator==(const Group &, const Group &) = default;
    };

    CalendarPickerView(CalendarSelectionStore &selection, SyncCoordinator &coordinator, Preferences &preferences,
                       QWidget *parent = nullptr);

    // Groups by account title, sorted by that title in ordinal order; calendars of two accounts
    // with the same title share a group.
    static QList<Group> groups(const QList<CalInfo> &available);
    // "Work · iCloud": the calendar's title, a middle dot and its account's title.
    static QString destinationText(const CalInfo &calendar);

    // The calendar permission. Without it the store lists no calendars: the sheet then says that
    // access is needed first and offers to ask for it, as the panel does (whose card lies behind
    // the sheet), and lists the calendars once it is granted.
    void setCalendarAccess(CalendarAccess *access);
    // Shown while access is not granted: a title, a line and the button that asks.
    QWidget *accessNotice() const { return m_accessNotice; }
    QLabel *accessTitle() const { return m_accessTitle; }
    QPushButton *accessButton() const { return m_accessButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildCalendars();
    void rebuildDestinations();
    void updateToggles();
    void updateMirrorSwitch();
    void finish();
    void updateAccessNotice();
    QCoro::Task<> requestAccess();

    CalendarSelectionStore &m_selection;
    QPointer<SyncCoordinator> m_coordinator;
    Preferences &m_preferences;

    QWidget *m_calendarList = nullptr;
    QVBoxLayout *m_calendarLayout = nullptr;
    QList<QCheckBox *> m_toggles;
    QComboBox *m_destination = nullptr;
    QCheckBox *m_mirrorSwitch = nullptr;
    QPushButton *m_done = nullptr;
    QPointer<CalendarAccess> m_access;
    QWidget *m_accessNotice = nullptr;
    QLabel *m_accessTitle = nullptr;
    QLabel *m_accessDetail = nullptr;
    QPushButton *m_accessButton = nullptr;
};
