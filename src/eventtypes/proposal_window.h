#pragma once

#include "backend/server_client.h"

#include <memory>
#include <optional>

class BookingLinksStore;
class CalendarAccess;
class CalendarSelectionStore;
class ProposalView;
class WindowHost;

// The one "Propose Times" window (920 × 620) of the run, built on the first show() and fronted on
// the next ones; its ProposalView and that view's state live until the program ends.
class ProposalWindow {
public:
    static ProposalWindow &shared();

    void show(CalendarAccess &calendarAccess, BookingLinksStore &bookingLinks, CalendarSelectionStore &calendarSelection);

    // The window and its view, or null before the first show().
    QWidget *window() const;
    ProposalView *view() const;

    // Where the view's own client talks to (tests); takes effect when the window is built.
    void setServerOptions(std::optional<ServerClient::Options> options) { m_serverOptions = std::move(options); }

private:
    ProposalWindow();
    ~ProposalWindow();

    std::unique_ptr<WindowHost> m_host;
    std::optional<ServerClient::Options> m_serverOptions;
};
