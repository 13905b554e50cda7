#pragma once

#include "backend/server_client.h"
#include "ui/window_host.h"

#include <QPointer>

class BookingLinksStore;
class EventConfigView;

// The host of the "Event Type Settings" window: one window for the run, built on the first show()
// and only fronted on the next ones, with its selection and unsaved edits as the user left them.
class ConfigWindow {
public:
    static ConfigWindow &shared();

    // Tests point the window's backend clients at a development backend.
    explicit ConfigWindow(ServerClient::Options serverOptions = {});

    // Fronts the window, building it the first time around the given store; later calls keep the
    // store the window was built with.
    void show(BookingLinksStore &bookingLinks);

    QWidget *window() const { return m_host.window(); }
    EventConfigView *view() const;

private:
    ServerClient::Options m_serverOptions;
    WindowHost m_host;
    QPointer<EventConfigView> m_view;
};
