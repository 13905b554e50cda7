#pragma once

// An application delegate's surroundings for tests: settings, a calendar folder, a session store
// and a vote watcher of the test's own, and clients pointed at a development backend.

#include "backend/auth_store.h"
#include "core/preferences.h"
#include "devserver/dev_server.h"
#include "platform/desktop_notifications.h"
#include "polls/poll_vote_watcher.h"
#include "shell/app_delegate.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

struct AppFixture {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    AuthStore auth;
    DesktopNotifications notifications;
    std::unique_ptr<PollVoteWatcher> voteWatcher;

    AppFixture()
    {
        preferences = std::make_unique<Preferences>(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        QDir(dir.path()).mkpath(QStringLiteral("calendars/personal/home"));
    }

    // No tray icon; an access request is answered "no" without a dialog.
    AppDelegate::Options options(DevServer &server)
    {
        AppDelegate::Options o;
        o.calendarStore.rootPath = dir.filePath(QStringLiteral("calendars"));
        o.calendarStore.preferences = preferences.get();
        o.calendarStore.prompt = [](CalendarStore::AccessRequest) -> QCoro::Task<std::optional<bool>> { co_return false; };
        ServerClient::Options client;
        client.baseUrl = server.baseUrl();
        client.authStore = &auth;
        o.server = client;
        voteWatcher = std::make_unique<PollVoteWatcher>(client, *preferences, notifications);
        o.voteWatcher = voteWatcher.get();
        o.auth = &auth;
        o.preferences = preferences.get();
        o.useTray = false;
        return o;
    }
};
