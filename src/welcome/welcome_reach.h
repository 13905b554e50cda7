#pragma once

#include "backend/identity_records.h"

#include <QList>

#include <functional>

// How the tour reaches what lies outside it: the event-type and poll windows, the booking links
// and the sheets of the panel. The application delegate fills it in; the tour knows none of those
// parts itself. Where something is missing (an empty callable, a sheet the panel cannot present)
// the call to action that needs it is hidden.
struct WelcomeReach {
    std::function<void()> openEventTypes;
    std::function<void()> openPollWindow;
    // The identities with their event types as last loaded, and the copy of one booking link.
    std::function<QList<IdentityDTO>()> identities;
    std::function<void(const IdentityDTO &, const EventTypeDTO &)> copyLink;
    // Whether the panel presents a sheet for each of the tour's three requests.
    bool addIdentitySheet = false;
    bool calendarPickerSheet = false;
    bool claudeLoginSheet = false;
};
