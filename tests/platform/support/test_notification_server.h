/*
 * Stands in for the desktop's notification service so that a test can see what a program sent. The
 * constructor opens a named bus connection, puts this object at the service's path and claims the
 * service name. Incoming calls then reach handleMessage, which answers them itself and appends
 * each accepted Notify to the list behind received(). close() goes the other way, sending a signal
 * to the client. Construction does not fail loudly, so a test has to check registered() before it
 * relies on the server.
 */
#pragma once

// A desktop notification server for tests: owns org.freedesktop.Notifications on the session bus
// (through a connection of its own) and records every notification it is given.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One Notify call as it came in. The icon, the actions and the expiry time of the call are not
// kept.
struct ReceivedNotification {
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    QVariantMap hints;
    uint id = 0;

    // Empty when the sender gave no such hint.
    QString identifier() const { return hints.value(QStringLiteral("x-quorumdesk-identifier")).toString(); }
};

class TestNotificationServer : public QDBusVirtualObject {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");

    TestNotificationServer()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {
        // The object goes up before the name is claimed, so a client that sees the name appear
        // finds something answering at the path.
        m_registered = m_connection.isConnected() && m_connection.registerVirtualObject(path, this)
            && m_connection.registerService(service);
    }

    ~TestNotificationServer() override
    {
        // Undone in the reverse order: the name goes first, then the object, then the named
        // connection, so that a later server can open it anew.
        m_connection.unregisterService(service);
        m_connection.unregisterObject(path);
        QDBusConnection::disconnectFromBus(connectionName());
    }

    // What GetCapabilities answers.
    void setCapabilities(const QStringList &capabilities) { m_capabilities = capabilities; }

    // Whether the server owns the name on the bus.
    bool registered() const { return m_registered; }
    const QList<ReceivedNotification> &received() const { return m_received; }

    // As a user dismissing it: the server says the notification is closed.
    void close(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"));
        // Reason 2 is the notification specification's code for a dismissal by the user.
        signal << id << uint(2);
        m_connection.send(signal);
    }

    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"GetServerInformation\"><arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/>"
            "<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/></method>"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/></method>"
            "<signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // D-Bus lets a caller leave the interface out, so an empty one is accepted; for a foreign
        // one, false tells QtDBus the call was not handled.
        if (message.interface() != interface && !message.interface().isEmpty())
            return false;
        const QString member = message.member();
        if (member == QLatin1String("GetServerInformation")) {
            connection.send(message.createReply(QVariantList{QStringLiteral("test-notifications"),
                                                             QStringLiteral("Quorumdesk tests"), QStringLiteral("1"),
                                                             QStringLiteral("1.2")}));
            return true;
        }
        if (member == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(m_capabilities)));
            return true;
        }
        // The size check keeps the at() calls below in range; a Notify with another number of
        // arguments ends in the UnknownMethod reply.
        if (member == QLatin1String("Notify") && message.arguments().size() == 8) {
            const QVariantList args = message.arguments();
            ReceivedNotification n;
            n.appName = args.at(0).toString();
            n.replacesId = args.at(1).toUInt();
            n.summary = args.at(3).toString();
            n.body = args.at(4).toString();
            // A nested a{sv} arrives as a QDBusArgument still to be unpacked, hence the cast.
            n.hints = qdbus_cast<QVariantMap>(args.at(6).value<QDBusArgument>());
            // Zero replaces nothing and takes a new number, from 1 on. Calls replacing 0, 0 and 1
            // get the ids 1, 2 and 1, and leave three entries in the list.
            n.id = n.replacesId != 0 ? n.replacesId : ++m_lastId;
            // Recorded before the reply goes out, so a client that has its id can already find the
            // entry.
            m_received.append(n);
            connection.send(message.createReply(QVariant::fromValue(n.id)));
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    static QString connectionName() { return QStringLiteral("test-notification-server"); }

    QDBusConnection m_connection;
    bool m_registered = false;
    QList<ReceivedNotification> m_received;
    uint m_lastId = 0;
    QStringList m_capabilities{QStringLiteral("body"), QStringLiteral("sound")};
};
