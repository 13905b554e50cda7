#pragma once

// The poll window's views over the development backend and calendar folders in a temporary
// directory: the calendar access and selection the week grids need, and the booking links store
// with the backend's seeded identity.

#include "calendar/calendar_access.h"
#include "calendar/calendar_selection_store.h"
#include "platform/support/calendar_fixture.h"
#include "eventtypes/booking_links_store.h"
#include "support/poll_fixture.h"

namespace PollTest {

class WindowFixture : public PollFixture {
public:
    CalendarFixture calendars;
    std::unique_ptr<CalendarAccess> access;
    std::unique_ptr<CalendarSelectionStore> selection;
    std::unique_ptr<BookingLinksStore> links;

    WindowFixture()
    {
        calendars.addCalendar(QStringLiteral("home/main"), QStringLiteral("Main"));
        access = std::make_unique<CalendarAccess>(calendars.store());
        selection = std::make_unique<CalendarSelectionStore>(access->store(), calendars.preferences());
        links = std::make_unique<BookingLinksStore>(backend.options());
    }

    ~WindowFixture()
    {
        selection.reset();
        access.reset();
    }

    void loadIdentities() { QCoro::waitFor(links->refresh()); }

    PollContext windowContext(std::chrono::milliseconds reloadInterval = std::chrono::milliseconds(10000))
    {
        PollContext c = context(reloadInterval);
        c.calendarAccess = access.get();
        c.calendarSelection = selection.get();
        c.bookingLinks = links.get();
        return c;
    }
};

} // namespace PollTest
