// The poll, proposal, account and Claude routes of the development backend, spoken to directly:
// who is let in, what malformed requests get, and the voter's route that tests and manual runs use.

#include "devserver/dev_account.h"
#include "devserver/dev_polls.h"
#include "devserver/dev_server.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
};

QCoro::Task<Answer> send(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray method, QByteArray body)
{
    std::unique_ptr<QNetworkReply> reply(co_await nam.sendCustomRequest(request, method, body));
    co_return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

const QString slot = QStringLiteral("2026-03-10T09:00:00.000Z");

// Poll 1 is open with one invitee; poll 2 is closed.
void seed(DevServer &server)
{
    DevPoll open;
    open.identitySlug = QStringLiteral("ann");
    open.title = QStringLiteral("Open");
    open.durationMin = 30;
    open.slotList = {slot};
    open.invitees = QList<DevInvitee>{{QStringLiteral("Bea"), QStringLiteral("bea@example.org")}};
    DevPolls::of(server).addPoll(open);
    DevPoll closed = open;
    closed.status = QStringLiteral("closed");
    DevPolls::of(server).addPoll(closed);
}

const QByteArray validPatch = R"({"title":"T","description":"","durationMin":30,"useMeet":false,"openToAnyone":true,"invitees":[]})";

} // namespace

class TestDevPollRoutes : public QObject {
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");

        const auto row = [](const char *name, const char *method, const char *path, const QByteArray &body, bool signedIn,
                            int status) {
            QTest::newRow(name) << QByteArray(method) << QString::fromLatin1(path) << body << signedIn << status;
        };
        for (const auto &[method, path] : {std::pair{"GET", "/api/polls"}, std::pair{"POST", "/api/polls"},
                                           std::pair{"GET", "/api/polls/1"}, std::pair{"PATCH", "/api/polls/1"},
                                           std::pair{"DELETE", "/api/polls/1"}, std::pair{"POST", "/api/polls/1/send-invites"},
                                           std::pair{"POST", "/api/polls/1/close"}, std::pair{"POST", "/api/polls/1/nudge"},
                                           std::pair{"POST", "/api/polls/1/followup"}, std::pair{"POST", "/api/polls/1/ai-announce"},
                                           std::pair{"POST", "/api/polls/1/ai-suggest"},
                                           std::pair{"POST", "/api/polls/1/ai-followup-draft"},
                                           std::pair{"POST", "/api/proposals"}, std::pair{"GET", "/api/user/me"},
                                           std::pair{"PUT", "/api/user/anthropic-key"}, std::pair{"DELETE", "/api/user/anthropic-key"},
                                           std::pair{"GET", "/api/user/export"}, std::pair{"DELETE", "/api/user"},
                                           std::pair{"GET", "/api/admin/claude/status"},
                                           std::pair{"POST", "/api/admin/claude/start-login"},
                                           std::pair{"POST", "/api/admin/claude/submit-code"},
                                           std::pair{"POST", "/api/admin/claude/cancel"}})
            QTest::addRow("%s %s: no token", method, path) << QByteArray(method) << QString::fromLatin1(path) << QByteArray("{}")
                                                           << false << 401;

        row("create: slots as text", "POST", "/api/polls",
            R"({"identitySlug":"ann","title":"T","durationMin":30,"useMeet":false,"slots":"x"})", true, 400);
        row("create: invitee without email", "POST", "/api/polls",
            R"({"identitySlug":"ann","title":"T","durationMin":30,"useMeet":false,"slots":["a"],"invitees":[{"name":"B"}]})", true, 400);
        row("patch: invitees missing", "PATCH", "/api/polls/1",
            R"({"title":"T","description":"","durationMin":30,"useMeet":false,"openToAnyone":true})", true, 400);
        row("patch: closed poll", "PATCH", "/api/polls/2", validPatch, true, 409);
        row("patch: unknown poll", "PATCH", "/api/polls/99", validPatch, true, 404);
        row("close: not a slot", "POST", "/api/polls/1/close", R"({"winningSlot":"2026-03-10T09:00:00Z"})", true, 400);
        row("nudge: closed poll", "POST", "/api/polls/2/nudge", R"({"subject":"s","body":"b"})", true, 409);
        row("invites: closed poll", "POST", "/api/polls/2/send-invites", {}, true, 409);
        row("ai-suggest: no key", "POST", "/api/polls/1/ai-suggest", R"({"guidance":""})", true, 400);
        row("proposal: slots missing", "POST", "/api/proposals", R"({"identitySlug":"ann","eventSlug":"intro"})", true, 400);
        row("key: not an object", "PUT", "/api/user/anthropic-key", "\"sk\"", true, 400);
        row("submit-code: nothing waiting", "POST", "/api/admin/claude/submit-code", R"({"code":"x"})", true, 409);
        row("submit-code: code missing", "POST", "/api/admin/claude/submit-code", "{}", true, 400);
        row("poll id too large", "GET", "/api/polls/99999999999999999999", {}, true, 404);
        row("poll id negative", "GET", "/api/polls/-1", {}, true, 404);
    }

    void answers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);

        DevServer server;
        QVERIFY(server.listen(0));
        seed(server);
        QNetworkAccessManager nam;
        QNetworkRequest request(server.baseUrl().resolved(QUrl(path)));
        request.setRawHeader("Content-Type", "application/json");
        if (signedIn)
            request.setRawHeader("Authorization", "Bearer " + server.issueToken(QStringLiteral("a@example.com")).toUtf8());

        const Answer answer = QCoro::waitFor(send(nam, request, method, body));
        QCOMPARE(answer.status, status);
        // A refused request changes nothing.
        QCOMPARE(DevPolls::of(server).polls().size(), 2);
        QCOMPARE(DevPolls::of(server).polls().first().title, QStringLiteral("Open"));
        QVERIFY(DevPolls::of(server).outbox().isEmpty());
    }

    void voterRoute()
    {
        DevServer server;
        QVERIFY(server.listen(0));
        seed(server);
        QNetworkAccessManager nam;
        QNetworkRequest vote(server.baseUrl().resolved(QUrl(QStringLiteral("/dev/polls/1/vote"))));

        const Answer cast = QCoro::waitFor(
            send(nam, vote, "POST", R"({"name":"Bea","email":"bea@example.org","yesSlots":["2026-03-10T09:00:00.000Z"]})"));
        QCOMPARE(cast.status, 200);
        const DevPoll &poll = DevPolls::of(server).polls().first();
        QCOMPARE(poll.votes.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(cast.body).object().value(QStringLiteral("id")).toInteger(), poll.votes.first().id);
        QCOMPARE(poll.tally().value(slot), 1);

        // Not invited, a slot the poll does not have, a closed poll.
        QCOMPARE(QCoro::waitFor(send(nam, vote, "POST", R"({"name":"Eve","email":"eve@example.org","yesSlots":[]})")).status, 400);
        QCOMPARE(QCoro::waitFor(send(nam, vote, "POST", R"({"name":"Bea","email":"bea@example.org","yesSlots":["x"]})")).status, 400);
        vote.setUrl(server.baseUrl().resolved(QUrl(QStringLiteral("/dev/polls/2/vote"))));
        QCOMPARE(QCoro::waitFor(send(nam, vote, "POST", R"({"name":"Bea","email":"bea@example.org","yesSlots":[]})")).status, 400);
        QCOMPARE(DevPolls::of(server).polls().first().votes.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDevPollRoutes)
#include "tst_dev_poll_routes.moc"
