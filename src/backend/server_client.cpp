/*
 * Turns each backend operation into one HTTP request and its reply into a typed result. The public
 * methods are thin: they pass their arguments and a shared pointer to the connection to a free
 * function in the unnamed namespace, so a suspended call never refers to the client object. The
 * coroutines there keep one order: build the request, add a body if there is one, send, judge the
 * status, decode. Endpoints differ in what a 401 does to the session, in the status rule, the
 * decoder and the time-out. The calls of one client share m_connection, made in the constructor.
 */
#include "backend/server_client.h"

#include "backend/app_config.h"
#include "backend/auth_store.h"
#include "backend/server_connection.h"
#include "core/build_config.h"
#include "core/iso_date.h"

#include <QUrlQuery>
#include <QUuid>

namespace {

using Connection = std::shared_ptr<ServerConnection>;

// These limits are handed to setTimeout on the single request, before it is sent. They are written
// unscaled, since the scale factor is given to the connection in the constructor.
constexpr std::chrono::seconds blockerSyncTimeout{240};
// The backend drafts with an AI model, which may take a while.
constexpr std::chrono::seconds aiDraftTimeout{90};
// The backend shares the document with every recipient one by one before it answers.
constexpr std::chrono::seconds followupTimeout{120};

// Paths are relative, without a leading slash, and c->url() makes the full address. The three
// event-type writes share one path and differ only in HTTP method and body.
const QString eventTypesPath = QStringLiteral("api/event-types");
const QString anthropicKeyPath = QStringLiteral("api/user/anthropic-key");
const QString claudeStatusPath = QStringLiteral("api/admin/claude/status");
// The fixed body of the Claude calls that carry nothing.
const QByteArray emptyObjectBody = QByteArrayLiteral("{}");

// Every coroutine in this namespace takes its arguments by value. They then live in the coroutine
// frame across each co_await, whereas a reference could point at something the caller has already
// destroyed.
QCoro::Task<> postSyncOn(Connection c, QList<std::pair<QDateTime, QDateTime>> windows)
{
    // Fetching the session token makes this step awaitable, so the call can suspend here before
    // its body exists; `windows` must still be alive afterwards.
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/sync")), "POST");
    SyncRequest body;
    body.windows.reserve(windows.size());
    // Each pair becomes one entry with both dates as text. Nothing is sorted, merged or dropped,
    // so an empty list goes out as a request with no windows.
    for (const auto &[start, end] : windows)
        body.windows.append({IsoDate::withMilliseconds(start), IsoDate::withMilliseconds(end)});
    request.body = Json::toBytes(body.toJson());
    // The request is moved away and must not be touched afterwards, while `c` is passed as it is,
    // so this frame keeps its own share of the connection.
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    requirePlainStatus(reply);
}

// Takes the same steps as postSyncOn; the list is moved into a SourcesRequest, which gives the
// body its JSON form.
QCoro::Task<> postSourcesOn(Connection c, QList<SourceDTO> sources)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/sources")), "POST");
    request.body = Json::toBytes(SourcesRequest{std::move(sources)}.toJson());
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    requirePlainStatus(reply);
}

// Unlike the two calls above, this one keeps the session on a 401, so a refused placeholder sync
// does not sign the user out.
QCoro::Task<BlockersResult> syncBlockersOn(Connection c, QList<DesiredBlocker> blockers)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/blockers/sync")), "POST");
    c->setTimeout(request, blockerSyncTimeout);
    request.body = Json::toBytes(BlockersRequest{std::move(blockers)}.toJson());
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    // The status has to be judged before decoding; otherwise the body of a refusal would be read
    // as if it were a result.
    requirePlainStatus(reply);
    co_return decodeReply<BlockersResult>(reply, &BlockersResult::read);
}

QCoro::Task<QList<BookingDTO>> fetchBookingsOn(Connection c, QDateTime since)
{
    // The query is put on a local copy of the address before authed builds the request from it,
    // giving api/bookings?since= followed by the date text.
    QUrl url = c->url(QStringLiteral("api/bookings"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("since"), IsoDate::withMilliseconds(since));
    url.setQuery(query);
    OutgoingRequest request = co_await c->authed(url, "GET");
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requirePlainStatus(reply);
    // The reply wraps the list in an object; callers get only the list inside it.
    co_return decodeReply<BookingsResponse>(reply, &BookingsResponse::read).bookings;
}

QCoro::Task<CreateIdentityResult> createIdentityOn(Connection c, QString label, QString timezone)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/identities")), "POST");
    request.body = Json::toBytes(CreateIdentityBody{std::move(label), std::move(timezone)}.toJson());
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    // The detailed rule is used where the backend's own words about a refusal matter to the
    // caller, as the error then carries the reply body.
    requireDetailedStatus(reply);
    co_return decodeReply<CreateIdentityResult>(reply, &CreateIdentityResult::read);
}

QCoro::Task<QList<IdentityDTO>> fetchIdentitiesOn(Connection c)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/identities")), "GET");
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    requirePlainStatus(reply);
    co_return decodeReply<IdentitiesResponse>(reply, &IdentitiesResponse::read).identities;
}

// Builds a form with a single part named "file". For boundary B, data xyz, name a.png and type
// image/png the lines are --B, the Content-Disposition line, Content-Type: image/png, an empty
// line, xyz and --B--, each ended by CR LF.
QByteArray multipartBody(const QByteArray &boundary, const QByteArray &data, const QString &filename,
                         const QString &mimetype)
{
    QByteArray body;
    // The extra 256 bytes are room for the delimiters and part headers. It is only an estimate: a
    // longer file name makes the array grow and does no harm.
    body.reserve(data.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + ServerClient::uploadFileName(filename).toUtf8()
        + "\"\r\n";
    // The second CR LF is the empty line that ends the part's headers; without it the data would
    // be read as more headers.
    body += "Content-Type: " + mimetype.toUtf8() + "\r\n\r\n";
    body += data;
    // The CR LF in front belongs to the delimiter, not to the file, so the uploaded bytes stay
    // exact. The two dashes after the boundary mark the end of the form.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

// Starts from c->request instead of authed, because this endpoint takes the upload credential and
// the session token must not be sent. A 401 here therefore says nothing about the session, which
// is why it is kept.
QCoro::Task<UploadResult> uploadLogoOn(Connection c, QByteArray data, QString filename, QString mimetype)
{
    OutgoingRequest request = c->request(c->url(QStringLiteral("api/uploads/logo")), "POST");
    request.request.setRawHeader("Authorization", "Bearer " + c->uploadCredential());
    // A fresh random UUID makes it practically impossible for the boundary to occur in the image
    // data. The prefix has 9 characters and the UUID 36, so the 45 together stay below the 70 that
    // MIME allows.
    const QByteArray boundary =
        "boundary-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    // The header must name the very boundary the body is built with, so both use the same
    // variable.
    request.request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = multipartBody(boundary, data, filename, mimetype);
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requireDetailedStatus(reply);
    co_return decodeReplyOrDecoderError<UploadResult>(reply, &UploadResult::read);
}

// Sends a request built by an operation, signs out on 401 and judges by the no-content rule; the
// reply body is never decoded.
QCoro::Task<> sendNoContent(Connection c, OutgoingRequest request)
{
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    requireNoContentStatus(reply);
}

// The writes whose reply is ignored: the standard request with `body` (none when empty), through
// sendNoContent.
QCoro::Task<> noContentCall(Connection c, QString path, QByteArray method, QByteArray body = {})
{
    // Every caller passes a ready path and finished body bytes, so this function knows nothing of
    // the records behind them.
    OutgoingRequest request = co_await c->authed(c->url(path), method);
    request.body = std::move(body);
    co_await sendNoContent(c, std::move(request));
}

// The suffix brings its own slash: id 42 with "/close" gives api/polls/42/close, and without a
// suffix the path names the poll itself.
QString pollPath(qint64 id, const QString &suffix = {})
{
    return QStringLiteral("api/polls/") + QString::number(id) + suffix;
}

// Gives one text per start in the same order, so two equal starts give two equal texts. Poll
// creation, added slots and proposals all use it, which keeps their date form the same.
QStringList slotTexts(const QList<QDateTime> &starts)
{
    QStringList texts;
    texts.reserve(starts.size());
    for (const QDateTime &start : starts)
        texts.append(IsoDate::withMilliseconds(start));
    return texts;
}

// Only the link is passed on from the decoded reply. A 401 keeps the session, as it does for the
// list, the detail and the invitations below.
QCoro::Task<QString> createPollOn(Connection c, PollCreate create)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/polls")), "POST");
    request.body = Json::toBytes(create.toJson());
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requireDetailedStatus(reply);
    co_return decodeReplyOrDecoderError<PollCreateResult>(reply, &PollCreateResult::read).url;
}

QCoro::Task<QList<PollSummary>> listPollsOn(Connection c)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/polls")), "GET");
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requirePlainStatus(reply);
    co_return decodeReplyOrDecoderError<PollsListResponse>(reply, &PollsListResponse::read).polls;
}

QCoro::Task<PollDetail> getPollOn(Connection c, qint64 id)
{
    OutgoingRequest request = co_await c->authed(c->url(pollPath(id)), "GET");
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requirePlainStatus(reply);
    co_return decodeReplyOrDecoderError<PollDetail>(reply, &PollDetail::read);
}

// Not a coroutine: the patch is turned into bytes right here, and the returned task is that of
// noContentCall. The 401 sign-out and the no-content status rule come from there.
QCoro::Task<> patchPollOn(Connection c, qint64 id, PollPatch patch)
{
    return noContentCall(c, pollPath(id), "PATCH", Json::toBytes(patch.toJson()));
}

// There is no separate endpoint for adding slots, so the new ones travel inside a full patch. The
// caller has to fill in the poll's current state, as the rest of the patch is sent along with
// them.
QCoro::Task<> addPollSlotsOn(Connection c, qint64 id, QList<QDateTime> slotStarts, PollPatch patch)
{
    // Replaces whatever addSlots held before instead of appending to it, so slots left over from
    // an earlier patch are not sent again.
    patch.addSlots = slotTexts(slotStarts);
    co_await patchPollOn(c, id, std::move(patch));
}

QCoro::Task<qint64> sendPollInvitesOn(Connection c, qint64 id)
{
    // No body at all, not even an empty object.
    OutgoingRequest request = co_await c->authed(c->url(pollPath(id, QStringLiteral("/send-invites"))), "POST");
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requireDetailedStatus(reply);
    // Unwraps the count from the reply, so the caller gets a plain number.
    co_return decodeReplyOrDecoderError<PollSendInvitesResult>(reply, &PollSendInvitesResult::read).sent;
}

// The poll messaging calls: a POST with a JSON body under the poll's path, no sign-out on 401,
// refusals with their body, and the decoder's own error for a reply that does not decode.
template <class Result>
QCoro::Task<Result> pollMessageOn(Connection c, qint64 id, QString suffix, QJsonObject body,
                                  std::chrono::seconds timeout)
{
    // Result fixes both the return type and the decoder, so a record used here needs a static read
    // taking a Json::Reader.
    OutgoingRequest request = co_await c->authed(c->url(pollPath(id, suffix)), "POST");
    // The time-out is set for every call of this template; callers without a special limit pass
    // the connection's standard one.
    c->setTimeout(request, timeout);
    request.body = Json::toBytes(body);
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requireDetailedStatus(reply);
    co_return decodeReplyOrDecoderError<Result>(reply, &Result::read);
}

// The same steps as createPollOn, but the reply goes through decodeReply, so the two calls do not
// treat an undecodable reply alike.
QCoro::Task<QString> createProposalOn(Connection c, ProposalCreate create)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/proposals")), "POST");
    request.body = Json::toBytes(create.toJson());
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requireDetailedStatus(reply);
    co_return decodeReply<ProposalCreateResult>(reply, &ProposalCreateResult::read).url;
}

// A GET of the user's own account: plain status rule with sign-out on 401.
QCoro::Task<ServerReply> accountGet(Connection c, QString path, qint64 maxReplyBytes = ServerConnection::standardReplyLimit)
{
    OutgoingRequest request = co_await c->authed(c->url(path), "GET");
    // The limit belongs to the request and must be in place before it is sent. Callers that name
    // none get the standard one.
    request.maxReplyBytes = maxReplyBytes;
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::SignOut);
    requirePlainStatus(reply);
    co_return reply;
}

QCoro::Task<UserMe> fetchMeOn(Connection c)
{
    const ServerReply reply = co_await accountGet(c, QStringLiteral("api/user/me"));
    co_return decodeReply<UserMe>(reply, &UserMe::read);
}

// The export gets a reply limit of its own. Only the status is judged; the bytes are returned
// without checking that they are valid JSON.
QCoro::Task<QByteArray> exportUserDataOn(Connection c)
{
    const ServerReply reply = co_await accountGet(c, QStringLiteral("api/user/export"), ServerConnection::exportReplyLimit);
    co_return reply.body;
}

// The Claude status replies: plain or detailed status rule, a 401 leaves the session alone, and
// the decoder's own error for a reply that does not decode.
QCoro::Task<ClaudeStatus> claudeStatusOn(Connection c)
{
    OutgoingRequest request = co_await c->authed(c->url(claudeStatusPath), "GET");
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requirePlainStatus(reply);
    co_return decodeReplyOrDecoderError<ClaudeStatus>(reply, &ClaudeStatus::read);
}

QCoro::Task<ClaudeStatus> claudeStartLoginOn(Connection c)
{
    OutgoingRequest request = co_await c->authed(c->url(QStringLiteral("api/admin/claude/start-login")), "POST");
    // Sends an empty JSON object instead of no body, unlike sendPollInvitesOn.
    request.body = emptyObjectBody;
    const ServerReply reply = co_await ServerConnection::send(c, std::move(request), OnUnauthorized::Keep);
    requireDetailedStatus(reply);
    co_return decodeReplyOrDecoderError<ClaudeStatus>(reply, &ClaudeStatus::read);
}

} // namespace

// Passes default options on, so the fallbacks are decided in one constructor only.
ServerClient::ServerClient(QObject *parent)
    : ServerClient(Options{}, parent)
{
}

// Fills each option left unset with its production value and then creates the connection that all
// later calls use.
ServerClient::ServerClient(Options options, QObject *parent)
    : QObject(parent)
{
    ServerConnection::Settings settings;
    settings.baseUrl = options.baseUrl.isEmpty() ? AppConfig::v2ServerURL() : options.baseUrl;
    settings.authStore = options.authStore ? options.authStore : &AuthStore::shared();
    // Only an absent credential falls back to the build setting. One that is present but empty is
    // used as it is, unlike an empty base address.
    settings.uploadCredential = options.uploadCredential.value_or(QByteArray(BuildConfig::uploadCredential));
    // Zero, a negative number or NaN fails the comparison and gives 1.0, so a time-out can't be
    // scaled down to nothing by mistake; 0.01 passes unchanged.
    settings.timeoutScale = options.timeoutScale > 0 ? options.timeoutScale : 1.0;
    m_connection = std::make_shared<ServerConnection>(std::move(settings));
}

// Releases only this client's share of the connection. Coroutines still waiting hold their own,
// and the connection goes when the last of them ends.
ServerClient::~ServerClient() = default;

// Like the other operations below, this is a plain function that returns the task of a coroutine.
// Were it a coroutine itself, its frame would hold `this` across the wait and the client would
// have to outlive the request.
QCoro::Task<> ServerClient::postSync(QList<std::pair<QDateTime, QDateTime>> windows)
{
    return postSyncOn(m_connection, std::move(windows));
}

QCoro::Task<> ServerClient::postSources(QList<SourceDTO> sources)
{
    return postSourcesOn(m_connection, std::move(sources));
}

QCoro::Task<BlockersResult> ServerClient::syncBlockers(QList<DesiredBlocker> blockers)
{
    return syncBlockersOn(m_connection, std::move(blockers));
}

QCoro::Task<QList<BookingDTO>> ServerClient::fetchBookings(QDateTime since)
{
    return fetchBookingsOn(m_connection, std::move(since));
}

QCoro::Task<CreateIdentityResult> ServerClient::createIdentity(QString label, QString timezone)
{
    return createIdentityOn(m_connection, std::move(label), std::move(timezone));
}

QCoro::Task<QList<IdentityDTO>> ServerClient::fetchIdentities()
{
    return fetchIdentitiesOn(m_connection);
}

QCoro::Task<UploadResult> ServerClient::uploadLogo(QByteArray data, QString filename, QString mimetype)
{
    return uploadLogoOn(m_connection, std::move(data), std::move(filename), std::move(mimetype));
}

// The record is serialised before noContentCall is entered, so the frame holds finished bytes and
// not the record.
QCoro::Task<> ServerClient::updateEventType(EventTypeUpdate update)
{
    return noContentCall(m_connection, eventTypesPath, "PUT", Json::toBytes(update.toJson()));
}

QCoro::Task<> ServerClient::createEventType(EventTypeCreate create)
{
    return noContentCall(m_connection, eventTypesPath, "POST", Json::toBytes(create.toJson()));
}

// The path names no event type, so the DELETE carries a JSON body with both slugs to say which one
// is meant.
QCoro::Task<> ServerClient::deleteEventType(QString identitySlug, QString eventSlug)
{
    return noContentCall(m_connection, eventTypesPath, "DELETE",
                         Json::toBytes(QJsonObject{{QStringLiteral("identitySlug"), identitySlug},
                                                   {QStringLiteral("eventSlug"), eventSlug}}));
}

// Gathers the arguments into a PollCreate. The optional description and invitees are moved in as
// they are, so an absent value stays distinct from an empty one up to the record's toJson.
QCoro::Task<QString> ServerClient::createPoll(QString identitySlug, QString title, std::optional<QString> description,
                                              qint64 durationMin, bool useMeet, QList<QDateTime> slotStarts,
                                              std::optional<QList<PollInviteeDTO>> invitees)
{
    PollCreate create;
    create.identitySlug = std::move(identitySlug);
    create.title = std::move(title);
    create.description = std::move(description);
    create.durationMin = durationMin;
    create.useMeet = useMeet;
    create.slots_ = slotTexts(slotStarts);
    create.invitees = std::move(invitees);
    return createPollOn(m_connection, std::move(create));
}

QCoro::Task<QList<PollSummary>> ServerClient::listPolls()
{
    return listPollsOn(m_connection);
}

QCoro::Task<PollDetail> ServerClient::getPoll(qint64 id)
{
    return getPollOn(m_connection, id);
}

QCoro::Task<> ServerClient::patchPoll(qint64 id, PollPatch patch)
{
    return patchPollOn(m_connection, id, std::move(patch));
}

QCoro::Task<> ServerClient::addPollSlots(qint64 id, QList<QDateTime> slotStarts, PollPatch currentPatch)
{
    return addPollSlotsOn(m_connection, id, std::move(slotStarts), std::move(currentPatch));
}

QCoro::Task<qint64> ServerClient::sendPollInvites(qint64 id)
{
    return sendPollInvitesOn(m_connection, id);
}

// The body argument is left out, so the request has none; the id in the path is all that names the
// poll.
QCoro::Task<> ServerClient::deletePoll(qint64 id)
{
    return noContentCall(m_connection, pollPath(id), "DELETE");
}

QCoro::Task<PollCloseResult> ServerClient::closePoll(qint64 id, QDateTime winningSlot,
                                                     std::optional<QString> announcementSubject,
                                                     std::optional<QString> announcementBody)
{
    // The winning slot gets the same date form as the slots sent by slotTexts. Subject and body
    // have the same type and are matched by position, so swapping them would still compile.
    const ClosePollBody body{IsoDate::withMilliseconds(winningSlot), std::move(announcementSubject),
                             std::move(announcementBody)};
    return pollMessageOn<PollCloseResult>(m_connection, id, QStringLiteral("/close"), body.toJson(),
                                          ServerConnection::standardTimeout);
}

QCoro::Task<AIAnnounceResult> ServerClient::aiAnnouncePoll(qint64 id, QDateTime winningSlot, QString guidance)
{
    // Carries the winning slot along with the guidance, since the poll is not yet closed on it
    // when the draft is asked for.
    const AIAnnounceRequest body{IsoDate::withMilliseconds(winningSlot), std::move(guidance)};
    return pollMessageOn<AIAnnounceResult>(m_connection, id, QStringLiteral("/ai-announce"), body.toJson(),
                                           aiDraftTimeout);
}

QCoro::Task<AISuggestResult> ServerClient::aiSuggestNudge(qint64 id, QString guidance)
{
    return pollMessageOn<AISuggestResult>(m_connection, id, QStringLiteral("/ai-suggest"),
                                          AISuggestRequest{std::move(guidance)}.toJson(), aiDraftTimeout);
}

// Link and guidance are both QString and fill AIFollowupRequest by position, so their order here
// must follow the record's fields.
QCoro::Task<AIFollowupResult> ServerClient::aiFollowupDraft(qint64 id, QString docUrl, QString guidance)
{
    return pollMessageOn<AIFollowupResult>(m_connection, id, QStringLiteral("/ai-followup-draft"),
                                           AIFollowupRequest{std::move(docUrl), std::move(guidance)}.toJson(),
                                           aiDraftTimeout);
}

QCoro::Task<NudgeResult> ServerClient::sendNudge(qint64 id, NudgeRequest request)
{
    return pollMessageOn<NudgeResult>(m_connection, id, QStringLiteral("/nudge"), request.toJson(),
                                      ServerConnection::standardTimeout);
}

// Uses the 120 s limit where sendNudge keeps the standard one, because the document is shared with
// each recipient before the reply comes.
QCoro::Task<FollowupResult> ServerClient::sendFollowup(qint64 id, FollowupRequest request)
{
    return pollMessageOn<FollowupResult>(m_connection, id, QStringLiteral("/followup"), request.toJson(),
                                         followupTimeout);
}

// Builds the record in field order: identity slug, event slug, slot texts. The two slugs have the
// same type, so the compiler would not notice an exchange.
QCoro::Task<QString> ServerClient::createProposal(QString identitySlug, QString eventSlug, QList<QDateTime> slotStarts)
{
    return createProposalOn(m_connection, ProposalCreate{std::move(identitySlug), std::move(eventSlug), slotTexts(slotStarts)});
}

QCoro::Task<UserMe> ServerClient::fetchMe()
{
    return fetchMeOn(m_connection);
}

QCoro::Task<QByteArray> ServerClient::exportUserData()
{
    return exportUserDataOn(m_connection);
}

QCoro::Task<> ServerClient::setAnthropicKey(QString key)
{
    return noContentCall(m_connection, anthropicKeyPath, "PUT", Json::toBytes(AnthropicKeyBody{std::move(key)}.toJson()));
}

QCoro::Task<> ServerClient::clearAnthropicKey()
{
    return noContentCall(m_connection, anthropicKeyPath, "DELETE");
}

// The address is api/user itself, without the /me that fetchMe reads from.
QCoro::Task<> ServerClient::deleteAccount()
{
    return noContentCall(m_connection, QStringLiteral("api/user"), "DELETE");
}

QCoro::Task<ClaudeStatus> ServerClient::claudeStatus()
{
    return claudeStatusOn(m_connection);
}

QCoro::Task<ClaudeStatus> ServerClient::claudeStartLogin()
{
    return claudeStartLoginOn(m_connection);
}

QCoro::Task<> ServerClient::claudeSubmitCode(QString code)
{
    return noContentCall(m_connection, QStringLiteral("api/admin/claude/submit-code"), "POST",
                         Json::toBytes(QJsonObject{{QStringLiteral("code"), code}}));
}

// Sends the empty object as its body, whereas the DELETE calls above without data send no body at
// all.
QCoro::Task<> ServerClient::claudeCancelLogin()
{
    return noContentCall(m_connection, QStringLiteral("api/admin/claude/cancel"), "POST", emptyObjectBody);
}

// Works on a copy and replaces characters one for one, so the length stays the same. A name made
// of a, a double quote, b, a line feed and .png becomes a_b_.png; spaces, slashes and accented
// letters are kept, and multipartBody encodes the result as UTF-8.
QString ServerClient::uploadFileName(const QString &filename)
{
    QString safe = filename;
    for (QChar &ch : safe) {
        if (ch == QLatin1Char('"') || ch.category() == QChar::Other_Control)
            ch = QLatin1Char('_');
    }
    return safe;
}
