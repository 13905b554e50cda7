#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// Local notifications through the desktop's notification server (org.freedesktop.Notifications on
// the session bus).
//
// That interface knows notifications only by the number the server hands out, so each of ours has
// an identifier of our own: it travels in the hint "x-quorumdesk-identifier", and a later
// notification with the same identifier replaces the one still on screen (its number goes out as
// replaces_id). Numbers of notifications the server reports closed are forgotten.
//
// GUI thread only. Nothing here waits on the GUI thread: every call is an asynchronous D-Bus call.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString identifierHint = QStringLiteral("x-quorumdesk-identifier");

    // How long a call may take before it counts as unanswered.
    static constexpr std::chrono::milliseconds callTimeout{5000};

    struct Notification {
        QString identifier;
        QString title;
        QString body;
        // Asks the server for its usual sound for a new message.
        bool playSound = true;
    };

    // The process-wide instance on the session bus.
    static DesktopNotifications &shared();

    explicit DesktopNotifications(QDBusConnection connection = QDBusConnection::sessionBus(),
                                  QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // Whether notifications can be shown: true when a notification server answers on the bus. Also
    // learns whether the server reads bodies as markup.
    QCoro::Task<bool> requestAuthorization();

    // Shows the notification at once; its texts are plain (a body goes escaped to a server that
    // reported "body-markup" to the last requestAuthorization()). False when the server did not take it.
    QCoro::Task<bool> post(Notification notification);

    // The server's number of the notification still on screen under this identifier, if any.
    std::optional<uint> serverId(const QString &identifier) const;

private slots:
    void onClosed(uint id, uint reason);

private:

    QDBusConnection m_connection;
    QHash<QString, uint> m_serverIds;
    bool m_bodyMarkup = false;
};
