/*
 * Keeps a single window for the whole run, creates its ProposalView through a factory handed to
 * the WindowHost, and ties the window's deletion to the teardown of the application object.
 */
#include "eventtypes/proposal_window.h"

#include "eventtypes/proposal_view.h"
#include "ui/window_host.h"

#include <QCoreApplication>
#include <QPointer>

ProposalWindow::ProposalWindow()
    : m_host(std::make_unique<WindowHost>(QStringLiteral("Propose"), QStringLiteral("Propose Times"), QSize(920, 620)))
{
}

ProposalWindow::~ProposalWindow() = default;

ProposalWindow &ProposalWindow::shared()
{
    static ProposalWindow instance;
    return instance;
}

void ProposalWindow::show(CalendarAccess &calendarAccess, BookingLinksStore &bookingLinks,
                          CalendarSelectionStore &calendarSelection)
{
    // Read before the host's show(), which creates the window; afterwards it could not tell the
    // first call, and the cleanup routine would be registered again each time.
    const bool first = !m_host->window();
    m_host->show([&] { return new ProposalView(calendarAccess, bookingLinks, calendarSelection, m_serverOptions); });
    if (first) {
        // The window outlives every view but not the application object: it goes while the
        // application is torn down, before the statics.
        qAddPostRoutine([] { delete shared().m_host->window(); });
    }
}

QWidget *ProposalWindow::window() const
{
    return m_host->window();
}

ProposalView *ProposalWindow::view() const
{
    return m_host->window() ? m_host->window()->findChild<ProposalView *>() : nullptr;
}
