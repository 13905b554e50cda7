#pragma once

#include "backend/account_records.h"
#include "backend/claude_records.h"
#include "backend/event_type_records.h"
#include "backend/identity_records.h"
#include "backend/poll_message_records.h"
#include "backend/poll_records.h"
#include "backend/proposal_records.h"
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

    // Polls. Slot dates go out in the client's date form, in the order given, duplicates kept.

    // Creates a poll and gives its voter link (the reply names no id: the poll list does).
    // Refusals carry the reply body; a reply that does not decode gives the decoder's own error.
    QCoro::Task<QString> createPoll(QString identitySlug, QString title, std::optional<QString> description,
                                    qint64 durationMin, bool useMeet, QList<QDateTime> slotStarts,
                                    std::optional<QList<PollInviteeDTO>> invitees);
    // The user's polls in the backend's order; one summary that does not decode fails the whole list.
    QCoro::Task<QList<PollSummary>> listPolls();
    // One poll with its votes and tally.
    QCoro::Task<PollDetail> getPoll(qint64 id);
    // Saves the poll's whole editable state. Signs out on 401; the reply body is ignored.
    QCoro::Task<> patchPoll(qint64 id, PollPatch patch);
    // Adds slots: `currentPatch` goes out unchanged but for its addSlots, which become `slots`
    // (an empty list when there are none).
    QCoro::Task<> addPollSlots(qint64 id, QList<QDateTime> slotStarts, PollPatch currentPatch);
    // E-mails the invitations and gives how many went out.
    QCoro::Task<qint64> sendPollInvites(qint64 id);
    // Signs out on 401; the reply body is ignored.
    QCoro::Task<> deletePoll(qint64 id);

    // Talking to a poll's voters. None of these signs out on 401; refusals carry the reply body
    // (the backend's message) and a reply that does not decode gives the decoder's own error.
    // Partial failures come back inside a successful reply.

    // Closes the poll on the winning slot; the announcement goes out only with both texts given.
    QCoro::Task<PollCloseResult> closePoll(qint64 id, QDateTime winningSlot, std::optional<QString> announcementSubject,
                                           std::optional<QString> announcementBody);
    // The AI drafts; each may take the backend up to 90 s.
    QCoro::Task<AIAnnounceResult> aiAnnouncePoll(qint64 id, QDateTime winningSlot, QString guidance);
    QCoro::Task<AISuggestResult> aiSuggestNudge(qint64 id, QString guidance);
    QCoro::Task<AIFollowupResult> aiFollowupDraft(qint64 id, QString docUrl, QString guidance);
    QCoro::Task<NudgeResult> sendNudge(qint64 id, NudgeRequest request);
    // Shares the document and e-mails every recipient; may take the backend up to 120 s.
    QCoro::Task<FollowupResult> sendFollowup(qint64 id, FollowupRequest request);

    // Time proposals.

    // Creates a proposal page for the slots and gives its link as sent. A 401 does not sign out;
    // refusals carry the reply body.
    QCoro::Task<QString> createProposal(QString identitySlug, QString eventSlug, QList<QDateTime> slotStarts);

    // The user's own account. Every one of these signs out on 401.

    QCoro::Task<UserMe> fetchMe();
    // Everything the backend holds for the user, as the reply's bytes, unparsed.
    QCoro::Task<QByteArray> exportUserData();
    // Stores the key exactly as given; refusals carry the reply body.
    QCoro::Task<> setAnthropicKey(QString key);
    QCoro::Task<> clearAnthropicKey();
    // Deletes the account; signing out afterwards is the caller's step.
    QCoro::Task<> deleteAccount();

    // The backend's own login to Claude. Status and start leave the session alone on 401; submit
    // and cancel sign out on 401 and ignore the reply body.

    QCoro::Task<ClaudeStatus> claudeStatus();
    QCoro::Task<ClaudeStatus> claudeStartLogin();
    QCoro::Task<> claudeSubmitCode(QString code);
    QCoro::Task<> claudeCancelLogin();

    // The file name as it goes into the upload's part header: double quotes and control
    // characters become underscores, so a name can neither end the quoted value nor start a
    // header line of its own. Nothing else is changed.
    static QString uploadFileName(const QString &filename);

private:
    std::shared_ptr<ServerConnection> m_connection;
};
