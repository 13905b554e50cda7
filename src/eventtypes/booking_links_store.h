#pragma once

#include "backend/identity_records.h"
#include "backend/server_client.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

// The one cache of the signed-in user's identities with their event types, exactly as the backend
// last listed them, and the one place that turns an event type into its public booking link on the
// clipboard. It only reads from the backend. GUI thread only.
class BookingLinksStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<IdentityDTO> identities READ identities NOTIFY identitiesChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QString lastCopied READ lastCopiedText NOTIFY lastCopiedChanged)
public:
    // How long the confirmation of a copy stays.
    static constexpr std::chrono::milliseconds copyConfirmationDuration{2500};

    // The options of the store's own client: the AppDelegate's session, or a test's backend.
    explicit BookingLinksStore(ServerClient::Options options, QObject *parent = nullptr);
    ~BookingLinksStore() override;

    // The identities in the backend's order; replaced whole by every successful refresh.
    const QList<IdentityDTO> &identities() const { return m_identities; }
    // The text of the last failed refresh; cleared by the next successful one.
    const std::optional<QString> &lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    // The confirmation of the last copy; gone once the confirmation time after the latest copy
    // has passed.
    const std::optional<QString> &lastCopied() const { return m_lastCopied; }
    QString lastCopiedText() const { return m_lastCopied.value_or(QString()); }

    // Loads the identities. Never throws: a failure lands in lastError and keeps the list.
    // Overlapping refreshes are not coalesced; each publishes its own outcome when it ends.
    // Gives whether the list was loaded, so a caller that just wrote knows whether it shows the write.
    QCoro::Task<bool> refresh();
    // A session has begun: a failed refresh that the backend refused for want of one no longer
    // holds, and lastError goes until the next refresh says otherwise.
    void dropUnauthorizedError();

    // Puts the booking link of `eventType` of `identity` on the clipboard as plain text and shows
    // the confirmation.
    void copyLink(const IdentityDTO &identity, const EventTypeDTO &eventType);

    // The public booking link: the backend base URL, then "book", the public token and the event
    // type's slug, each one percent-encoded path segment.
    static QString bookingLink(const QUrl &baseUrl, const QString &publicToken, const QString &slug);

    // Tests shorten the confirmation time.
    void setCopyConfirmationDuration(std::chrono::milliseconds duration);

signals:
    void identitiesChanged();
    void lastErrorChanged();
    void lastCopiedChanged();

private:
    QUrl baseUrl() const;
    void setLastError(const std::optional<QString> &error);
    void setLastCopied(const std::optional<QString> &copied);

    QList<IdentityDTO> m_identities;
    std::optional<QString> m_lastError;
    bool m_lastErrorUnauthorized = false;
    std::optional<QString> m_lastCopied;
    QUrl m_baseUrl; // empty: the build's backend base URL
    ServerClient *m_server;
    // Restarted by every copy, so a clear due for an earlier copy never removes a later one's text.
    QTimer m_copyClearTimer;
};
