#pragma once

#include "backend/event_type_records.h"
#include "backend/identity_records.h"
#include "backend/server_error.h"
#include "backend/sync_records.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

class AuthStore;
class ServerConnection;

// The backend client: one typed operation per backend endpoint. Every owner of backend traffic
// makes its own client; clients share nothing but the session token, which each request reads
// afresh from the keychain.
//
// Operations are coroutines that may be awaited together: several requests of one client can be
// in flight at once and their replies arrive in any order. Each sends exactly once and throws
// ServerError when the call does not succeed (see server_error.h for the cases). A request that
// is still in flight when its client goes away runs to its end; the caller checks its own
// lifetime after the await as usual.
class ServerClient : public QObject {
    Q_OBJECT
public:
    // Where the client talks to and whom it signs out; production leaves everything at its default.
    struct Options {
        QUrl baseUrl;                                // empty: AppConfig::v2ServerURL()
        AuthStore *authStore = nullptr;              // null: AuthStore::shared()
        std::optional<QByteArray> uploadCredential;  // absent: the build setting
        double timeoutScale = 1.0;                   // tests shorten every time-out by this factor
    };

    using CreateIdentityResult = ::CreateIdentityResult;
    using CreatedIdentity = ::CreatedIdentity;

    explicit ServerClient(QObject *parent = nullptr);
    explicit ServerClient(Options options, QObject *parent = nullptr);
    ~ServerClient() override;

    // Calendar sync.

    // Reports the free windows (start, end) in the given order. Signs out on 401.
    QCoro::Task<> postSync(QList<std::pair<QDateTime, QDateTime>> windows);
    // Reports the calendar accounts in the given order. Signs out on 401.
    QCoro::Task<> postSources(QList<SourceDTO> sources);
    // Hands over the wanted placeholders; the backend says what it changed. Time-out 240 s.
    QCoro::Task<BlockersResult> syncBlockers(QList<DesiredBlocker> blockers);
    // The bookings made since `since`, in the backend's order.
    QCoro::Task<QList<BookingDTO>> fetchBookings(QDateTime since);

    // Identities, event types and logos.

    // Creates an identity; its Google account is connected at the returned oauthStartUrl.
    // Signs out on 401; refusals carry the reply body.
    QCoro::Task<CreateIdentityResult> createIdentity(QString label, QString timezone);
    // The user's identities with their event types. Signs out on 401.
    QCoro::Task<QList<IdentityDTO>> fetchIdentities();
    // Uploads a booking-page logo with the upload credential (not the session token); a 401 does
    // not sign out, and a reply that does not decode gives the decoder's own error.
    QCoro::Task<UploadResult> uploadLogo(QByteArray data, QString filename, QString mimetype);
    // The three event-type writes; each signs out on 401 and ignores the reply body.
    QCoro::Task<> updateEventType(EventTypeUpdate update);
    QCoro::Task<> createEventType(EventTypeCreate create);
    QCoro::Task<> deleteEventType(QString identitySlug, QString eventSlug);

    // The file name as it goes into the upload's part header: double quotes and control
    // characters become underscores, so a name can neither end the quoted value nor start a
    // header line of its own. Nothing else is changed.
    static QString uploadFileName(const QString &filename);

private:
    std::shared_ptr<ServerConnection> m_connection;
};
