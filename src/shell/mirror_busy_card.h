#pragma once

#include <QWidget>

class Preferences;
class QCheckBox;
class SyncCoordinator;

// The on/off switch for cross-calendar blockers. It only stores the user default that the sync
// cycle's blocker step reads, and runs one cycle whenever the shown value changes, whether the
// user flipped it here or the tour changed the same setting.
class MirrorBusyCard : public QWidget {
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("mirrorBusyAcrossCalendars");

    MirrorBusyCard(Preferences &preferences, SyncCoordinator &coordinator, QWidget *parent = nullptr);

    QCheckBox *toggle() const { return m_toggle; }
    bool mirrorBusy() const { return m_shown; }

    // Whether a change runs a sync cycle: only while the card is part of the menu (calendar access
    // granted), so that no cycle runs against calendars the program may not read.
    void setActive(bool active);

private:
    void follow();

    Preferences &m_preferences;
    SyncCoordinator &m_coordinator;
    QCheckBox *m_toggle;
    bool m_shown = false;
    bool m_active = true;
};
