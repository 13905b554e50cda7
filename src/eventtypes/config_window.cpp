#include "eventtypes/config_window.h"

#include "eventtypes/event_config_view.h"

ConfigWindow &ConfigWindow::shared()
{
    // Never destroyed: the window lives until the process ends, past the application object.
    static ConfigWindow *instance = new ConfigWindow;
    return *instance;
}

ConfigWindow::ConfigWindow(ServerClient::Options serverOptions)
    : m_serverOptions(std::move(serverOptions))
    , m_host(QStringLiteral("EventTypes"), QStringLiteral("Event Type Settings"), QSize(720, 560))
{
}

void ConfigWindow::show(BookingLinksStore &bookingLinks)
{
    m_host.show([&] {
        m_view = new EventConfigView(bookingLinks, m_serverOptions);
        return m_view.data();
    });
}

EventConfigView *ConfigWindow::view() const
{
    return m_view;
}
