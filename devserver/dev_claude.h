#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class DevServer;

// The backend's own login to Claude, as the development backend plays it: start hands out a login
// address and waits for a code; the right code connects, a wrong one keeps waiting with an error;
// cancel ends the wait. The provider's page is /dev/claude/authorize, which shows the one code
// that is accepted.
class DevClaude : public QObject {
    Q_OBJECT
public:
    static inline const QString acceptedCode = QStringLiteral("dev-claude-code-1234");

    using QObject::QObject;

    // The state of a server (made with its routes).
    static DevClaude &of(DevServer &server);

    enum class Submitted {
        Accepted,
        WrongCode,
        NotWaiting,
    };

    // The status record: inFlight, status, url, needsCode, errorMessage, credentialsPresent.
    QJsonObject status() const;
    void start(const QUrl &loginUrl);
    Submitted submit(const QString &code);
    // Ends a running login; without one nothing changes.
    void cancel();

    bool credentialsPresent() const { return m_credentialsPresent; }
    // Test hook: a connection made earlier.
    void setCredentialsPresent(bool present) { m_credentialsPresent = present; }

    static inline const QString wrongCodeMessage =
        QStringLiteral("That code was not accepted. Copy the whole code and try again.");

private:
    QString m_status = QStringLiteral("idle");
    bool m_inFlight = false;
    bool m_needsCode = false;
    std::optional<QString> m_url;
    std::optional<QString> m_errorMessage;
    bool m_credentialsPresent = false;
};
