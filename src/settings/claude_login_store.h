#pragma once

#include "backend/claude_records.h"
#include "backend/server_client.h"
#include "core/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// The backend's own login to Claude as the application sees it: the state the backend last
// reported and the text of the last failed request. The backend runs the login; this store starts
// it, forwards the code the user pastes, cancels it, and asks for the state once every poll interval
// while a login is running. One per process, owned by the shell and shown by the menu's Claude row,
// the Claude login sheet and the tour. GUI thread only.
class ClaudeLoginStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<ClaudeStatus> status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
public:
    // How often the state is asked for while a login runs.
    static constexpr std::chrono::milliseconds defaultPollInterval{1000};

    // The options of the store's own client: the AppDelegate's session, or a test's backend.
    explicit ClaudeLoginStore(ServerClient::Options options, QObject *parent = nullptr);
    ~ClaudeLoginStore() override;

    // Absent until the first successful status or start reply; afterwards always the latest reply.
    const std::optional<ClaudeStatus> &status() const { return m_status; }
    // describe() of the last failed request, without any prefix.
    const std::optional<QString> &lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }

    // None of these throws: a failure lands in lastError.

    // Asks for the current state; a success also clears lastError. Neither starts nor stops polling.
    QCoro::Task<> refresh();
    // Starts a login and, once the backend has answered, polls its state until it reports no login
    // running (or a poll fails).
    QCoro::Task<> startLogin();
    // Forwards the code exactly as given; the polling picks up what follows.
    QCoro::Task<> submitCode(QString code);
    // Stops polling, asks the backend to cancel (its failure is not reported), then refreshes.
    QCoro::Task<> cancel();

    // Opens the text as a URL in the browser; text that is no URL, or a URL the opener refuses, is
    // silently ignored.
    void openURL(const QString &text);

    // Whether a polling loop is running.
    bool isPolling() const { return m_polling; }
    // Tests shorten the poll interval; a running loop keeps the interval it started with.
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

signals:
    void statusChanged();
    void lastErrorChanged();

private:
    void startPolling();
    void stopPolling();
    QCoro::Task<> pollLoop(quint64 generation, std::chrono::milliseconds interval);
    // A status reply: its status on success, else its text as lastError. Whether it succeeded.
    bool publish(const Result<ClaudeStatus> &reply);
    void setStatus(const ClaudeStatus &status);
    void setLastError(const std::optional<QString> &error);

    std::optional<ClaudeStatus> m_status;
    std::optional<QString> m_lastError;
    ServerClient *m_server;
    // Raised by every start and stop of polling: a loop goes on only while its own number is the
    // current one, so a replaced loop ends at its next step without touching the state.
    quint64 m_pollGeneration = 0;
    bool m_polling = false;
    std::chrono::milliseconds m_pollInterval = defaultPollInterval;
};
