#include "polls/poll_window.h"

#include "polls/poll_view.h"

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
    context.calendarAccess = &calendarAccess;
    context.calendarSelection = &calendarSelection;
    context.bookingLinks = &bookingLinks;
    show(context);
}

void PollWindow::show(const PollContext &context)
{
    m_host.show([&context] { return new PollView(context); });
}

PollView *PollWindow::view() const
{
    return window() ? window()->findChild<PollView *>() : nullptr;
}
