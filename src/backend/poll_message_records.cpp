#include "backend/poll_message_records.h"

namespace {

const QString kWinningSlot = QStringLiteral("winningSlot");
const QString kGuidance = QStringLiteral("guidance");
const QString kSubject = QStringLiteral("subject");
const QString kBody = QStringLiteral("body");
const QString kOk = QStringLiteral("ok");
const QString kSent = QStringLiteral("sent");
const QString kDocUrl = QStringLiteral("docUrl");

QJsonObject shareFailureJson(const FollowupShareFailure &failure)
{
    return failure.toJson();
}

} // namespace

ClosePollBody ClosePollBody::read(Json::Reader &reader)
{
    ClosePollBody b;
    b.winningSlot = reader.string(kWinningSlot);
    b.announcementSubject = reader.optString(QStringLiteral("announcementSubject"));
    b.announcementBody = reader.optString(QStringLiteral("announcementBody"));
    return b;
}

QJsonObject ClosePollBody::toJson() const
{
    return Json::Writer()
        .set(kWinningSlot, winningSlot)
        .setOptional(QStringLiteral("announcementSubject"), announcementSubject)
        .setOptional(QStringLiteral("announcementBody"), announcementBody)
        .object();
}

PollCloseResult PollCloseResult::read(Json::Reader &reader)
{
    PollCloseResult r;
    r.ok = reader.boolean(kOk);
    r.invited = reader.integer(QStringLiteral("invited"));
    r.calendarEventId = reader.optString(QStringLiteral("calendarEventId"));
    return r;
}

QJsonObject PollCloseResult::toJson() const
{
    return Json::Writer()
        .set(kOk, ok)
        .set(QStringLiteral("invited"), invited)
        .setOptional(QStringLiteral("calendarEventId"), calendarEventId)
        .object();
}

AIAnnounceRequest AIAnnounceRequest::read(Json::Reader &reader)
{
    AIAnnounceRequest r;
    r.winningSlot = reader.string(kWinningSlot);
    r.guidance = reader.string(kGuidance);
    return r;
}

QJsonObject AIAnnounceRequest::toJson() const
{
    return Json::Writer().set(kWinningSlot, winningSlot).set(kGuidance, guidance).object();
}

AIAnnounceResult AIAnnounceResult::read(Json::Reader &reader)
{
    AIAnnounceResult r;
    r.subject = reader.string(kSubject);
    r.body = reader.string(kBody);
    return r;
}

QJsonObject AIAnnounceResult::toJson() const
{
    return Json::Writer().set(kSubject, subject).set(kBody, body).object();
}

AISuggestRequest AISuggestRequest::read(Json::Reader &reader)
{
    return AISuggestRequest{reader.string(kGuidance)};
}

QJsonObject AISuggestRequest::toJson() const
{
    return Json::Writer().set(kGuidance, guidance).object();
}

AISuggestResult AISuggestResult::read(Json::Reader &reader)
{
    AISuggestResult r;
    r.suggestedSlots = reader.stringList(QStringLiteral("suggestedSlots"));
    r.emailSubject = reader.string(QStringLiteral("emailSubject"));
    r.emailBody = reader.string(QStringLiteral("emailBody"));
    return r;
}

QJsonObject AISuggestResult::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("suggestedSlots"), suggestedSlots)
        .set(QStringLiteral("emailSubject"), emailSubject)
        .set(QStringLiteral("emailBody"), emailBody)
        .object();
}

NudgeRequest NudgeRequest::read(Json::Reader &reader)
{
    NudgeRequest r;
    r.subject = reader.string(kSubject);
    r.body = reader.string(kBody);
    r.addSlots = reader.optStringList(QStringLiteral("addSlots"));
    return r;
}

QJsonObject NudgeRequest::toJson() const
{
    return Json::Writer()
        .set(kSubject, subject)
        .set(kBody, body)
        .setOptional(QStringLiteral("addSlots"), addSlots)
        .object();
}

NudgeResult NudgeResult::read(Json::Reader &reader)
{
    NudgeResult r;
    r.ok = reader.boolean(kOk);
    r.sent = reader.integer(kSent);
    r.totalVoters = reader.integer(QStringLiteral("totalVoters"));
    r.addedSlots = reader.integer(QStringLiteral("addedSlots"));
    return r;
}

QJsonObject NudgeResult::toJson() const
{
    return Json::Writer()
        .set(kOk, ok)
        .set(kSent, sent)
        .set(QStringLiteral("totalVoters"), totalVoters)
        .set(QStringLiteral("addedSlots"), addedSlots)
        .object();
}

AIFollowupRequest AIFollowupRequest::read(Json::Reader &reader)
{
    AIFollowupRequest r;
    r.docUrl = reader.string(kDocUrl);
    r.guidance = reader.string(kGuidance);
    return r;
}

QJsonObject AIFollowupRequest::toJson() const
{
    return Json::Writer().set(kDocUrl, docUrl).set(kGuidance, guidance).object();
}

AIFollowupResult AIFollowupResult::read(Json::Reader &reader)
{
    AIFollowupResult r;
    r.subject = reader.string(kSubject);
    r.body = reader.string(kBody);
    return r;
}

QJsonObject AIFollowupResult::toJson() const
{
    return Json::Writer().set(kSubject, subject).set(kBody, body).object();
}

FollowupRequest FollowupRequest::read(Json::Reader &reader)
{
    FollowupRequest r;
    r.docUrl = reader.string(kDocUrl);
    r.driveRole = reader.string(QStringLiteral("driveRole"));
    r.subject = reader.string(kSubject);
    r.body = reader.string(kBody);
    return r;
}

QJsonObject FollowupRequest::toJson() const
{
    return Json::Writer()
        .set(kDocUrl, docUrl)
        .set(QStringLiteral("driveRole"), driveRole)
        .set(kSubject, subject)
        .set(kBody, body)
        .object();
}

FollowupShareFailure FollowupShareFailure::read(Json::Reader &reader)
{
    FollowupShareFailure f;
    f.email = reader.string(QStringLiteral("email"));
    f.error = reader.optString(QStringLiteral("error"));
    return f;
}

QJsonObject FollowupShareFailure::toJson() const
{
    return Json::Writer().set(QStringLiteral("email"), email).setOptional(QStringLiteral("error"), error).object();
}

FollowupResult FollowupResult::read(Json::Reader &reader)
{
    FollowupResult r;
    r.ok = reader.boolean(kOk);
    r.shared = reader.integer(QStringLiteral("shared"));
    r.shareFailures = reader.recordList<FollowupShareFailure>(QStringLiteral("shareFailures"), &FollowupShareFailure::read);
    r.emailed = reader.integer(QStringLiteral("emailed"));
    r.emailFailed = reader.integer(QStringLiteral("emailFailed"));
    r.totalRecipients = reader.integer(QStringLiteral("totalRecipients"));
    return r;
}

QJsonObject FollowupResult::toJson() const
{
    return Json::Writer()
        .set(kOk, ok)
        .set(QStringLiteral("shared"), shared)
        .setList(QStringLiteral("shareFailures"), shareFailures, shareFailureJson)
        .set(QStringLiteral("emailed"), emailed)
        .set(QStringLiteral("emailFailed"), emailFailed)
        .set(QStringLiteral("totalRecipients"), totalRecipients)
        .object();
}
