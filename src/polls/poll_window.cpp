#include "polls/poll_window.h"

#include "polls/poll_view.h"

#include <QCoreApplication>

PollWindow &PollWindow::shared()
{
    static PollWindow instance;
    return instance;
}

PollWindow::PollWindow() : m_host(QStringLiteral("Polls"), QStringLiteral("Meeting Polls"), QSize(980, 640)) {}

void PollWindow::show(CalendarAccess &calendarAccess, CalendarSelectionStore &calendarSelection,
                      BookingLinksStore &bookingLinks)
{
    PollContext context;
    context.client = m_serverOptions;
    context.calendarAccess = &calendarAccess;
    context.calendarSelection = &calendarSelection;
    context.bookingLinks = &bookingLinks;
    show(context);
}

void PollWindow::show(const PollContext &context)
{
    const bool first = !m_host.window();
    m_host.show([&context] { return new PollView(context); });
    if (first && this == &shared()) {
        // The window outlives every view but not the application object: it goes while the
        // application is torn down, before the statics.
        qAddPostRoutine([] { delete shared().m_host.window(); });
    }
}

PollView *PollWindow::view() const
{
    return window() ? window()->findChild<PollView *>() : nullptr;
}
