#pragma once

#include <QObject>

// Process-wide signals between windows that do not know each other (the tour asks the menu to open
// its sheets). Senders emit, receivers connect; nobody owns the other.
class SignalHub : public QObject {
    Q_OBJECT
public:
    static SignalHub &shared();

signals:
    void welcomeOpenAddIdentity();
    void welcomeOpenCalendars();
    void welcomeOpenClaudeLogin();

private:
    SignalHub() = default;
};
