#pragma once

// A file manager for tests: owns org.freedesktop.FileManager1 on the session bus (through a
// connection of its own) and records the items each ShowItems call asks it to show.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>

class TestFileManager : public QDBusVirtualObject {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");
    static inline const QString interface = QStringLiteral("org.freedesktop.FileManager1");

    struct Call {
        QStringList uris;
        QString startupId;
    };

    TestFileManager()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {
        m_registered = m_connection.isConnected() && m_connection.registerVirtualObject(path, this)
            && m_connection.registerService(service);
    }

    ~TestFileManager() override
    {
        m_connection.unregisterService(service);
        m_connection.unregisterObject(path);
        QDBusConnection::disconnectFromBus(connectionName());
    }

    bool registered() const { return m_registered; }
    const QList<Call> &calls() const { return m_calls; }

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\">"
                              "<method name=\"ShowItems\"><arg type=\"as\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/></method>"
                              "</interface>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != interface && !message.interface().isEmpty())
            return false;
        if (message.member() == QLatin1String("ShowItems") && message.signature() == QLatin1String("ass")) {
            m_calls.append({message.arguments().at(0).toStringList(), message.arguments().at(1).toString()});
            connection.send(message.createReply());
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }

private:
    static QString connectionName() { return QStringLiteral("test-file-manager"); }

    QDBusConnection m_connection;
    bool m_registered = false;
    QList<Call> m_calls;
};
