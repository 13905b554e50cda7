#pragma once

#include "backend/session_hooks.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class AuthStore;

// Keeps the session token fresh without asking the user and without the web engine in this
// process: on a repeating timer it runs the web parts' helper program, which loads the site's
// sign-in page on the shared browser profile, asks it for a new token, writes the token to its
// standard output and exits. The token is installed in the session store. It runs exactly while a
// session exists (the session store starts and stops it).
//
// The engine keeps most of what it allocated for as long as the process lives, even once its last
// page is gone; a helper that exits after each refresh gives all of it back.
class ProcessRefresher : public QObject, public SessionRefresher {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds refreshInterval = std::chrono::seconds(3000); // after a success
        std::chrono::milliseconds retryInterval = std::chrono::seconds(300);    // after a failure
        // The helper's whole run: starting, loading the page (at most 60 s) and the answer (30 s).
        std::chrono::milliseconds helperTimeout = std::chrono::seconds(120);
    };

    // The most a token may take on the helper's output.
    static constexpr qint64 maxTokenLength = 16 * 1024;

    // On AuthStore::shared() and the program's browser profile; never destroyed.
    static ProcessRefresher &shared();

    explicit ProcessRefresher(AuthStore &auth, QObject *parent = nullptr);
    ~ProcessRefresher() override;

    // Arms the timer at the refresh interval; a start while running only restarts that period.
    void start() override;
    // Drops the timer and ends a helper that is still running; its token is dropped as well.
    void stop() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    const Timing &timing() const { return m_timing; }
    // The browser profile's base folder handed to the helper (tests use a temporary one).
    void setProfileFolder(const QString &folder) { m_profileFolder = folder; }
    // The helper program; empty: found with the web parts (WebPartsLoader).
    void setHelperPath(const QString &path) { m_helperPath = path; }

    // A token as the helper hands it over: visible ASCII without white space, at most maxTokenLength.
    static bool isWellFormedToken(const QByteArray &token);

    bool isRunning() const { return m_running; }
    bool isRefreshing() const { return m_process != nullptr; }
    // The timer's current period; nullopt while stopped or while the helper runs.
    std::optional<std::chrono::milliseconds> period() const;

    // Runs the helper now, as a timer tick does (tests).
    void refreshNow() { refresh(); }

signals:
    // A refresh has ended and the timer is re-armed: with a new token installed, or without one.
    void refreshFinished(bool gotToken);

private:
    void refresh();
    void helperFinished(QProcess *process, bool exitedNormally);
    void finish(const std::optional<QString> &token);

    AuthStore &m_auth;
    Timing m_timing;
    QString m_profileFolder;
    QString m_helperPath;
    QTimer m_timer;
    QTimer m_deadline;
    QPointer<QProcess> m_process;
    bool m_running = false;
};
