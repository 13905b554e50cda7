#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class DevServer;

// What the account routes of the development backend keep: one account per signed-in address,
// made on its first request, with the user's own Anthropic key.

struct DevUser {
    qint64 id = 0;
    QString email;
    std::optional<QString> name;
    std::optional<QString> anthropicKey;
    QString createdAt;

    // The account record; the key itself never leaves the backend, only whether there is one.
    QJsonObject toJson() const;
};

class DevAccount : public QObject {
    Q_OBJECT
public:
    explicit DevAccount(QObject *parent = nullptr);

    // The state of a server (made with its routes).
    static DevAccount &of(DevServer &server);

    // The account of `email`, made now when there is none.
    DevUser &user(const QString &email);
    const DevUser *find(const QString &email) const;
    bool remove(const QString &email);

private:
    QList<DevUser> m_users;
    qint64 m_nextId = 1;
};
