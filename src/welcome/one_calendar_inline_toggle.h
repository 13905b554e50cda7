#pragma once

#include <QWidget>

class CalendarSelectionStore;
class Preferences;
class QCheckBox;
class QComboBox;
class QLabel;

// The switch card under the page about the one-calendar view: turns the work-calendar mirror on
// or off and chooses its destination among the writable calendars. The switch lives in the user
// defaults and the destination in the calendar selection, the same homes the calendar picker
// uses; nothing here starts a sync cycle. The destination is written only when the user picks an
// entry: a stored destination that no entry matches stays stored and the box shows no entry.
class OneCalendarInlineToggle : public QWidget {
    Q_OBJECT
public:
    OneCalendarInlineToggle(CalendarSelectionStore &selection, Preferences &preferences, QWidget *parent = nullptr);

    // The entry of the box's first row, standing for no destination.
    static QString noDestinationTitle();
    // An entry's title: "Work — Personal".
    static QString destinationTitle(const QString &title, const QString &sourceTitle);

    QCheckBox *toggle() const { return m_toggle; }
    QComboBox *destination() const { return m_destination; }
    QLabel *warning() const { return m_warning; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildDestinations();
    void updateWarning();

    CalendarSelectionStore &m_selection;
    Preferences &m_preferences;
    QCheckBox *m_toggle;
    QComboBox *m_destination;
    QLabel *m_warning;
};
