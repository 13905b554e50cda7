#pragma once

#include "ui/window_host.h"
#include "welcome/welcome_reach.h"
#include "welcome/welcome_view.h"

#include <QPointer>

class CalendarSelectionStore;
class Preferences;
class WelcomeStore;

// The one tour window of the run, titled "Welcome to Quorumdesk", 900 × 620. The first show()
// builds it with the objects given; every later show() only fronts it (a closed window comes back
// as it was) and ignores its arguments. Closing hides it. The window goes away with the tour store
// it was built for.
class WelcomeWindow {
public:
    static WelcomeWindow &shared();

    void show(WelcomeStore &store, CalendarSelectionStore &calendarSelection, Preferences &preferences,
              const WelcomeReach &reach);
    // Hides the window when there is one.
    void close();

    // Null before the first show().
    QWidget *window() const { return m_host.window(); }
    WelcomeView *view() const { return m_view; }

private:
    WelcomeWindow();
    void discard();

    WindowHost m_host;
    QPointer<WelcomeView> m_view;
};
