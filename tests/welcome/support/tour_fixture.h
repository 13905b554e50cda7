#pragma once

// A tour over stores of the test's own: settings in a temporary file, a calendar folder with two
// writable calendars and a read-only one, and a reach that records what the tour asks of the
// windows it does not know.

#include "support/welcome_test_support.h"

#include "calendar/calendar_selection_store.h"
#include "platform/support/calendar_fixture.h"
#include "welcome/local_concierge_service.h"
#include "welcome/welcome_reach.h"
#include "welcome/welcome_store.h"

#include <QStringList>

#include <memory>

struct TourFixture {
    CalendarFixture calendars;
    std::unique_ptr<CalendarStore> calendarStore;
    std::unique_ptr<CalendarSelectionStore> selection;
    std::unique_ptr<WelcomeStore> tour;
    // What the reach was asked for, in order: "eventTypes", "polls", "copy <slug>/<event type>".
    QStringList requests;
    QList<IdentityDTO> identities;

    TourFixture()
    {
        calendars.write(QStringLiteral("work/.displayname"), "Work");
        calendars.addCalendar(QStringLiteral("work/main"), QStringLiteral("Main"));
        calendars.write(QStringLiteral("home/.displayname"), "Home");
        calendars.addCalendar(QStringLiteral("home/family"), QStringLiteral("Family"));
        calendars.addCalendar(QStringLiteral("home/holidays"), QStringLiteral("Holidays"));
        calendars.write(QStringLiteral("home/holidays/.read-only"), "");
        calendarStore = calendars.store();
        selection = std::make_unique<CalendarSelectionStore>(*calendarStore, calendars.preferences());
        relaunch();
    }

    Preferences &preferences() { return calendars.preferences(); }

    // A new tour state over the same settings, as the next run of the program makes it.
    void relaunch()
    {
        tour.reset();
        tour = std::make_unique<WelcomeStore>(std::make_shared<LocalConciergeService>(), preferences());
    }

    // Everything the program has.
    WelcomeReach reach()
    {
        WelcomeReach r;
        r.openEventTypes = [this] { requests << QStringLiteral("eventTypes"); };
        r.openPollWindow = [this] { requests << QStringLiteral("polls"); };
        r.identities = [this] { return identities; };
        r.copyLink = [this](const IdentityDTO &identity, const EventTypeDTO &eventType) {
            requests << QStringLiteral("copy ") + identity.slug + u'/' + eventType.slug;
        };
        r.addIdentitySheet = true;
        r.calendarPickerSheet = true;
        r.claudeLoginSheet = true;
        return r;
    }

    static IdentityDTO identity(const QString &slug, const QStringList &eventTypes)
    {
        IdentityDTO identity;
        identity.slug = slug;
        identity.label = slug;
        identity.publicToken = slug + QStringLiteral("-token");
        for (const QString &type : eventTypes) {
            EventTypeDTO eventType;
            eventType.slug = type;
            eventType.name = type;
            identity.eventTypes.append(eventType);
        }
        return identity;
    }
};
