/*
 * Turns the poll records into JSON objects and back. Each read fills a record key by key from a
 * Json::Reader and returns it without reporting errors itself; whether the input was usable is
 * told by the reader, so a returned record alone proves nothing. Each toJson builds the object
 * with a Json::Writer, using the same keys as its read, so a key changed on one side must be
 * changed on the other. Nested records go through their own read and toJson, and the file-local
 * helpers hold what several records share: invitee lists, the tally and adapters for list
 * elements.
 */
#include "backend/poll_records.h"

#include <QHashFunctions>

namespace {

// These keys are used by more than one record. Other keys are spelled out where they are used,
// "identitySlug" among them: it stands in read and toJson of both PollCreate and PollSummary, so
// renaming it means four edits.
const QString kId = QStringLiteral("id");
const QString kPublicToken = QStringLiteral("publicToken");
const QString kTitle = QStringLiteral("title");
const QString kDescription = QStringLiteral("description");
const QString kDurationMin = QStringLiteral("durationMin");
const QString kUseMeet = QStringLiteral("useMeet");
const QString kSlots = QStringLiteral("slots");
const QString kInvitees = QStringLiteral("invitees");
const QString kStatus = QStringLiteral("status");
const QString kWinningSlot = QStringLiteral("winningSlot");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kClosedAt = QStringLiteral("closedAt");
const QString kUrl = QStringLiteral("url");

// Free-function form of the member toJson, in the shape setList takes to convert one list element;
// summaryJson and voteJson do the same for their types.
QJsonObject inviteeJson(const PollInviteeDTO &invitee)
{
    return invitee.toJson();
}

QJsonObject summaryJson(const PollSummary &summary)
{
    return summary.toJson();
}

QJsonObject voteJson(const PollVoteDTO &vote)
{
    return vote.toJson();
}

// Keeps a missing list apart from an empty one, because the two mean opposite things: nullopt lets
// anyone with the link vote, an empty list admits nobody.
std::optional<QList<PollInviteeDTO>> readInvitees(Json::Reader &reader)
{
    return reader.optRecordList<PollInviteeDTO>(kInvitees, &PollInviteeDTO::read);
}

void writeInvitees(Json::Writer &writer, const std::optional<QList<PollInviteeDTO>> &invitees)
{
    // The key is left out for nullopt, while an empty list is still written. Writing an empty list
    // in both cases would turn an open poll into one restricted to no one.
    if (invitees)
        writer.setList(kInvitees, *invitees, inviteeJson);
}

// The keys of this object are data, the slot texts, so they are taken from the object itself
// instead of being known beforehand. Slots are not compared with the poll's own list.
QMap<QString, qint64> readTally(Json::Reader &reader)
{
    QMap<QString, qint64> tally;
    const QStringList keys = reader.object().keys();
    for (const QString &slot : keys) {
        const qint64 count = reader.integer(slot);
        // Checked after every count, so one bad value drops the whole tally and no partial one
        // gets out. An empty result therefore has two causes, an empty object or a failure, and
        // only reader.ok() tells them apart.
        if (!reader.ok())
            return {};
        tally.insert(slot, count);
    }
    return tally;
}

QJsonObject tallyJson(const QMap<QString, qint64> &tally)
{
    QJsonObject o;
    // Entries with a count of 0 are written too. Order is not preserved from the input: QMap walks
    // its keys sorted, so {"b": 2, "a": 0} is visited as a, then b.
    for (auto it = tally.cbegin(); it != tally.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace

// Hashes the same two fields that operator== compares. Equal invitees must hash equally, so a
// field left out of the comparison must be left out here as well. Two entries with one address but
// different names are separate values in a QSet, although their id() is the same.
size_t qHash(const PollInviteeDTO &invitee, size_t seed) noexcept
{
    return qHashMulti(seed, invitee.name, invitee.email);
}

PollInviteeDTO PollInviteeDTO::read(Json::Reader &reader)
{
    PollInviteeDTO i;
    i.name = reader.string(QStringLiteral("name"));
    i.email = reader.string(QStringLiteral("email"));
    return i;
}

QJsonObject PollInviteeDTO::toJson() const
{
    return Json::Writer().set(QStringLiteral("name"), name).set(QStringLiteral("email"), email).object();
}

PollCreate PollCreate::read(Json::Reader &reader)
{
    PollCreate c;
    c.identitySlug = reader.string(QStringLiteral("identitySlug"));
    c.title = reader.string(kTitle);
    c.description = reader.optString(kDescription);
    c.durationMin = reader.integer(kDurationMin);
    c.useMeet = reader.boolean(kUseMeet);
    c.slots_ = reader.stringList(kSlots);
    c.invitees = readInvitees(reader);
    return c;
}

QJsonObject PollCreate::toJson() const
{
    // A named writer instead of one chained expression, because writeInvitees needs an object to
    // add its conditional key to.
    Json::Writer w;
    w.set(QStringLiteral("identitySlug"), identitySlug)
        .set(kTitle, title)
        .setOptional(kDescription, description)
        .set(kDurationMin, durationMin)
        .set(kUseMeet, useMeet)
        .set(kSlots, slots_);
    writeInvitees(w, invitees);
    return w.object();
}

PollCreateResult PollCreateResult::read(Json::Reader &reader)
{
    // Filled by position, so a member declared before url would take this value instead.
    return PollCreateResult{reader.string(kUrl)};
}

QJsonObject PollCreateResult::toJson() const
{
    return Json::Writer().set(kUrl, url).object();
}

// All fields are read in one pass with no early return on a bad one. PollDetail::PollFields has
// most of the same keys but is a separate type, so a key added to both replies has to be added to
// read and toJson in each.
PollSummary PollSummary::read(Json::Reader &reader)
{
    PollSummary s;
    s.id = reader.integer(kId);
    s.publicToken = reader.string(kPublicToken);
    s.identitySlug = reader.string(QStringLiteral("identitySlug"));
    s.identityLabel = reader.string(QStringLiteral("identityLabel"));
    s.title = reader.string(kTitle);
    s.description = reader.optString(kDescription);
    s.durationMin = reader.integer(kDurationMin);
    s.useMeet = reader.boolean(kUseMeet);
    s.slots_ = reader.stringList(kSlots);
    s.invitees = readInvitees(reader);
    s.status = reader.string(kStatus);
    s.winningSlot = reader.optString(kWinningSlot);
    s.createdAt = reader.string(kCreatedAt);
    s.closedAt = reader.optString(kClosedAt);
    s.url = reader.string(kUrl);
    s.voteCount = reader.integer(QStringLiteral("voteCount"));
    return s;
}

QJsonObject PollSummary::toJson() const
{
    Json::Writer w;
    w.set(kId, id)
        .set(kPublicToken, publicToken)
        .set(QStringLiteral("identitySlug"), identitySlug)
        .set(QStringLiteral("identityLabel"), identityLabel)
        .set(kTitle, title)
        .setOptional(kDescription, description)
        .set(kDurationMin, durationMin)
        .set(kUseMeet, useMeet)
        .set(kSlots, slots_);
    writeInvitees(w, invitees);
    // The chain resumes here after the conditional invitees key. The split does not show in the
    // result, since a QJsonObject keeps its keys sorted.
    w.set(kStatus, status)
        .setOptional(kWinningSlot, winningSlot)
        .set(kCreatedAt, createdAt)
        .setOptional(kClosedAt, closedAt)
        .set(kUrl, url)
        .set(QStringLiteral("voteCount"), voteCount);
    return w.object();
}

PollsListResponse PollsListResponse::read(Json::Reader &reader)
{
    return PollsListResponse{reader.recordList<PollSummary>(QStringLiteral("polls"), &PollSummary::read)};
}

QJsonObject PollsListResponse::toJson() const
{
    return Json::Writer().setList(QStringLiteral("polls"), polls, summaryJson).object();
}

PollVoteDTO PollVoteDTO::read(Json::Reader &reader)
{
    PollVoteDTO v;
    v.id = reader.integer(kId);
    v.pollId = reader.integer(QStringLiteral("pollId"));
    v.voterName = reader.string(QStringLiteral("voterName"));
    v.voterEmail = reader.string(QStringLiteral("voterEmail"));
    // Read as a plain list, not an optional one: a voter whom no slot suits is expressed by an
    // empty list, not by leaving the key out.
    v.yesSlots = reader.stringList(QStringLiteral("yesSlots"));
    v.createdAt = reader.string(kCreatedAt);
    v.updatedAt = reader.string(QStringLiteral("updatedAt"));
    return v;
}

QJsonObject PollVoteDTO::toJson() const
{
    return Json::Writer()
        .set(kId, id)
        .set(QStringLiteral("pollId"), pollId)
        .set(QStringLiteral("voterName"), voterName)
        .set(QStringLiteral("voterEmail"), voterEmail)
        .set(QStringLiteral("yesSlots"), yesSlots)
        .set(kCreatedAt, createdAt)
        .set(QStringLiteral("updatedAt"), updatedAt)
        .object();
}

// Differs from PollSummary::read in taking identityId and calendarEventId, and in not asking for
// identitySlug, identityLabel or voteCount, which this reply does not carry here.
PollDetail::PollFields PollDetail::PollFields::read(Json::Reader &reader)
{
    PollFields p;
    p.id = reader.integer(kId);
    p.publicToken = reader.string(kPublicToken);
    p.identityId = reader.integer(QStringLiteral("identityId"));
    p.title = reader.string(kTitle);
    p.description = reader.optString(kDescription);
    p.durationMin = reader.integer(kDurationMin);
    p.useMeet = reader.boolean(kUseMeet);
    p.slots_ = reader.stringList(kSlots);
    p.invitees = readInvitees(reader);
    p.status = reader.string(kStatus);
    p.winningSlot = reader.optString(kWinningSlot);
    p.calendarEventId = reader.optString(QStringLiteral("calendarEventId"));
    p.createdAt = reader.string(kCreatedAt);
    p.closedAt = reader.optString(kClosedAt);
    p.url = reader.string(kUrl);
    return p;
}

QJsonObject PollDetail::PollFields::toJson() const
{
    Json::Writer w;
    w.set(kId, id)
        .set(kPublicToken, publicToken)
        .set(QStringLiteral("identityId"), identityId)
        .set(kTitle, title)
        .setOptional(kDescription, description)
        .set(kDurationMin, durationMin)
        .set(kUseMeet, useMeet)
        .set(kSlots, slots_);
    writeInvitees(w, invitees);
    w.set(kStatus, status)
        .setOptional(kWinningSlot, winningSlot)
        .setOptional(QStringLiteral("calendarEventId"), calendarEventId)
        .set(kCreatedAt, createdAt)
        .setOptional(kClosedAt, closedAt)
        .set(kUrl, url);
    return w.object();
}

PollDetail::PollIdentity PollDetail::PollIdentity::read(Json::Reader &reader)
{
    PollIdentity i;
    i.slug = reader.optString(QStringLiteral("slug"));
    i.label = reader.optString(QStringLiteral("label"));
    i.timezone = reader.optString(QStringLiteral("timezone"));
    return i;
}

QJsonObject PollDetail::PollIdentity::toJson() const
{
    return Json::Writer()
        .setOptional(QStringLiteral("slug"), slug)
        .setOptional(QStringLiteral("label"), label)
        .setOptional(QStringLiteral("timezone"), timezone)
        .object();
}

PollDetail PollDetail::read(Json::Reader &reader)
{
    PollDetail d;
    d.poll = reader.record<PollFields>(QStringLiteral("poll"), &PollFields::read);
    d.identity = reader.record<PollIdentity>(QStringLiteral("identity"), &PollIdentity::read);
    d.votes = reader.recordList<PollVoteDTO>(QStringLiteral("votes"), &PollVoteDTO::read);
    // The reader passed to readTally stands on the nested "tally" object, which is why that
    // function may treat every key it finds as a slot. The counts are taken as sent and not
    // recomputed from the votes read above.
    d.tally = reader.record<QMap<QString, qint64>>(QStringLiteral("tally"), readTally);
    return d;
}

QJsonObject PollDetail::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("poll"), poll.toJson())
        .set(QStringLiteral("identity"), identity.toJson())
        .setList(QStringLiteral("votes"), votes, voteJson)
        .set(QStringLiteral("tally"), tallyJson(tally))
        .object();
}

PollPatch PollPatch::read(Json::Reader &reader)
{
    PollPatch p;
    p.title = reader.string(kTitle);
    // Read as a plain string where the other records use an optional one: in a patch, an empty
    // text stands for no description.
    p.description = reader.string(kDescription);
    p.durationMin = reader.integer(kDurationMin);
    p.useMeet = reader.boolean(kUseMeet);
    p.openToAnyone = reader.boolean(QStringLiteral("openToAnyone"));
    // Not readInvitees, because here the list's presence says nothing about who may vote;
    // openToAnyone does. A patch can hold openToAnyone true together with two invitees, and both
    // survive reading and writing.
    p.invitees = reader.recordList<PollInviteeDTO>(kInvitees, &PollInviteeDTO::read);
    p.addSlots = reader.optStringList(QStringLiteral("addSlots"));
    return p;
}

QJsonObject PollPatch::toJson() const
{
    return Json::Writer()
        .set(kTitle, title)
        .set(kDescription, description)
        .set(kDurationMin, durationMin)
        .set(kUseMeet, useMeet)
        .set(QStringLiteral("openToAnyone"), openToAnyone)
        .setList(kInvitees, invitees, inviteeJson)
        .setOptional(QStringLiteral("addSlots"), addSlots)
        .object();
}

PollSendInvitesResult PollSendInvitesResult::read(Json::Reader &reader)
{
    PollSendInvitesResult r;
    // A false value is ordinary data here and does not make the read fail.
    r.ok = reader.boolean(QStringLiteral("ok"));
    r.sent = reader.integer(QStringLiteral("sent"));
    return r;
}

QJsonObject PollSendInvitesResult::toJson() const
{
    return Json::Writer().set(QStringLiteral("ok"), ok).set(QStringLiteral("sent"), sent).object();
}
