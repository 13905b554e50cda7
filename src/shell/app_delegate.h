#pragma once

#include <QObject>

class QSystemTrayIcon;

// Owns every long-lived object of the running program and runs the launch sequence from the event
// loop.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // Creates the tray icon and starts the launch task; returns at once.
    void start();

private:
    QSystemTrayIcon *m_statusItem = nullptr;
};
