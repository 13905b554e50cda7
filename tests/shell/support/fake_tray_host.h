#pragma once

// A tray host on the session bus for tests: it owns the StatusNotifierWatcher name that Qt looks
// for before it shows a tray icon over D-Bus, and records the icons that register with it. It runs
// on a thread of its own, because Qt asks it with blocking calls from the GUI thread.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker lock(&m_mutex);
        m_items.append(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

class FakeTrayHost {
public:
    // Owns the watcher's name on a connection of its own; false when the bus refused it.
    bool start()
    {
        m_thread.start();
        m_watcher.moveToThread(&m_thread);
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-tray-host"));
        if (!m_connection.isConnected())
            return false;
        return m_connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                               | QDBusConnection::ExportAllSignals)
            && m_connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }

    ~FakeTrayHost()
    {
        if (m_connection.isConnected()) {
            m_connection.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
            m_connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-tray-host"));
        m_thread.quit();
        m_thread.wait();
    }

    QStringList registeredItems() const { return m_watcher.items(); }

private:
    QThread m_thread;
    FakeStatusNotifierWatcher m_watcher;
    QDBusConnection m_connection{QString()};
};
