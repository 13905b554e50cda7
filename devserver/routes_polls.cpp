// The group-poll API of the development backend.
//
// GET    /api/polls                        {"polls":[summary…]}, newest first
// POST   /api/polls                        {"identitySlug","title","description"?,"durationMin","useMeet",
//                                           "slots","invitees"?} → 201 {"url"}
// GET    /api/polls/<id>                   {"poll","identity","votes","tally"}
// PATCH  /api/polls/<id>                   the whole editable state, "addSlots"? → 204
// DELETE /api/polls/<id>                   → 204
// POST   /api/polls/<id>/send-invites      e-mails every invitee → {"ok","sent"}
// POST   /api/polls/<id>/close             {"winningSlot","announcementSubject"?,"announcementBody"?}
//                                           → {"ok","invited","calendarEventId"}
// POST   /api/polls/<id>/nudge             {"subject","body","addSlots"?} → {"ok","sent","totalVoters","addedSlots"}
// POST   /api/polls/<id>/followup          {"docUrl","driveRole","subject","body"}
//                                           → {"ok","shared","shareFailures","emailed","emailFailed","totalRecipients"}
// POST   /api/polls/<id>/ai-announce       {"winningSlot","guidance"} → {"subject","body"}
// POST   /api/polls/<id>/ai-suggest        {"guidance"} → {"suggestedSlots","emailSubject","emailBody"}
// POST   /api/polls/<id>/ai-followup-draft {"docUrl","guidance"} → {"subject","body"}
// POST   /dev/polls/<id>/vote              {"name","email","yesSlots"}: a voter on the poll's page
//
// Messages go to the poll's invitees, or, for a poll open to anyone, to everyone who has voted;
// "{name}" in a subject or text becomes each recipient's name. The AI drafts are canned texts that
// echo the guidance, and need the user's own Anthropic key.

#include "devserver/dev_account.h"
#include "devserver/dev_api.h"
#include "devserver/dev_identities.h"
#include "devserver/dev_polls.h"

#include "core/iso_date.h"

#include <QJsonArray>
#include <QUuid>

#include <algorithm>

namespace {

QString now()
{
    return IsoDate::withMilliseconds(QDateTime::currentDateTimeUtc());
}

DevInvitee readInvitee(Json::Reader &r)
{
    return DevInvitee{r.string(QStringLiteral("name")), r.string(QStringLiteral("email"))};
}

QJsonArray inviteesJson(const QList<DevInvitee> &invitees)
{
    QJsonArray array;
    for (const DevInvitee &i : invitees)
        array.append(QJsonObject{{QStringLiteral("name"), i.name}, {QStringLiteral("email"), i.email}});
    return array;
}

struct NewPoll {
    QString identitySlug;
    QString title;
    std::optional<QString> description;
    qint64 durationMin = 0;
    bool useMeet = false;
    QStringList slotList;
    std::optional<QList<DevInvitee>> invitees;
};

NewPoll readNewPoll(Json::Reader &r)
{
    NewPoll p;
    p.identitySlug = r.string(QStringLiteral("identitySlug"));
    p.title = r.string(QStringLiteral("title"));
    p.description = r.optString(QStringLiteral("description"));
    p.durationMin = r.integer(QStringLiteral("durationMin"));
    p.useMeet = r.boolean(QStringLiteral("useMeet"));
    p.slotList = r.stringList(QStringLiteral("slots"));
    p.invitees = r.optRecordList<DevInvitee>(QStringLiteral("invitees"), readInvitee);
    return p;
}

struct Patch {
    QString title;
    QString description;
    qint64 durationMin = 0;
    bool useMeet = false;
    bool openToAnyone = false;
    QList<DevInvitee> invitees;
    std::optional<QStringList> addSlots;
};

Patch readPatch(Json::Reader &r)
{
    Patch p;
    p.title = r.string(QStringLiteral("title"));
    p.description = r.string(QStringLiteral("description"));
    p.durationMin = r.integer(QStringLiteral("durationMin"));
    p.useMeet = r.boolean(QStringLiteral("useMeet"));
    p.openToAnyone = r.boolean(QStringLiteral("openToAnyone"));
    p.invitees = r.recordList<DevInvitee>(QStringLiteral("invitees"), readInvitee);
    p.addSlots = r.optStringList(QStringLiteral("addSlots"));
    return p;
}

struct Close {
    QString winningSlot;
    std::optional<QString> subject;
    std::optional<QString> body;
};

Close readClose(Json::Reader &r)
{
    return Close{r.string(QStringLiteral("winningSlot")), r.optString(QStringLiteral("announcementSubject")),
                 r.optString(QStringLiteral("announcementBody"))};
}

struct Nudge {
    QString subject;
    QString body;
    std::optional<QStringList> addSlots;
};

Nudge readNudge(Json::Reader &r)
{
    return Nudge{r.string(QStringLiteral("subject")), r.string(QStringLiteral("body")),
                 r.optStringList(QStringLiteral("addSlots"))};
}

struct Followup {
    QString docUrl;
    QString driveRole;
    QString subject;
    QString body;
};

Followup readFollowup(Json::Reader &r)
{
    return Followup{r.string(QStringLiteral("docUrl")), r.string(QStringLiteral("driveRole")),
                    r.string(QStringLiteral("subject")), r.string(QStringLiteral("body"))};
}

struct Announce {
    QString winningSlot;
    QString guidance;
};

Announce readAnnounce(Json::Reader &r)
{
    return Announce{r.string(QStringLiteral("winningSlot")), r.string(QStringLiteral("guidance"))};
}

QString readGuidance(Json::Reader &r)
{
    return r.string(QStringLiteral("guidance"));
}

struct FollowupDraft {
    QString docUrl;
    QString guidance;
};

FollowupDraft readFollowupDraft(Json::Reader &r)
{
    return FollowupDraft{r.string(QStringLiteral("docUrl")), r.string(QStringLiteral("guidance"))};
}

struct Vote {
    QString name;
    QString email;
    QStringList yesSlots;
};

Vote readVote(Json::Reader &r)
{
    return Vote{r.string(QStringLiteral("name")), r.string(QStringLiteral("email")),
                r.stringList(QStringLiteral("yesSlots"))};
}

QString personal(QString text, const QString &name)
{
    return text.replace(QStringLiteral("{name}"), name);
}

// A canned draft: the fixed text, then the user's guidance when there is any.
QString draft(const QString &text, const QString &guidance)
{
    return guidance.isEmpty() ? text : text + QStringLiteral("\n\n") + guidance;
}

// Slots that are not yet on the poll, in the given order; returns how many were added.
qint64 addSlots(DevPoll &poll, const QStringList &slotList)
{
    qint64 added = 0;
    for (const QString &slot : slotList) {
        if (poll.slotList.contains(slot))
            continue;
        poll.slotList.append(slot);
        ++added;
    }
    return added;
}

DevResponse pollNotFound()
{
    return DevResponse::text(404, QStringLiteral("poll not found"));
}

DevResponse pollClosed()
{
    return DevResponse::text(409, QStringLiteral("poll is closed"));
}

const QStringList driveRoles = {QStringLiteral("reader"), QStringLiteral("commenter"), QStringLiteral("writer")};

} // namespace

QJsonObject DevVote::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("pollId"), pollId},
                       {QStringLiteral("voterName"), voterName},
                       {QStringLiteral("voterEmail"), voterEmail},
                       {QStringLiteral("yesSlots"), QJsonArray::fromStringList(yesSlots)},
                       {QStringLiteral("createdAt"), createdAt},
                       {QStringLiteral("updatedAt"), updatedAt}};
}

QList<DevInvitee> DevPoll::recipients() const
{
    return invitees ? *invitees : voters();
}

QList<DevInvitee> DevPoll::voters() const
{
    QList<DevInvitee> people;
    for (const DevVote &vote : votes)
        people.append(DevInvitee{vote.voterName, vote.voterEmail});
    return people;
}

QMap<QString, qint64> DevPoll::tally() const
{
    QMap<QString, qint64> counts;
    for (const QString &slot : slotList)
        counts.insert(slot, 0);
    for (const DevVote &vote : votes) {
        for (const QString &slot : vote.yesSlots)
            ++counts[slot];
    }
    return counts;
}

DevPolls::DevPolls(DevServer *server)
    : QObject(server)
    , m_server(server)
{
}

DevPolls &DevPolls::of(DevServer &server)
{
    return *server.findChild<DevPolls *>(QString(), Qt::FindDirectChildrenOnly);
}

DevPoll *DevPolls::poll(qint64 id)
{
    for (DevPoll &poll : m_polls) {
        if (poll.id == id)
            return &poll;
    }
    return nullptr;
}

qint64 DevPolls::addPoll(DevPoll poll)
{
    poll.id = m_nextPollId++;
    poll.publicToken = QStringLiteral("poll_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    poll.createdAt = now();
    m_polls.append(std::move(poll));
    return m_polls.last().id;
}

bool DevPolls::removePoll(qint64 id)
{
    return m_polls.removeIf([id](const DevPoll &poll) { return poll.id == id; }) > 0;
}

std::optional<qint64> DevPolls::castVote(qint64 pollId, const QString &name, const QString &email,
                                         const QStringList &yesSlots, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<qint64> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    DevPoll *target = poll(pollId);
    if (!target)
        return refuse(QStringLiteral("poll not found"));
    if (!target->isOpen())
        return refuse(QStringLiteral("poll is closed"));
    if (target->invitees) {
        const bool invited = std::any_of(target->invitees->cbegin(), target->invitees->cend(),
                                         [&email](const DevInvitee &i) { return i.email == email; });
        if (!invited)
            return refuse(QStringLiteral("only invitees may vote on this poll"));
    }
    for (const QString &slot : yesSlots) {
        if (!target->slotList.contains(slot))
            return refuse(QStringLiteral("not a slot of this poll: ") + slot);
    }
    const QString time = now();
    for (DevVote &vote : target->votes) {
        if (vote.voterEmail == email) {
            vote.voterName = name;
            vote.yesSlots = yesSlots;
            vote.updatedAt = time;
            return vote.id;
        }
    }
    DevVote vote{m_nextVoteId++, pollId, name, email, yesSlots, time, time};
    target->votes.append(vote);
    return vote.id;
}

bool DevPolls::sendMail(DevMail mail)
{
    if (m_failingEmail.contains(mail.to))
        return false;
    m_outbox.append(std::move(mail));
    return true;
}

bool DevPolls::share(DevShare share, std::optional<QString> *reason)
{
    const auto failing = m_failingShares.constFind(share.email);
    if (failing != m_failingShares.cend()) {
        *reason = failing.value();
        return false;
    }
    m_shares.append(std::move(share));
    return true;
}

QString DevPolls::voterUrl(const DevPoll &poll) const
{
    return m_server->baseUrl().toString() + QStringLiteral("/poll/") + poll.publicToken;
}

QJsonObject DevPolls::summaryJson(const DevPoll &poll) const
{
    const DevIdentity *identity = DevIdentities::of(*m_server).identity(poll.identitySlug);
    QJsonObject o{{QStringLiteral("id"), poll.id},
                  {QStringLiteral("publicToken"), poll.publicToken},
                  {QStringLiteral("identitySlug"), poll.identitySlug},
                  {QStringLiteral("identityLabel"), identity ? identity->label : poll.identitySlug},
                  {QStringLiteral("title"), poll.title},
                  {QStringLiteral("durationMin"), poll.durationMin},
                  {QStringLiteral("useMeet"), poll.useMeet},
                  {QStringLiteral("slots"), QJsonArray::fromStringList(poll.slotList)},
                  {QStringLiteral("status"), poll.status},
                  {QStringLiteral("createdAt"), poll.createdAt},
                  {QStringLiteral("url"), voterUrl(poll)},
                  {QStringLiteral("voteCount"), poll.votes.size()}};
    if (poll.description)
        o.insert(QStringLiteral("description"), *poll.description);
    if (poll.invitees)
        o.insert(QStringLiteral("invitees"), inviteesJson(*poll.invitees));
    if (poll.winningSlot)
        o.insert(QStringLiteral("winningSlot"), *poll.winningSlot);
    if (poll.closedAt)
        o.insert(QStringLiteral("closedAt"), *poll.closedAt);
    return o;
}

QJsonObject DevPolls::detailJson(const DevPoll &poll) const
{
    // The identity's numeric id is its place in the list, counted from 1; a poll whose identity is
    // gone still names it, with an empty identity object.
    const QList<DevIdentity> &identities = DevIdentities::of(*m_server).identities();
    qint64 identityId = 0;
    QJsonObject identity;
    for (qsizetype i = 0; i < identities.size(); ++i) {
        if (identities.at(i).slug != poll.identitySlug)
            continue;
        identityId = i + 1;
        identity = QJsonObject{{QStringLiteral("slug"), identities.at(i).slug},
                               {QStringLiteral("label"), identities.at(i).label},
                               {QStringLiteral("timezone"), identities.at(i).timezone}};
    }

    QJsonObject fields{{QStringLiteral("id"), poll.id},
                       {QStringLiteral("publicToken"), poll.publicToken},
                       {QStringLiteral("identityId"), identityId},
                       {QStringLiteral("title"), poll.title},
                       {QStringLiteral("durationMin"), poll.durationMin},
                       {QStringLiteral("useMeet"), poll.useMeet},
                       {QStringLiteral("slots"), QJsonArray::fromStringList(poll.slotList)},
                       {QStringLiteral("status"), poll.status},
                       {QStringLiteral("createdAt"), poll.createdAt},
                       {QStringLiteral("url"), voterUrl(poll)}};
    if (poll.description)
        fields.insert(QStringLiteral("description"), *poll.description);
    if (poll.invitees)
        fields.insert(QStringLiteral("invitees"), inviteesJson(*poll.invitees));
    if (poll.winningSlot)
        fields.insert(QStringLiteral("winningSlot"), *poll.winningSlot);
    if (poll.calendarEventId)
        fields.insert(QStringLiteral("calendarEventId"), *poll.calendarEventId);
    if (poll.closedAt)
        fields.insert(QStringLiteral("closedAt"), *poll.closedAt);

    QJsonArray votes;
    for (const DevVote &vote : poll.votes)
        votes.append(vote.toJson());
    QJsonObject tally;
    const QMap<QString, qint64> counts = poll.tally();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        tally.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("poll"), fields},
                       {QStringLiteral("identity"), identity},
                       {QStringLiteral("votes"), votes},
                       {QStringLiteral("tally"), tally}};
}

void addPollRoutes(DevServer &server)
{
    auto *state = new DevPolls(&server);
    DevServer *srv = &server;

    // A signed-in request on an existing poll.
    const auto onPoll = [srv, state](auto handle) {
        return [srv, state, handle](const DevRequest &request, const QStringList &captures) -> DevResponse {
            if (!DevApi::isSignedIn(*srv, request))
                return DevApi::unauthorized();
            DevPoll *poll = state->poll(captures.value(0).toLongLong());
            if (!poll)
                return pollNotFound();
            return handle(request, *poll);
        };
    };

    // The AI drafts use the user's own key.
    const auto withAiKey = [srv](auto handle) {
        return [srv, handle](const DevRequest &request, DevPoll &poll) -> DevResponse {
            const DevUser *user = DevAccount::of(*srv).find(DevApi::signedInEmail(*srv, request));
            if (!user || !user->anthropicKey)
                return DevApi::badRequest(QStringLiteral("No Anthropic API key is set for this account. "
                                                         "Add yours in Settings to use AI drafts."));
            return handle(request, poll);
        };
    };

    server.addRoute("GET", QStringLiteral("/api/polls"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        QJsonArray polls;
        for (auto it = state->polls().crbegin(); it != state->polls().crend(); ++it)
            polls.append(state->summaryJson(*it));
        return DevResponse::json(200, QJsonObject{{QStringLiteral("polls"), polls}});
    });

    server.addRoute("POST", QStringLiteral("/api/polls"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        DevResponse error;
        const auto body = DevApi::readBody<NewPoll>(request, readNewPoll, &error);
        if (!body)
            return error;
        if (!DevIdentities::of(*srv).identity(body->identitySlug))
            return DevResponse::text(404, QStringLiteral("identity not found"));
        if (body->title.trimmed().isEmpty())
            return DevApi::badRequest(QStringLiteral("title must not be empty"));
        if (body->durationMin <= 0)
            return DevApi::badRequest(QStringLiteral("durationMin must be positive"));
        if (body->slotList.isEmpty())
            return DevApi::badRequest(QStringLiteral("a poll needs at least one slot"));
        DevPoll poll;
        poll.identitySlug = body->identitySlug;
        poll.title = body->title;
        poll.description = body->description;
        poll.durationMin = body->durationMin;
        poll.useMeet = body->useMeet;
        addSlots(poll, body->slotList);
        poll.invitees = body->invitees;
        const qint64 id = state->addPoll(std::move(poll));
        return DevResponse::json(201, QJsonObject{{QStringLiteral("url"), state->voterUrl(*state->poll(id))}});
    });

    server.addRoute("GET", QStringLiteral("/api/polls/(\\d+)"), onPoll([state](const DevRequest &, DevPoll &poll) {
        return DevResponse::json(200, state->detailJson(poll));
    }));

    server.addRoute("PATCH", QStringLiteral("/api/polls/(\\d+)"), onPoll([](const DevRequest &request, DevPoll &poll) {
        DevResponse error;
        const auto patch = DevApi::readBody<Patch>(request, readPatch, &error);
        if (!patch)
            return error;
        if (!poll.isOpen())
            return pollClosed();
        if (patch->title.trimmed().isEmpty())
            return DevApi::badRequest(QStringLiteral("title must not be empty"));
        if (patch->durationMin <= 0)
            return DevApi::badRequest(QStringLiteral("durationMin must be positive"));
        poll.title = patch->title;
        poll.description = patch->description.isEmpty() ? std::nullopt : std::optional<QString>(patch->description);
        poll.durationMin = patch->durationMin;
        poll.useMeet = patch->useMeet;
        poll.invitees = patch->openToAnyone ? std::nullopt : std::optional<QList<DevInvitee>>(patch->invitees);
        if (patch->addSlots)
            addSlots(poll, *patch->addSlots);
        return DevResponse::empty(204);
    }));

    server.addRoute("DELETE", QStringLiteral("/api/polls/(\\d+)"), onPoll([state](const DevRequest &, DevPoll &poll) {
        state->removePoll(poll.id);
        return DevResponse::empty(204);
    }));

    server.addRoute("POST", QStringLiteral("/api/polls/(\\d+)/send-invites"),
                    onPoll([state](const DevRequest &, DevPoll &poll) {
                        if (!poll.isOpen())
                            return pollClosed();
                        qint64 sent = 0;
                        for (const DevInvitee &invitee : poll.invitees.value_or(QList<DevInvitee>())) {
                            const QString body = QStringLiteral("Hi %1,\n\nPlease mark the times that suit you: %2")
                                                     .arg(invitee.name, state->voterUrl(poll));
                            if (state->sendMail({poll.id, QStringLiteral("invite"), invitee.email,
                                                 QStringLiteral("Vote: ") + poll.title, body}))
                                ++sent;
                        }
                        return DevResponse::json(200, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("sent"), sent}});
                    }));

    server.addRoute("POST", QStringLiteral("/api/polls/(\\d+)/close"), onPoll([state](const DevRequest &request, DevPoll &poll) {
        DevResponse error;
        const auto close = DevApi::readBody<Close>(request, readClose, &error);
        if (!close)
            return error;
        if (!poll.isOpen())
            return DevResponse::text(409, QStringLiteral("poll is already closed"));
        if (!poll.slotList.contains(close->winningSlot))
            return DevApi::badRequest(QStringLiteral("winningSlot is not a slot of this poll"));
        poll.status = QStringLiteral("closed");
        poll.winningSlot = close->winningSlot;
        poll.closedAt = now();
        poll.calendarEventId = QStringLiteral("dev-event-") + QString::number(poll.id);
        const QList<DevInvitee> attendees = poll.recipients();
        if (close->subject && close->body) {
            for (const DevInvitee &to : attendees)
                state->sendMail({poll.id, QStringLiteral("announcement"), to.email, personal(*close->subject, to.name),
                                 personal(*close->body, to.name)});
        }
        return DevResponse::json(200, QJsonObject{{QStringLiteral("ok"), true},
                                                  {QStringLiteral("invited"), attendees.size()},
                                                  {QStringLiteral("calendarEventId"), *poll.calendarEventId}});
    }));

    server.addRoute("POST", QStringLiteral("/api/polls/(\\d+)/nudge"), onPoll([state](const DevRequest &request, DevPoll &poll) {
        DevResponse error;
        const auto nudge = DevApi::readBody<Nudge>(request, readNudge, &error);
        if (!nudge)
            return error;
        if (!poll.isOpen())
            return pollClosed();
        const qint64 added = nudge->addSlots ? addSlots(poll, *nudge->addSlots) : 0;
        const QList<DevInvitee> voters = poll.voters();
        qint64 sent = 0;
        for (const DevInvitee &to : voters) {
            if (state->sendMail({poll.id, QStringLiteral("nudge"), to.email, personal(nudge->subject, to.name),
                                 personal(nudge->body, to.name)}))
                ++sent;
        }
        return DevResponse::json(200, QJsonObject{{QStringLiteral("ok"), true},
                                                  {QStringLiteral("sent"), sent},
                                                  {QStringLiteral("totalVoters"), voters.size()},
                                                  {QStringLiteral("addedSlots"), added}});
    }));

    server.addRoute("POST", QStringLiteral("/api/polls/(\\d+)/followup"), onPoll([state](const DevRequest &request, DevPoll &poll) {
        DevResponse error;
        const auto followup = DevApi::readBody<Followup>(request, readFollowup, &error);
        if (!followup)
            return error;
        if (!driveRoles.contains(followup->driveRole))
            return DevApi::badRequest(QStringLiteral("driveRole must be reader, commenter or writer"));
        const QList<DevInvitee> recipients = poll.recipients();
        qint64 shared = 0;
        qint64 emailed = 0;
        qint64 emailFailed = 0;
        QJsonArray shareFailures;
        for (const DevInvitee &to : recipients) {
            std::optional<QString> reason;
            if (state->share({poll.id, to.email, followup->docUrl, followup->driveRole}, &reason)) {
                ++shared;
            } else {
                QJsonObject failure{{QStringLiteral("email"), to.email}};
                if (reason)
                    failure.insert(QStringLiteral("error"), *reason);
                shareFailures.append(failure);
            }
            if (state->sendMail({poll.id, QStringLiteral("followup"), to.email, personal(followup->subject, to.name),
                                 personal(followup->body, to.name)}))
                ++emailed;
            else
                ++emailFailed;
        }
        return DevResponse::json(200, QJsonObject{{QStringLiteral("ok"), true},
                                                  {QStringLiteral("shared"), shared},
                                                  {QStringLiteral("shareFailures"), shareFailures},
                                                  {QStringLiteral("emailed"), emailed},
                                                  {QStringLiteral("emailFailed"), emailFailed},
                                                  {QStringLiteral("totalRecipients"), recipients.size()}});
    }));

    server.addRoute("POST", QStringLiteral("/api/polls/(\\d+)/ai-announce"),
                    onPoll(withAiKey([](const DevRequest &request, DevPoll &poll) {
                        DevResponse error;
                        const auto announce = DevApi::readBody<Announce>(request, readAnnounce, &error);
                        if (!announce)
                            return error;
                        return DevResponse::json(
                            200, QJsonObject{{QStringLiteral("subject"), poll.title + QStringLiteral(": it's set")},
                                             {QStringLiteral("body"),
                                              draft(QStringLiteral("Hi {name},\n\nWe meet at %1 for %2.")
                                                        .arg(announce->winningSlot, poll.title),
                                                    announce->guidance)}});
                    })));

    server.addRoute("POST", QStringLiteral("/api/polls/(\\d+)/ai-suggest"),
                    onPoll(withAiKey([](const DevRequest &request, DevPoll &poll) {
                        DevResponse error;
                        const auto guidance = DevApi::readBody<QString>(request, readGuidance, &error);
                        if (!guidance)
                            return error;
                        // One more slot, a day after the poll's last one.
                        QJsonArray suggested;
                        if (!poll.slotList.isEmpty()) {
                            if (const auto last = IsoDate::parse(poll.slotList.last(), IsoDate::Fraction::Optional))
                                suggested.append(IsoDate::withMilliseconds(last->addDays(1)));
                        }
                        return DevResponse::json(
                            200, QJsonObject{{QStringLiteral("suggestedSlots"), suggested},
                                             {QStringLiteral("emailSubject"), QStringLiteral("Reminder: ") + poll.title},
                                             {QStringLiteral("emailBody"),
                                              draft(QStringLiteral("Hi {name},\n\nPlease mark the times that suit you "
                                                                   "for %1.")
                                                        .arg(poll.title),
                                                    *guidance)}});
                    })));

    server.addRoute("POST", QStringLiteral("/api/polls/(\\d+)/ai-followup-draft"),
                    onPoll(withAiKey([](const DevRequest &request, DevPoll &poll) {
                        DevResponse error;
                        const auto followup = DevApi::readBody<FollowupDraft>(request, readFollowupDraft, &error);
                        if (!followup)
                            return error;
                        return DevResponse::json(
                            200, QJsonObject{{QStringLiteral("subject"), QStringLiteral("Follow-up: ") + poll.title},
                                             {QStringLiteral("body"),
                                              draft(QStringLiteral("Hi {name},\n\nHere is the document for %1: %2")
                                                        .arg(poll.title, followup->docUrl),
                                                    followup->guidance)}});
                    })));

    server.addRoute("POST", QStringLiteral("/dev/polls/(\\d+)/vote"), [state](const DevRequest &request, const QStringList &captures) {
        DevResponse error;
        const auto vote = DevApi::readBody<Vote>(request, readVote, &error);
        if (!vote)
            return error;
        QString why;
        const auto id = state->castVote(captures.value(0).toLongLong(), vote->name, vote->email, vote->yesSlots, &why);
        if (!id)
            return DevApi::badRequest(why);
        return DevResponse::json(200, QJsonObject{{QStringLiteral("id"), *id}});
    });
}
