#pragma once

// The menu panel's shared objects over a calendar folder in a temporary directory and a
// development backend on loopback, all on the fixture's own preferences and session store.

#include "backend/auth_store.h"
#include "calendar/calendar_access.h"
#include "calendar/calendar_selection_store.h"
#include "calendar/sync_coordinator.h"
#include "core/preferences.h"
#include "devserver/dev_calendar_sync.h"
#include "devserver/dev_identities.h"
#include "devserver/dev_server.h"
#include "platform/calendarstore/calendar_store.h"
#include "settings/claude_login_store.h"
#include "eventtypes/booking_links_store.h"
#include "shell/menu_content_view.h"

#include <QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

class MenuFixture {
public:
    enum class Access { NotAsked, Granted, Denied };

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    DevServer server;
    AuthStore auth;
    // What the calendar access dialog answers, and how often it was asked.
    bool promptAnswer = true;
    int prompts = 0;
    std::unique_ptr<CalendarAccess> access;
    std::unique_ptr<CalendarSelectionStore> selection;
    std::unique_ptr<SyncCoordinator> coordinator;
    std::unique_ptr<BookingLinksStore> bookingLinks;
    std::unique_ptr<ClaudeLoginStore> claudeLogin;
    std::unique_ptr<MenuContentView> view;

    explicit MenuFixture(Access answered = Access::Granted)
    {
        preferences = std::make_unique<Preferences>(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        QDir(dir.path()).mkpath(QStringLiteral("calendars/personal/home"));
        if (answered != Access::NotAsked)
            preferences->setString(CalendarStore::accessKey,
                                   answered == Access::Granted ? QStringLiteral("granted") : QStringLiteral("denied"));
        server.listen(0);

        CalendarStore::Options store;
        store.rootPath = dir.filePath(QStringLiteral("calendars"));
        store.preferences = preferences.get();
        store.prompt = [this](CalendarStore::AccessRequest) -> QCoro::Task<std::optional<bool>> {
            ++prompts;
            co_return promptAnswer;
        };
        access = std::make_unique<CalendarAccess>(std::make_unique<CalendarStore>(store));
        selection = std::make_unique<CalendarSelectionStore>(access->store(), *preferences);
        SyncCoordinator::Options sync;
        sync.client = client();
        sync.preferences = preferences.get();
        coordinator = std::make_unique<SyncCoordinator>(access->store(), *selection, sync);
        bookingLinks = std::make_unique<BookingLinksStore>(client());
        claudeLogin = std::make_unique<ClaudeLoginStore>(client());
    }

    ~MenuFixture()
    {
        // The view refers to every store; the coordinator to the selection and the store.
        view.reset();
        claudeLogin.reset();
        bookingLinks.reset();
        coordinator.reset();
        selection.reset();
        access.reset();
    }

    ServerClient::Options client()
    {
        ServerClient::Options o;
        o.baseUrl = server.baseUrl();
        o.authStore = &auth;
        return o;
    }

    void signIn() { auth.setJWT(server.issueToken(QStringLiteral("ann@example.com"))); }

    MenuContentView &makeView(MenuContentView::Sheets sheets = {})
    {
        view = std::make_unique<MenuContentView>(*access, *coordinator, *bookingLinks, *selection, *claudeLogin, auth,
                                                 *preferences, std::move(sheets));
        return *view;
    }

    // An identity of the development backend with event types of (name, minutes).
    void addIdentity(const QString &slug, const QString &label, const QList<std::pair<QString, int>> &eventTypes)
    {
        DevIdentity identity;
        identity.slug = slug;
        identity.label = label;
        identity.email = slug + QStringLiteral("@example.com");
        identity.publicToken = QStringLiteral("tok-") + slug;
        identity.timezone = QStringLiteral("Europe/Berlin");
        for (const auto &[name, minutes] : eventTypes)
            identity.eventTypes << DevIdentities::defaultEventType(name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')),
                                                                   name, minutes);
        DevIdentities::of(server).addIdentity(identity);
    }
};
