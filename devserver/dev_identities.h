#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class DevServer;

// What the identity routes of the development backend keep: identities with their event types
// (one of each is there from the start, named after whoever signs in first), and the uploaded logos.

struct DevIdentity {
    QString slug;
    QString label;
    QString email; // "pending-…" until its Google account is connected
    QString publicToken;
    QString timezone;
    std::optional<QString> ekSourceIdentifier;
    // Each event type as the backend reports it, keyed by its field names.
    QList<QJsonObject> eventTypes;

    QJsonObject toJson() const;
};

struct DevUpload {
    QString path;
    QString filename;
    QString mimetype;
    QByteArray data;
};

class DevIdentities : public QObject {
    Q_OBJECT
public:
    // The identity and event type every server starts with.
    static inline const QString seededIdentitySlug = QStringLiteral("ann");
    static inline const QString seededEventTypeSlug = QStringLiteral("intro");

    explicit DevIdentities(QObject *parent = nullptr);

    // The state of a server (made with its routes).
    static DevIdentities &of(DevServer &server);

    const QList<DevIdentity> &identities() const { return m_identities; }
    DevIdentity *identity(const QString &slug);
    std::optional<QJsonObject> eventType(const QString &identitySlug, const QString &slug) const;
    void addIdentity(DevIdentity identity) { m_identities.append(std::move(identity)); }
    // What the Google consent flow does at its end: the identity gets its real address.
    bool connectIdentity(const QString &slug, const QString &email);
    // The first sign-in makes the seeded identity that person's: its address, and a label made of
    // the address's local part ("jane.doe@…" → "Jane Doe"). Later sign-ins leave it as it is.
    void claimSeededIdentity(const QString &email);
    static QString labelFromEmail(const QString &email);

    // The logo upload accepts "Authorization: Bearer <credential>" only; with no credential set
    // (the build setting is empty by default) every upload is refused.
    void setUploadCredential(const QByteArray &credential) { m_uploadCredential = credential; }
    const QByteArray &uploadCredential() const { return m_uploadCredential; }
    const QList<DevUpload> &uploads() const { return m_uploads; }
    void addUpload(DevUpload upload) { m_uploads.append(std::move(upload)); }
    const DevUpload *upload(const QString &path) const;

    // The settings a new event type gets (the backend's choice).
    static QJsonObject defaultEventType(const QString &slug, const QString &name, qint64 durationMin);

private:
    QList<DevIdentity> m_identities;
    QList<DevUpload> m_uploads;
    QByteArray m_uploadCredential;
    bool m_seededClaimed = false;
};
