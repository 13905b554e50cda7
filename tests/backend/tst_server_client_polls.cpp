// The poll, poll messaging and proposal operations against the development backend: what goes on
// the wire, what the backend keeps and answers, and the longer time-outs of the slow calls. Their
// request lines, reply rules, 401 behaviour and decoding failures are in the client's operation
// table (tst_server_client).

#include "support/server_test_support.h"

#include <QJsonArray>
#include <QTimeZone>

using TestSupport::await;

namespace {

const QString ann = DevIdentities::seededIdentitySlug;

QDateTime utc(int day, int hour, int minute = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, 0, ms), Qt::UTC);
}

QString slotText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

PollPatch patchOf(const PollSummary &poll)
{
    PollPatch p;
    p.title = poll.title;
    p.description = poll.description.value_or(QString());
    p.durationMin = poll.durationMin;
    p.useMeet = poll.useMeet;
    p.openToAnyone = !poll.invitees.has_value();
    p.invitees = poll.invitees.value_or(QList<PollInviteeDTO>());
    return p;
}

PollPatch somePatch()
{
    PollPatch p;
    p.title = QStringLiteral("Planning");
    p.durationMin = 45;
    p.openToAnyone = true;
    return p;
}

QJsonObject bodyOf(const DevRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace

class TestServerClientPolls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.serverclientpolls")); }
    void init() { TestSupport::clearKeychain(); }

    void createPollBody_data()
    {
        QTest::addColumn<std::optional<QString>>("description");
        QTest::addColumn<std::optional<QList<PollInviteeDTO>>>("invitees");
        QTest::addColumn<QStringList>("keys");

        const QStringList always = {"durationMin", "identitySlug", "slots", "title", "useMeet"};
        QTest::newRow("open to anyone, no description")
            << std::optional<QString>() << std::optional<QList<PollInviteeDTO>>() << always;
        QTest::newRow("empty description and empty invitee list are sent")
            << std::optional<QString>(QString()) << std::optional<QList<PollInviteeDTO>>(QList<PollInviteeDTO>())
            << QStringList{"description", "durationMin", "identitySlug", "invitees", "slots", "title", "useMeet"};
        QTest::newRow("description and invitees")
            << std::optional<QString>(QStringLiteral("Where next?"))
            << std::optional<QList<PollInviteeDTO>>({{QStringLiteral("Bea"), QStringLiteral("bea@example.org")},
                                                     {QStringLiteral("Cy"), QStringLiteral("cy@example.org")}})
            << QStringList{"description", "durationMin", "identitySlug", "invitees", "slots", "title", "useMeet"};
    }

    void createPollBody()
    {
        QFETCH(std::optional<QString>, description);
        QFETCH(std::optional<QList<PollInviteeDTO>>, invitees);
        QFETCH(QStringList, keys);

        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();

        // Out of order, one in another zone, one with milliseconds, one twice: all kept as given.
        const QDateTime berlin(QDate(2026, 3, 10), QTime(16, 30), QTimeZone("Europe/Berlin"));
        const auto created = await(client->createPoll(ann, QStringLiteral("Offsite"), description, 90, true,
                                                      {berlin, utc(9, 9, 0, 250), berlin}, invitees));
        QVERIFY2(created.ok(), qPrintable(created.text()));
        const QJsonObject body = bodyOf(f.lastRequest());
        QCOMPARE(sortedKeys(body), keys);
        QCOMPARE(body.value(QStringLiteral("slots")).toArray(),
                 (QJsonArray{"2026-03-10T15:30:00.000Z", "2026-03-09T09:00:00.250Z", "2026-03-10T15:30:00.000Z"}));
        QCOMPARE(body.value(QStringLiteral("durationMin")), QJsonValue(90));
        QCOMPARE(body.value(QStringLiteral("useMeet")), QJsonValue(true));
        if (description)
            QCOMPARE(body.value(QStringLiteral("description")), QJsonValue(*description));

        // The reply names no id: the poll is found in the list by its link.
        const auto listed = await(client->listPolls());
        QVERIFY(listed.ok());
        QCOMPARE(listed.value->size(), 1);
        const PollSummary &poll = listed.value->first();
        QCOMPARE(poll.url, *created.value);
        QVERIFY(poll.url.startsWith(f.server.baseUrl().toString()));
        QCOMPARE(poll.invitees, invitees);
        QCOMPARE(poll.identityLabel, QStringLiteral("Ann"));
        QCOMPARE(poll.status, QStringLiteral("open"));
        QCOMPARE(poll.voteCount, 0);
    }

    void createPollRefusals()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();

        QCOMPARE(await(client->createPoll(QStringLiteral("nobody"), QStringLiteral("T"), std::nullopt, 30, false,
                                          {utc(10, 9)}, std::nullopt))
                     .text(),
                 QStringLiteral("HTTP 404 identity not found"));
        QCOMPARE(await(client->createPoll(ann, QStringLiteral("T"), std::nullopt, 30, false, {}, std::nullopt)).text(),
                 QStringLiteral("HTTP 400 a poll needs at least one slot"));
        QCOMPARE(bodyOf(f.lastRequest()).value(QStringLiteral("slots")), QJsonValue(QJsonArray()));

        // 201 is as good as 200; an empty link is handed on as it came.
        f.addCanned("POST", QStringLiteral("/c/api/polls"), DevResponse::json(201, QJsonObject{{QStringLiteral("url"), QString()}}));
        const auto empty = await(f.client(QStringLiteral("/c"))->createPoll(ann, QStringLiteral("T"), std::nullopt, 30,
                                                                           false, {utc(10, 9)}, std::nullopt));
        QCOMPARE(empty.value, std::optional<QString>(QString()));
    }

    void votesShowInListAndDetail()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();

        const QList<QDateTime> starts = {utc(10, 9), utc(10, 14), utc(11, 9)};
        QVERIFY(await(client->createPoll(ann, QStringLiteral("Retro"), QStringLiteral("Sprint 12"), 60, false, starts,
                                         QList<PollInviteeDTO>{{QStringLiteral("Bea"), QStringLiteral("bea@example.org")},
                                                               {QStringLiteral("Cy"), QStringLiteral("cy@example.org")}}))
                    .ok());
        const qint64 id = f.polls().polls().first().id;
        const QString a = slotText(starts.at(0));
        const QString b = slotText(starts.at(1));
        const auto bea = f.polls().castVote(id, QStringLiteral("Bea"), QStringLiteral("bea@example.org"), {a, b});
        const auto cy = f.polls().castVote(id, QStringLiteral("Cy"), QStringLiteral("cy@example.org"), {});
        QVERIFY(bea && cy);
        QVERIFY(*cy > *bea);
        // Only invitees vote; a changed vote keeps its id.
        QVERIFY(!f.polls().castVote(id, QStringLiteral("Eve"), QStringLiteral("eve@example.org"), {a}));
        QCOMPARE(f.polls().castVote(id, QStringLiteral("Cy"), QStringLiteral("cy@example.org"), {a}), cy);

        const auto listed = await(client->listPolls());
        QVERIFY(listed.ok());
        QCOMPARE(listed.value->first().id, id);
        QCOMPARE(listed.value->first().voteCount, 2);

        const auto detail = await(client->getPoll(id));
        QVERIFY2(detail.ok(), qPrintable(detail.text()));
        QCOMPARE(f.lastRequest().path, QStringLiteral("/api/polls/%1").arg(id));
        const PollDetail &d = *detail.value;
        QCOMPARE(d.poll.id, id);
        QCOMPARE(d.poll.identityId, 1);
        QCOMPARE(d.poll.description, std::optional<QString>(QStringLiteral("Sprint 12")));
        QCOMPARE(d.poll.slots_, (QStringList{a, b, slotText(starts.at(2))}));
        QCOMPARE(d.poll.url, listed.value->first().url);
        QCOMPARE(d.identity.slug, std::optional<QString>(ann));
        QCOMPARE(d.identity.timezone, std::optional<QString>(QStringLiteral("Europe/Berlin")));
        QCOMPARE(d.votes.size(), 2);
        QCOMPARE(d.votes.at(0).voterEmail, QStringLiteral("bea@example.org"));
        QCOMPARE(d.votes.at(0).pollId, id);
        QCOMPARE(d.votes.at(1).yesSlots, QStringList{a});
        QCOMPARE(d.tally, (QMap<QString, qint64>{{a, 2}, {b, 1}, {slotText(starts.at(2)), 0}}));

        QCOMPARE(await(client->getPoll(id + 100)).text(), QStringLiteral("http(404)"));
    }

    void patchAndAddSlots()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        QVERIFY(await(client->createPoll(ann, QStringLiteral("Retro"), QStringLiteral("old"), 60, false, {utc(10, 9)},
                                         std::nullopt))
                    .ok());
        const PollSummary created = await(client->listPolls()).value->first();

        // The whole editable state goes out: no description now, invitees only.
        PollPatch patch = patchOf(created);
        patch.title = QStringLiteral("Retro (moved)");
        patch.description = QString();
        patch.openToAnyone = false;
        patch.invitees = {{QStringLiteral("Bea"), QStringLiteral("bea@example.org")}};
        QVERIFY(await(client->patchPoll(created.id, patch)).ok());
        QCOMPARE(f.lastRequest().method, QByteArray("PATCH"));
        const QJsonObject sent = bodyOf(f.lastRequest());
        QCOMPARE(sortedKeys(sent), (QStringList{"description", "durationMin", "invitees", "openToAnyone", "title", "useMeet"}));
        QCOMPARE(sent.value(QStringLiteral("description")), QJsonValue(QString()));
        const PollSummary patched = await(client->listPolls()).value->first();
        QCOMPARE(patched.title, QStringLiteral("Retro (moved)"));
        QCOMPARE(patched.description, std::nullopt);
        QCOMPARE(patched.invitees, std::optional<QList<PollInviteeDTO>>(patch.invitees));

        // Adding slots replaces whatever addSlots the patch held; no dates send an empty list.
        PollPatch current = patchOf(patched);
        current.addSlots = QStringList{QStringLiteral("stale")};
        QVERIFY(await(client->addPollSlots(created.id, {utc(12, 9), utc(12, 8)}, current)).ok());
        QCOMPARE(bodyOf(f.lastRequest()).value(QStringLiteral("addSlots")).toArray(),
                 (QJsonArray{"2026-03-12T09:00:00.000Z", "2026-03-12T08:00:00.000Z"}));
        QCOMPARE(bodyOf(f.lastRequest()).value(QStringLiteral("title")), QJsonValue(QStringLiteral("Retro (moved)")));
        QVERIFY(await(client->addPollSlots(created.id, {}, current)).ok());
        QCOMPARE(bodyOf(f.lastRequest()).value(QStringLiteral("addSlots")), QJsonValue(QJsonArray()));
        QCOMPARE(await(client->listPolls()).value->first().slots_,
                 (QStringList{"2026-03-10T09:00:00.000Z", "2026-03-12T09:00:00.000Z", "2026-03-12T08:00:00.000Z"}));

        // A refusal carries the backend's message and leaves the session alone.
        patch.title = QString();
        QCOMPARE(await(client->patchPoll(created.id, patch)).text(), QStringLiteral("HTTP 400 title must not be empty"));
        QVERIFY(f.auth.isSignedIn());
    }

    void sendInvitesAndDelete()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        QVERIFY(await(client->createPoll(ann, QStringLiteral("Retro"), std::nullopt, 60, false, {utc(10, 9)},
                                         QList<PollInviteeDTO>{{QStringLiteral("Bea"), QStringLiteral("bea@example.org")},
                                                               {QStringLiteral("Cy"), QStringLiteral("cy@example.org")},
                                                               {QStringLiteral("Di"), QStringLiteral("di@example.org")}}))
                    .ok());
        const qint64 id = f.polls().polls().first().id;
        f.polls().failEmailTo(QStringLiteral("cy@example.org"));

        const auto sent = await(client->sendPollInvites(id));
        QCOMPARE(sent.value, std::optional<qint64>(2));
        QVERIFY(f.lastRequest().body.isEmpty());
        QCOMPARE(f.polls().outbox().size(), 2);
        QCOMPARE(f.polls().outbox().at(1).to, QStringLiteral("di@example.org"));
        QVERIFY(f.polls().outbox().at(1).body.contains(f.polls().voterUrl(f.polls().polls().first())));

        QVERIFY(await(client->deletePoll(id)).ok());
        QCOMPARE(f.lastRequest().method, QByteArray("DELETE"));
        QVERIFY(f.polls().polls().isEmpty());
        QCOMPARE(await(client->deletePoll(id)).text(), QStringLiteral("HTTP 404 poll not found"));
        QCOMPARE(await(client->sendPollInvites(id)).text(), QStringLiteral("HTTP 404 poll not found"));
    }

    void sendInvitesReadsButIgnoresOk()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.addCanned("POST", QStringLiteral("/c/api/polls/7/send-invites"),
                    DevResponse::json(200, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("sent"), 0}}));
        f.addCanned("POST", QStringLiteral("/c/api/polls/8/send-invites"),
                    DevResponse::json(200, QJsonObject{{QStringLiteral("sent"), 3}}));
        auto client = f.client(QStringLiteral("/c"));

        QCOMPARE(await(client->sendPollInvites(7)).value, std::optional<qint64>(0));
        const auto withoutOk = await(client->sendPollInvites(8));
        QVERIFY(withoutOk.error);
        QCOMPARE(withoutOk.error->kind(), ServerError::Kind::DecoderError);
    }

    // Deleting and patching answer 204 with nothing in the body.
    void noContentRepliesSucceed()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.addCanned("PATCH", QStringLiteral("/c/api/polls/5"), DevResponse::empty(204));
        f.addCanned("DELETE", QStringLiteral("/c/api/polls/5"), DevResponse::empty(204));
        auto client = f.client(QStringLiteral("/c"));
        QVERIFY(await(client->patchPoll(5, somePatch())).ok());
        QVERIFY(await(client->deletePoll(5)).ok());
    }

    void closePollBody_data()
    {
        QTest::addColumn<std::optional<QString>>("subject");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("announcements");

        QTest::newRow("invite alone") << std::optional<QString>() << std::optional<QString>() << QStringList{"winningSlot"} << 0;
        QTest::newRow("empty subject, no text")
            << std::optional<QString>(QString()) << std::optional<QString>()
            << QStringList{"announcementSubject", "winningSlot"} << 0;
        QTest::newRow("announcement")
            << std::optional<QString>(QStringLiteral("See you, {name}")) << std::optional<QString>(QStringLiteral("Hi {name}!"))
            << QStringList{"announcementBody", "announcementSubject", "winningSlot"} << 2;
    }

    void closePollBody()
    {
        QFETCH(std::optional<QString>, subject);
        QFETCH(std::optional<QString>, text);
        QFETCH(QStringList, keys);
        QFETCH(int, announcements);

        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        const QDateTime winner(QDate(2026, 3, 10), QTime(16, 30), QTimeZone("Europe/Berlin"));
        QVERIFY(await(client->createPoll(ann, QStringLiteral("Retro"), std::nullopt, 60, false, {utc(9, 9), winner},
                                         QList<PollInviteeDTO>{{QStringLiteral("Bea"), QStringLiteral("bea@example.org")},
                                                               {QStringLiteral("Cy"), QStringLiteral("cy@example.org")}}))
                    .ok());
        const qint64 id = f.polls().polls().first().id;

        const auto closed = await(client->closePoll(id, winner, subject, text));
        QVERIFY2(closed.ok(), qPrintable(closed.text()));
        const QJsonObject body = bodyOf(f.lastRequest());
        QCOMPARE(f.lastRequest().path, QStringLiteral("/api/polls/%1/close").arg(id));
        QCOMPARE(sortedKeys(body), keys);
        // A slot on the minute still carries its seconds and milliseconds, in UTC.
        QCOMPARE(body.value(QStringLiteral("winningSlot")), QJsonValue(QStringLiteral("2026-03-10T15:30:00.000Z")));
        if (subject)
            QCOMPARE(body.value(QStringLiteral("announcementSubject")), QJsonValue(*subject));
        QVERIFY(closed.value->ok);
        QCOMPARE(closed.value->invited, 2);
        QCOMPARE(closed.value->calendarEventId, f.polls().polls().first().calendarEventId);

        QCOMPARE(f.polls().outbox().size(), announcements);
        if (announcements) {
            QCOMPARE(f.polls().outbox().first().subject, QStringLiteral("See you, Bea"));
            QCOMPARE(f.polls().outbox().at(1).body, QStringLiteral("Hi Cy!"));
        }
        const PollDetail detail = *await(client->getPoll(id)).value;
        QCOMPARE(detail.poll.status, QStringLiteral("closed"));
        QCOMPARE(detail.poll.winningSlot, std::optional<QString>(QStringLiteral("2026-03-10T15:30:00.000Z")));
        QVERIFY(detail.poll.closedAt);

        QCOMPARE(await(client->closePoll(id, winner, subject, text)).text(), QStringLiteral("HTTP 409 poll is already closed"));
    }

    void closeReplyWithoutEventId()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.addCanned("POST", QStringLiteral("/c/api/polls/1/close"),
                    DevResponse::json(200, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("invited"), 3},
                                                       {QStringLiteral("calendarEventId"), QJsonValue::Null}}));
        const auto closed = await(f.client(QStringLiteral("/c"))->closePoll(1, utc(10, 9), std::nullopt, std::nullopt));
        QVERIFY2(closed.ok(), qPrintable(closed.text()));
        QCOMPARE(closed.value->invited, 3);
        QCOMPARE(closed.value->calendarEventId, std::nullopt);
    }

    void nudge_data()
    {
        QTest::addColumn<std::optional<QStringList>>("addSlots");
        QTest::addColumn<int>("added");

        QTest::newRow("no slots added") << std::optional<QStringList>() << 0;
        QTest::newRow("empty list sent as such") << std::optional<QStringList>(QStringList()) << 0;
        // Sent back as the backend wrote them; one is on the poll already.
        QTest::newRow("slots in the given order")
            << std::optional<QStringList>({"2026-03-12T09:00:00Z", "2026-03-10T09:00:00.000Z", "2026-03-11T09:00:00.000Z"}) << 2;
    }

    void nudge()
    {
        QFETCH(std::optional<QStringList>, addSlots);
        QFETCH(int, added);

        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        // Open to anyone: the reminder goes to those who voted.
        QVERIFY(await(client->createPoll(ann, QStringLiteral("Retro"), std::nullopt, 60, false, {utc(10, 9)}, std::nullopt)).ok());
        const qint64 id = f.polls().polls().first().id;
        QVERIFY(f.polls().castVote(id, QStringLiteral("Bea"), QStringLiteral("bea@example.org"), {}));
        QVERIFY(f.polls().castVote(id, QStringLiteral("Cy"), QStringLiteral("cy@example.org"), {}));
        f.polls().failEmailTo(QStringLiteral("cy@example.org"));

        const auto nudged = await(client->sendNudge(id, {QStringLiteral("Still deciding"), QStringLiteral("Hi {name}"), addSlots}));
        QVERIFY2(nudged.ok(), qPrintable(nudged.text()));
        const QJsonObject body = bodyOf(f.lastRequest());
        QCOMPARE(body.contains(QStringLiteral("addSlots")), addSlots.has_value());
        if (addSlots)
            QCOMPARE(body.value(QStringLiteral("addSlots")).toArray(), QJsonArray::fromStringList(*addSlots));
        QCOMPARE(nudged.value->sent, 1);
        QCOMPARE(nudged.value->totalVoters, 2);
        QCOMPARE(nudged.value->addedSlots, added);
        QCOMPARE(f.polls().outbox().size(), 1);
        QCOMPARE(f.polls().outbox().first().body, QStringLiteral("Hi Bea"));
        QCOMPARE(f.polls().polls().first().slotList.size(), 1 + added);
    }

    void followupReportsPartialFailures()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        QVERIFY(await(client->createPoll(ann, QStringLiteral("Retro"), std::nullopt, 60, false, {utc(10, 9)},
                                         QList<PollInviteeDTO>{{QStringLiteral("Bea"), QStringLiteral("bea@example.org")},
                                                               {QStringLiteral("Cy"), QStringLiteral("cy@example.org")},
                                                               {QStringLiteral("Di"), QStringLiteral("di@example.org")}}))
                    .ok());
        const qint64 id = f.polls().polls().first().id;
        f.polls().failShareWith(QStringLiteral("cy@example.org"), QStringLiteral("not a Google account"));
        f.polls().failShareWith(QStringLiteral("di@example.org"), std::nullopt);
        f.polls().failEmailTo(QStringLiteral("di@example.org"));

        const FollowupRequest request{QStringLiteral("https://docs.example/d/1"), QStringLiteral("commenter"),
                                      QStringLiteral("Notes"), QStringLiteral("Hi {name}, the notes.")};
        const auto result = await(client->sendFollowup(id, request));
        QVERIFY2(result.ok(), qPrintable(result.text()));
        QCOMPARE(bodyOf(f.lastRequest()), request.toJson());
        const FollowupResult &r = *result.value;
        QVERIFY(r.ok);
        QCOMPARE(r.totalRecipients, 3);
        QCOMPARE(r.shared, 1);
        QCOMPARE(r.shareFailures.size(), 2);
        QCOMPARE(r.shareFailures.at(0).email, QStringLiteral("cy@example.org"));
        QCOMPARE(r.shareFailures.at(0).error, std::optional<QString>(QStringLiteral("not a Google account")));
        QCOMPARE(r.shareFailures.at(1).error, std::nullopt);
        QCOMPARE(r.emailed, 2);
        QCOMPARE(r.emailFailed, 1);
        QCOMPARE(f.polls().shares().first().role, QStringLiteral("commenter"));

        const auto badRole = await(client->sendFollowup(id, {request.docUrl, QStringLiteral("owner"), request.subject, request.body}));
        QCOMPARE(badRole.text(), QStringLiteral("HTTP 400 driveRole must be reader, commenter or writer"));
    }

    void aiDraftsNeedTheUsersKey()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        QVERIFY(await(client->createPoll(ann, QStringLiteral("Retro"), std::nullopt, 60, false, {utc(10, 9)}, std::nullopt)).ok());
        const qint64 id = f.polls().polls().first().id;

        const auto refused = await(client->aiSuggestNudge(id, QString()));
        QVERIFY(refused.error);
        QCOMPARE(refused.error->status(), 400);
        QVERIFY(refused.error->text().contains(QStringLiteral("Anthropic")));
        QVERIFY(f.auth.isSignedIn());

        QVERIFY(await(client->setAnthropicKey(QStringLiteral("sk-ant-test"))).ok());

        const auto announce = await(client->aiAnnouncePoll(id, utc(10, 9), QStringLiteral("Keep it brief.")));
        QVERIFY2(announce.ok(), qPrintable(announce.text()));
        QCOMPARE(bodyOf(f.lastRequest()),
                 (QJsonObject{{"winningSlot", "2026-03-10T09:00:00.000Z"}, {"guidance", "Keep it brief."}}));
        QVERIFY(announce.value->body.endsWith(QStringLiteral("Keep it brief.")));
        QVERIFY(!announce.value->subject.isEmpty());

        // Empty guidance is still sent.
        const auto suggest = await(client->aiSuggestNudge(id, QString()));
        QVERIFY2(suggest.ok(), qPrintable(suggest.text()));
        QCOMPARE(bodyOf(f.lastRequest()), (QJsonObject{{"guidance", ""}}));
        QCOMPARE(suggest.value->suggestedSlots, QStringList{QStringLiteral("2026-03-11T09:00:00.000Z")});
        QVERIFY(suggest.value->emailBody.contains(QStringLiteral("{name}")));

        const auto draft = await(client->aiFollowupDraft(id, QStringLiteral("https://docs.example/d/9"), QStringLiteral("Thank them.")));
        QVERIFY2(draft.ok(), qPrintable(draft.text()));
        QCOMPARE(bodyOf(f.lastRequest()), (QJsonObject{{"docUrl", "https://docs.example/d/9"}, {"guidance", "Thank them."}}));
        QVERIFY(draft.value->body.contains(QStringLiteral("https://docs.example/d/9")));
        QVERIFY(draft.value->body.endsWith(QStringLiteral("Thank them.")));
    }

    void refusalBodyThatIsNotUtf8()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        DevResponse broken = DevResponse::text(500, QString());
        broken.body = QByteArray("\xff\xfe oops");
        f.addCanned("POST", QStringLiteral("/c/api/polls/3/ai-suggest"), broken);
        const auto outcome = await(f.client(QStringLiteral("/c"))->aiSuggestNudge(3, QString()));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), ServerError::Kind::HttpDetail);
        QCOMPARE(outcome.error->status(), 500);
        QCOMPARE(outcome.error->text(), QString());
    }

    void createProposal()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        const QString intro = DevIdentities::seededEventTypeSlug;

        const QDateTime berlin(QDate(2026, 3, 10), QTime(16, 30), QTimeZone("Europe/Berlin"));
        const auto created = await(client->createProposal(ann, intro, {berlin, utc(9, 9), berlin}));
        QVERIFY2(created.ok(), qPrintable(created.text()));
        const QJsonObject body = bodyOf(f.lastRequest());
        QCOMPARE(body, (QJsonObject{{"identitySlug", ann},
                                    {"eventSlug", intro},
                                    {"slots", QJsonArray{"2026-03-10T15:30:00.000Z", "2026-03-09T09:00:00.000Z",
                                                         "2026-03-10T15:30:00.000Z"}}}));
        QCOMPARE(f.proposals().proposals().size(), 1);
        QCOMPARE(*created.value, f.proposals().proposals().first().url);
        QCOMPARE(f.proposals().proposals().first().slotList.size(), 3);

        // No slots: the key is still there, as an empty list.
        QCOMPARE(await(client->createProposal(ann, intro, {})).text(), QStringLiteral("HTTP 400 a proposal needs at least one slot"));
        QCOMPARE(bodyOf(f.lastRequest()).value(QStringLiteral("slots")), QJsonValue(QJsonArray()));
        QCOMPARE(await(client->createProposal(ann, QStringLiteral("nope"), {utc(9, 9)})).text(),
                 QStringLiteral("HTTP 404 event type not found"));
    }

    void proposalReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("extra key") << QByteArray("{\"url\":\"https://q.example/p/1\",\"views\":0}") << "https://q.example/p/1";
        QTest::newRow("empty link") << QByteArray(R"({"url":""})") << "";
        QTest::newRow("empty object") << QByteArray("{}") << "decoding";
        QTest::newRow("plain text") << QByteArray("created") << "decoding";
        QTest::newRow("link not text") << QByteArray(R"({"url":1})") << "decoding";
    }

    void proposalReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);

        BackendFixture f;
        QVERIFY(f.listening());
        DevResponse canned = DevResponse::text(200, QString());
        canned.body = reply;
        f.addCanned("POST", QStringLiteral("/c/api/proposals"), canned);
        const auto created = await(f.client(QStringLiteral("/c"))->createProposal(ann, QStringLiteral("x"), {utc(9, 9)}));
        QCOMPARE(created.ok() ? *created.value : created.text(), outcome);
    }

    // Time-outs scaled down so that 60 s take one second: a backend that stays silent fails the
    // close and the nudge after a second, the three drafts after one and a half, the follow-up after
// two.
    void slowCallsWaitLonger()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        for (const char *suffix : {"close", "nudge", "ai-announce", "ai-suggest", "ai-followup-draft", "followup"})
            f.addCanned("POST", QStringLiteral("/t/api/polls/1/") + QLatin1String(suffix), DevResponse::never());
        ServerClient::Options options = f.options(QStringLiteral("/t"));
        options.timeoutScale = 1.0 / 60;
        ServerClient client(options);

        auto close = TestSupport::capture(client.closePoll(1, utc(10, 9), std::nullopt, std::nullopt));
        auto nudge = TestSupport::capture(client.sendNudge(1, {QStringLiteral("s"), QStringLiteral("b"), std::nullopt}));
        auto announce = TestSupport::capture(client.aiAnnouncePoll(1, utc(10, 9), QString()));
        auto suggest = TestSupport::capture(client.aiSuggestNudge(1, QString()));
        auto draft = TestSupport::capture(client.aiFollowupDraft(1, QStringLiteral("d"), QString()));
        auto followup = TestSupport::capture(client.sendFollowup(1, {QStringLiteral("d"), QStringLiteral("reader"),
                                                                     QStringLiteral("s"), QStringLiteral("b")}));

        const auto timedOut = [](const auto &outcome) {
            return outcome.error && outcome.error->isTransportFailure() && outcome.text().contains(QStringLiteral("timed out"));
        };
        // Half-way to the next time-out, the calls that wait longer are still waiting.
        QVERIFY(timedOut(QCoro::waitFor(close)));
        QVERIFY(timedOut(QCoro::waitFor(nudge)));
        QTest::qWait(250);
        QVERIFY(!announce.isReady() && !suggest.isReady() && !draft.isReady() && !followup.isReady());
        QVERIFY(timedOut(QCoro::waitFor(announce)));
        QVERIFY(timedOut(QCoro::waitFor(suggest)));
        QVERIFY(timedOut(QCoro::waitFor(draft)));
        QTest::qWait(250);
        QVERIFY(!followup.isReady());
        QVERIFY(timedOut(QCoro::waitFor(followup)));
    }
};

QTEST_GUILESS_MAIN(TestServerClientPolls)
#include "tst_server_client_polls.moc"
