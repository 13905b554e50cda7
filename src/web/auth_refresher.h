#pragma once

#include "backend/session_hooks.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <chrono>
#include <functional>
#include <optional>

class AuthStore;

class WebProfile;

// Keeps the session token fresh without asking the user: a hidden page on the site's sign-in page
// shares the sign-in sheet's browser session, and on a repeating timer the refresher asks that
// page's authentication object for a new token and installs it in the session store. It runs
// exactly while a session exists (the session store starts and stops it).
class AuthRefresher : public QObject, public SessionRefresher {
    Q_OBJECT
public:
    // How long things take; tests shorten them.
    struct Timing {
        std::chrono::milliseconds refreshInterval = std::chrono::seconds(3000); // after a success
        std::chrono::milliseconds retryInterval = std::chrono::seconds(300);    // after a failure
        std::chrono::milliseconds answerTimeout = std::chrono::seconds(30);     // the token script's answer
        std::chrono::milliseconds pollInterval = std::chrono::milliseconds(200); // looking for that answer
        std::chrono::milliseconds loadTimeout = std::chrono::seconds(60);      // loading the refresh page
    };

    // The token script. Its promise settles to the new token, or to null when the page has no
    // session or asking for a token failed.
    static const QString tokenScript;

    // On AuthStore::shared() and WebProfile::shared(); never destroyed.
    static AuthRefresher &shared();

    AuthRefresher(AuthStore &auth, WebProfile &profile, QObject *parent = nullptr);
    // Hands each new token to `deliver` instead of a session store (the refresh helper process).
    AuthRefresher(std::function<void(const QString &)> deliver, WebProfile &profile, QObject *parent = nullptr);
    ~AuthRefresher() override;

    // Makes the hidden page and loads the refresh page unless it exists, then arms the timer at the
    // refresh interval. A start while running only restarts that period.
    void start() override;
    // Drops the timer and the page. A token still on its way is dropped as well.
    void stop() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    const Timing &timing() const { return m_timing; }

    // The site's sign-in page with silent=1.
    static QUrl refreshPageURL();

    bool isRunning() const { return m_page != nullptr; }
    bool isLoaded() const { return m_isLoaded; }
    // The timer's current period; nullopt while stopped.
    std::optional<std::chrono::milliseconds> period() const;
    QWebEnginePage *page() const { return m_page; }

signals:
    // A refresh has ended and the timer is re-armed: with a new token installed, or without one.
    void refreshFinished(bool gotToken);

private:
    void loadRefreshPage();
    void scheduleTimer(std::chrono::milliseconds period);
    QCoro::Task<> refresh();
    void pageLoadFinished(bool ok);

    std::function<void(const QString &)> m_deliver;
    WebProfile &m_profile;
    Timing m_timing;
    QPointer<QWebEnginePage> m_page;
    QTimer m_timer;
    QTimer m_loadTimer;
    bool m_isLoaded = false;
    bool m_pendingRefreshAfterLoad = false;
    bool m_loadFailed = false;
    bool m_refreshing = false;
    // Counts stops, so a refresh that began before one leaves no trace.
    quint64 m_run = 0;
    int m_ticket = 0;
};
