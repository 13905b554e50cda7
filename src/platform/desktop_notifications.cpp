#include "platform/desktop_notifications.h"

#include "core/result.h"
#include "platform/dbus_call.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace {

const QString appName = QStringLiteral("Quorumdesk");

// The three characters the notification markup gives a meaning.
QString escapedMarkup(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

} // namespace

DesktopNotifications &DesktopNotifications::shared()
{
    // Lives as long as the program; notifications may still be answered at exit.
    static DesktopNotifications *instance = new DesktopNotifications;
    return *instance;
}

DesktopNotifications::DesktopNotifications(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    m_connection.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                         SLOT(onClosed(uint, uint)));
}

DesktopNotifications::~DesktopNotifications()
{
    m_connection.disconnect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                            SLOT(onClosed(uint, uint)));
}

QCoro::Task<bool> DesktopNotifications::requestAuthorization()
{
    if (!m_connection.isConnected())
        co_return false;
    const QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetServerInformation"));
    const auto alive = aliveGuard(this);
    const QDBusMessage reply = co_await DBusCall::call(m_connection, message, callTimeout);
    if (!alive || reply.type() != QDBusMessage::ReplyMessage)
        co_return false;
    // A body the server reads as markup would let outside text (a voter's name) become links.
    const QDBusMessage answer = co_await DBusCall::call(
        m_connection, QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities")),
        callTimeout);
    if (!alive)
        co_return false;
    m_bodyMarkup = answer.type() == QDBusMessage::ReplyMessage
        && answer.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    co_return true;
}

QCoro::Task<bool> DesktopNotifications::post(Notification notification)
{
    if (!m_connection.isConnected())
        co_return false;
    const auto alive = aliveGuard(this);

    QVariantMap hints;
    hints.insert(identifierHint, notification.identifier);
    if (notification.playSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));

    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    message << appName << m_serverIds.value(notification.identifier, 0u) << QString() << notification.title
            << (m_bodyMarkup ? escapedMarkup(notification.body) : notification.body) << QStringList() << hints
            << qint32(-1);
    const QDBusMessage reply = co_await DBusCall::call(m_connection, message, callTimeout);
    if (!alive || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || reply.arguments().constFirst().metaType() != QMetaType::fromType<uint>())
        co_return false;
    m_serverIds.insert(notification.identifier, reply.arguments().constFirst().toUInt());
    co_return true;
}

std::optional<uint> DesktopNotifications::serverId(const QString &identifier) const
{
    const auto it = m_serverIds.constFind(identifier);
    if (it == m_serverIds.cend())
        return std::nullopt;
    return *it;
}

void DesktopNotifications::onClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    for (auto it = m_serverIds.begin(); it != m_serverIds.end();) {
        if (*it == id)
            it = m_serverIds.erase(it);
        else
            ++it;
    }
}
