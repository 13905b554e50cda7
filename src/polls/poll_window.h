#pragma once

#include "polls/poll_context.h"
#include "ui/window_host.h"

class BookingLinksStore;
class CalendarAccess;
class CalendarSelectionStore;
class PollView;

// The "Meeting Polls" window: one for the whole run, built on the first show() and only fronted on
// later ones (which keep the objects it was built with). Closing it hides it; the next show()
// brings back the same view with its state.
class PollWindow {
public:
    static PollWindow &shared();

    PollWindow();

    void show(CalendarAccess &calendarAccess, CalendarSelectionStore &calendarSelection, BookingLinksStore &bookingLinks);
    // The same with every part of the context given (tests, screenshots).
    void show(const PollContext &context);

    // The backend the window's views talk to when shown with the stores alone (tests).
    void setServerOptions(const ServerClient::Options &options) { m_serverOptions = options; }

    QWidget *window() const { return m_host.window(); }
    PollView *view() const;

private:
    WindowHost m_host;
    ServerClient::Options m_serverOptions;
};
