#pragma once

#include <QObject>

// For the start-up benchmark: with QUORUMDESK_STARTUP_PROBE set, prints "first-window <ns>" (the
// wall clock in nanoseconds since the epoch) once the first window is exposed; with the value
// "exit" the program then ends. Does nothing otherwise.
class StartupProbe : public QObject {
    Q_OBJECT
public:
    static constexpr const char *variable = "QUORUMDESK_STARTUP_PROBE";

    // Installs the probe on the application when the variable is set.
    static void installIfAsked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    bool m_exit = false;
};
