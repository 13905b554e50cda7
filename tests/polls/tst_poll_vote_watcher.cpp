// The vote watcher against the development backend and a notification server on the session bus:
// the first check after launch, new votes, unread counts, notifications and the stored seen ids.

#include "polls/poll_vote_watcher.h"

#include "backend/support/server_test_support.h"
#include "core/preferences.h"
#include "platform/support/test_notification_server.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a PollVoteWatcher against a local backend and notification server. A test builds a
// WatcherFixture, seeds what it needs, makes the watcher and then checks once or more. The first
// check that gets the poll list for an account is quiet and stores a vote id per poll; later
// checks count and announce the votes that are new since then. Results are read from the unread
// counts, the stored ids, the backend's request log and the posted notifications. Permission is
// set on the watcher separately and gates the notifications, not the counts.
const QString slotA = QStringLiteral("2030-03-04T09:00:00.000Z");
const QString slotB = QStringLiteral("2030-03-04T10:00:00.000Z");

// Owns what one test needs, with the watcher declared last so that it is destroyed before the
// preferences and notifications it was built with. Declaration order is also construction order,
// so moving a member can break the fixture.
class WatcherFixture {
public:
    BackendFixture backend;
    QTemporaryDir dir;
    // Reads dir while the fixture is being built, so dir has to stay above it. The ini file lives
    // in the temporary directory and goes with it.
    Preferences preferences{std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat)};
    TestNotificationServer server;
    DesktopNotifications notifications;
    std::unique_ptr<PollVoteWatcher> watcher;

    // The prefix picks the routes the watcher talks to: empty for the backend's own, or one set up
    // by serveUnder. A second call replaces the watcher, and references from the first call then
    // dangle.
    PollVoteWatcher &make(const QString &prefix = {})
    {
        watcher = std::make_unique<PollVoteWatcher>(backend.options(prefix), preferences, notifications);
        return *watcher;
    }

    qint64 addPoll(const QString &title)
    {
        DevPoll poll;
        poll.identitySlug = DevIdentities::seededIdentitySlug;
        poll.title = title;
        poll.durationMin = 30;
        poll.slotList = {slotA, slotB};
        return backend.polls().addPoll(poll);
    }

    // The address comes from the lower-cased name, so voting again under the same name changes
    // that voter's vote and returns the same id.
    qint64 vote(qint64 pollId, const QString &name, const QStringList &yes)
    {
        QString why;
        const std::optional<qint64> id =
            backend.polls().castVote(pollId, name, name.toLower() + QStringLiteral("@example.org"), yes, &why);
        // QVERIFY cannot be used here because it returns without a value, so a refused vote ends
        // the whole test program.
        if (!id)
            qFatal("vote refused: %s", qPrintable(why));
        return *id;
    }

    void check() { QCoro::waitFor(watcher->check()); }

    // The backend's polls under `prefix`, where the list fails while `listFails()` and a poll's
    // detail while `detailFails(id)`.
    void serveUnder(const QString &prefix, std::function<bool()> listFails, std::function<bool(qint64)> detailFails)
    {
        // The handlers hold a reference to the backend's polls and copies of the two callables.
        // They ask the callables anew on each request, so a test can capture a flag by reference
        // and flip it between checks; the flag has to outlive the requests.
        DevPolls &polls = backend.polls();
        backend.server.addRoute("GET", prefix + QStringLiteral("/api/polls"),
                                [&polls, listFails](const DevRequest &, const QStringList &) {
                                    if (listFails())
                                        return DevResponse::text(500, QStringLiteral("oops"));
                                    QJsonArray list;
                                    for (auto it = polls.polls().crbegin(); it != polls.polls().crend(); ++it)
                                        list.append(polls.summaryJson(*it));
                                    return DevResponse::json(200, QJsonObject{{QStringLiteral("polls"), list}});
                                });
        backend.server.addRoute("GET", prefix + QStringLiteral("/api/polls/(\\d+)"),
                                [&polls, detailFails](const DevRequest &, const QStringList &captures) {
                                    const qint64 id = captures.value(0).toLongLong();
                                    if (detailFails(id))
                                        return DevResponse::text(500, QStringLiteral("oops"));
                                    return DevResponse::json(200, polls.detailJson(*polls.poll(id)));
                                });
    }

    // Every notification posted so far has reached the server: the bus keeps one connection's
    // messages in order, so a round trip behind them is a barrier.
    const QList<ReceivedNotification> &delivered()
    {
        QCoro::waitFor(notifications.requestAuthorization());
        return server.received();
    }

    // Nothing in the fixture resets the log, so counts taken after a second check include the
    // requests of the first.
    QStringList requestLog() const
    {
        QStringList out;
        for (const DevRequest &r : backend.server.requests())
            out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        return out;
    }
};

QString pollPath(qint64 id)
{
    return QStringLiteral("GET /api/polls/") + QString::number(id);
}

} // namespace

class TestPollVoteWatcher : public QObject {
    Q_OBJECT

private slots:
    // Has to come before the first clearing and the first sign-in, so that both touch the test's
    // own keychain entries.
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.pollvotewatcher")); }
    // QTest calls this before every test function and every data row, so a sign-in kept by one run
    // cannot reach the next; the "not signed in" row needs that.
    void init() { TestSupport::clearKeychain(); }

    void firstCheckOnlyRecords()
    {
        WatcherFixture f;
        QVERIFY(f.backend.listening());
        QVERIFY(f.server.registered());
        f.backend.signIn();
        const qint64 open = f.addPoll(QStringLiteral("Offsite"));
        f.vote(open, QStringLiteral("Ann"), {slotA});
        const qint64 lastVote = f.vote(open, QStringLiteral("Bob"), {slotA, slotB});
        f.addPoll(QStringLiteral("No votes yet"));
        const qint64 closed = f.addPoll(QStringLiteral("Closed"));
        f.vote(closed, QStringLiteral("Cy"), {slotB});
        // Closed after its vote was cast: the poll does have a vote, so its absence from the
        // request log comes from its status.
        f.backend.polls().poll(closed)->status = QStringLiteral("closed");

        PollVoteWatcher &w = f.make();
        // With permission given, the silence checked at the end comes from the first check itself.
        w.setAuthorized(true);
        QSignalSpy unread(&w, &PollVoteWatcher::unreadCountChanged);
        f.check();

        // Only the open poll with votes was fetched.
        QCOMPARE(f.requestLog(), (QStringList{QStringLiteral("GET /api/polls"), pollPath(open)}));
        QCOMPARE(w.lastSeenVoteIds(), (QMap<qint64, qint64>{{open, lastVote}}));
        // Stored as account, then poll id, then vote id; JSON names are text, so the poll id is
        // written as a string. The poll without votes and the closed one get no entry.
        QCOMPARE(f.preferences.jsonObject(PollVoteWatcher::seenByAccountKey),
                 (QJsonObject{{QStringLiteral("ann@example.com"), QJsonObject{{QString::number(open), lastVote}}}}));
        // Recorded, not counted or announced; the total is published as 0 at the end.
        QCOMPARE(unread.count(), 1);
        QCOMPARE(unread.first().first().toInt(), 0);
        QCOMPARE(w.unreadCount(), 0);
        QVERIFY(w.unreadByPoll().isEmpty());
        QVERIFY(f.delivered().isEmpty());
    }

    void laterVotesAreCountedAndAnnounced()
    {
        WatcherFixture f;
        QVERIFY(f.backend.listening());
        QVERIFY(f.server.registered());
        f.backend.signIn();
        const qint64 offsite = f.addPoll(QStringLiteral("Offsite"));
        f.vote(offsite, QStringLiteral("Ann"), {slotA});
        PollVoteWatcher &w = f.make();
        w.setAuthorized(true);
        f.check();

        const qint64 cara = f.vote(offsite, QStringLiteral("Cara"), {slotA});
        const qint64 dan = f.vote(offsite, QStringLiteral("Dan"), {slotA, slotB});
        // A poll made while the app runs: all its votes are new.
        const qint64 lunch = f.addPoll(QStringLiteral("Lunch"));
        const qint64 eve = f.vote(lunch, QStringLiteral("Eve"), {});
        QSignalSpy unread(&w, &PollVoteWatcher::unreadCountChanged);
        f.check();

        // Cara and Dan make 2 for Offsite. Lunch has no seen id from the first check, so its one
        // vote counts too.
        QCOMPARE(w.unreadByPoll(), (QMap<qint64, int>{{offsite, 2}, {lunch, 1}}));
        QCOMPARE(w.unreadCount(), 3);
        QCOMPARE(unread.last().first().toInt(), 3);
        QCOMPARE(w.lastSeenVoteIds().value(offsite), dan);
        QCOMPARE(w.lastSeenVoteIds().value(lunch), eve);

        // In the list's order (newest poll first), then in the order of each poll's votes.
        const QList<ReceivedNotification> posted = f.delivered();
        QCOMPARE(posted.size(), 3);
        QStringList seen;
        for (const ReceivedNotification &n : posted)
            seen << n.identifier() + QLatin1Char('|') + n.summary + QLatin1Char('|') + n.body;
        QCOMPARE(seen, (QStringList{
                           QStringLiteral("poll-vote-%1|New poll vote: Lunch|Eve responded \u2014 no slots available").arg(eve),
                           QStringLiteral("poll-vote-%1|New poll vote: Offsite|Cara said yes to 1 slot").arg(cara),
                           QStringLiteral("poll-vote-%1|New poll vote: Offsite|Dan said yes to 2 slots").arg(dan),
                       }));
        QCOMPARE(f.notifications.serverId(QStringLiteral("poll-vote-%1").arg(cara)), std::optional<uint>(posted.at(1).id));

        // A changed vote keeps its id: not new. Nothing else happened: nothing more to say.
        f.vote(offsite, QStringLiteral("Cara"), {slotB});
        f.check();
        QCOMPARE(w.unreadCount(), 3);
        QCOMPARE(f.delivered().size(), 3);

        // Reading a poll clears its entry; a poll without one publishes nothing.
        w.markRead(offsite);
        QCOMPARE(w.unreadCount(), 1);
        QCOMPARE(w.unreadByPoll(), (QMap<qint64, int>{{lunch, 1}}));
        const int published = int(unread.count());
        w.markRead(offsite);
        w.markRead(999);
        QCOMPARE(unread.count(), published);
        // Marking as read leaves the seen id alone, so a later check does not count the same votes
        // again.
        QCOMPARE(w.lastSeenVoteIds().value(offsite), dan);
    }

    void withoutPermissionCountsButDoesNotNotify()
    {
        WatcherFixture f;
        QVERIFY(f.backend.listening());
        QVERIFY(f.server.registered());
        f.backend.signIn();
        const qint64 poll = f.addPoll(QStringLiteral("Offsite"));
        f.vote(poll, QStringLiteral("Ann"), {slotA});
        PollVoteWatcher &w = f.make();
        QVERIFY(!w.authorized());
        f.check();
        f.vote(poll, QStringLiteral("Bob"), {slotA});
        // Bob is counted, and his vote is recorded as seen although nothing is posted. That is why
        // granting permission later does not announce him.
        f.check();
        QCOMPARE(w.unreadCount(), 1);
        QVERIFY(f.delivered().isEmpty());

        // Granted later: only later votes are announced.
        w.setAuthorized(true);
        f.check();
        QVERIFY(f.delivered().isEmpty());
        f.vote(poll, QStringLiteral("Cy"), {slotA});
        f.check();
        QCOMPARE(f.delivered().size(), 1);
        QCOMPARE(w.unreadCount(), 2);
    }

    void firstCheckWithoutAListKeepsThePriming_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("not signed in") << false;
        // Offline or a backend fault at launch: the same account checks again later.
        QTest::newRow("the list fails") << true;
    }

    void firstCheckWithoutAListKeepsThePriming()
    {
        QFETCH(bool, signedIn);
        WatcherFixture f;
        QVERIFY(f.backend.listening());
        QVERIFY(f.server.registered());
        const qint64 poll = f.addPoll(QStringLiteral("Offsite"));
        // Bob's vote comes after the stored id. If the stored entry were taken as the starting
        // point, Bob would count as new, so the later zero shows that the first successful check
        // is quiet even with ids on file.
        const qint64 ann = f.vote(poll, QStringLiteral("Ann"), {slotA});
        f.vote(poll, QStringLiteral("Bob"), {slotA});
        // Ann's vote was seen in an earlier launch.
        f.preferences.setJsonObject(PollVoteWatcher::seenByAccountKey,
                                    QJsonObject{{QStringLiteral("ann@example.com"), QJsonObject{{QString::number(poll), ann}}}});
        // Signed in, the list fails while `listFails` is set; signed out, the backend refuses it.
        bool listFails = true;
        QString prefix;
        if (signedIn) {
            prefix = QStringLiteral("/flaky");
            f.serveUnder(prefix, [&listFails] { return listFails; }, [](qint64) { return false; });
            f.backend.signIn();
        }
        PollVoteWatcher &w = f.make(prefix);
        w.setAuthorized(true);
        QSignalSpy unread(&w, &PollVoteWatcher::unreadCountChanged);

        // No list (refused or failed): silently nothing recorded.
        f.check();
        // Not even a total of 0 is published. A failed check must not use up the quiet one, or Bob
        // would be announced next time.
        QCOMPARE(unread.count(), 0);
        QVERIFY(!f.backend.auth.showingSignIn());

        // The first check that gets the list is the quiet one: what came meanwhile counts as seen.
        listFails = false;
        if (!signedIn)
            f.backend.signIn();
        f.check();
        QCOMPARE(w.unreadCount(), 0);
        QVERIFY(f.delivered().isEmpty());
        const qint64 cy = f.vote(poll, QStringLiteral("Cy"), {slotA});
        f.check();
        QCOMPARE(w.unreadCount(), 1);
        QCOMPARE(f.delivered().size(), 1);
        QCOMPARE(f.delivered().first().identifier(), QStringLiteral("poll-vote-%1").arg(cy));
    }

    void anotherAccountHasItsOwnSeenVotes()
    {
        WatcherFixture f;
        QVERIFY(f.server.registered());
        f.backend.signIn(QStringLiteral("ann@example.com"));
        const qint64 poll = f.addPoll(QStringLiteral("Offsite"));
        f.vote(poll, QStringLiteral("Ann"), {slotA});
        // One watcher serves both accounts, so it has to notice the change of account at the next
        // check.
        PollVoteWatcher &w = f.make();
        w.setAuthorized(true);
        f.check();
        f.vote(poll, QStringLiteral("Bob"), {slotA});
        f.check();
        QCOMPARE(w.unreadCount(), 1);
        QCOMPARE(f.delivered().size(), 1);

        // Another account signs in: its first check is quiet, whatever it finds.
        f.backend.signIn(QStringLiteral("Cy@Example.com"));
        const qint64 theirs = f.addPoll(QStringLiteral("Theirs"));
        f.vote(theirs, QStringLiteral("Dee"), {slotB});
        f.check();
        // The total falls from 1 to 0: the first account's unread vote is not carried over.
        QCOMPARE(w.unreadCount(), 0);
        QCOMPARE(f.delivered().size(), 1);
        // Each account's memory is its own.
        const QJsonObject stored = f.preferences.jsonObject(PollVoteWatcher::seenByAccountKey);
        // The mixed-case address is stored in lower case, so one account does not get two entries
        // through spelling. QJsonObject lists its keys sorted, so the order of the sign-ins plays
        // no part.
        QCOMPARE(stored.keys(), (QStringList{QStringLiteral("ann@example.com"), QStringLiteral("cy@example.com")}));
        const qint64 eve = f.vote(theirs, QStringLiteral("Eve"), {slotB});
        f.check();
        QCOMPARE(w.unreadCount(), 1);
        QCOMPARE(f.delivered().last().identifier(), QStringLiteral("poll-vote-%1").arg(eve));
    }

    void aBodyIsEscapedForAServerThatReadsMarkup_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        // Holds the characters that get escaped, angle brackets and an ampersand, along with
        // double quotes, which stay as they are in both rows.
        const QString name = QStringLiteral("<a href=\"https://x.example\">Tom & Jerry</a>");
        QTest::newRow("plain") << false << name + QStringLiteral(" said yes to 1 slot");
        QTest::newRow("markup") << true
                                << QStringLiteral("&lt;a href=\"https://x.example\"&gt;Tom &amp; Jerry&lt;/a&gt; said yes to 1 slot");
    }

    void aBodyIsEscapedForAServerThatReadsMarkup()
    {
        QFETCH(bool, markup);
        QFETCH(QString, body);
        WatcherFixture f;
        QVERIFY(f.server.registered());
        // The plain row keeps the server's default capabilities. Adding body-markup has to come
        // before the authorization request and the first notification, so that the client works
        // with the right set.
        if (markup)
            f.server.setCapabilities({QStringLiteral("body"), QStringLiteral("body-markup")});
        f.backend.signIn();
        const qint64 poll = f.addPoll(QStringLiteral("Offsite"));
        f.vote(poll, QStringLiteral("Ann"), {slotA});
        PollVoteWatcher &w = f.make();
        w.setAuthorized(QCoro::waitFor(f.notifications.requestAuthorization()));
        f.check();
        f.vote(poll, QStringLiteral("<a href=\"https://x.example\">Tom & Jerry</a>"), {slotA});
        f.check();
        QCOMPARE(f.delivered().size(), 1);
        QCOMPARE(f.delivered().first().body, body);
    }

    void failedDetailSkipsOnlyThatPoll()
    {
        WatcherFixture f;
        QVERIFY(f.backend.listening());
        QVERIFY(f.server.registered());
        f.backend.signIn();
        const qint64 broken = f.addPoll(QStringLiteral("Broken"));
        const qint64 fine = f.addPoll(QStringLiteral("Fine"));
        f.vote(broken, QStringLiteral("Ann"), {slotA});
        f.vote(fine, QStringLiteral("Ann"), {slotA});
        // The backend's polls, except that one poll's detail fails while `failing` is set.
        bool failing = true;
        // Both locals are captured by reference, so clearing failing later repairs the route
        // without a new watcher.
        f.serveUnder(QStringLiteral("/canned"), [] { return false; },
                     [&](qint64 id) { return failing && id == broken; });
        PollVoteWatcher &w = f.make(QStringLiteral("/canned"));
        w.setAuthorized(true);
        f.check();
        // Broken gets no entry because its detail failed, even though this was the quiet check.
        QCOMPARE(w.lastSeenVoteIds().keys(), QList<qint64>{fine});

        f.vote(broken, QStringLiteral("Bob"), {slotA});
        f.vote(fine, QStringLiteral("Bob"), {slotA});
        f.check();
        QCOMPARE(w.unreadByPoll(), (QMap<qint64, int>{{fine, 1}}));

        // Once it can be read, every vote of that poll is new.
        failing = false;
        f.check();
        // Without a seen id there is nothing to measure against, so Ann and Bob both count,
        // including the vote from before the first check.
        QCOMPARE(w.unreadByPoll(), (QMap<qint64, int>{{broken, 2}, {fine, 1}}));
        QCOMPARE(f.delivered().size(), 3);
    }

    void overlappingChecksCountEachVoteOnce()
    {
        WatcherFixture f;
        QVERIFY(f.backend.listening());
        QVERIFY(f.server.registered());
        f.backend.signIn();
        const qint64 poll = f.addPoll(QStringLiteral("Offsite"));
        f.vote(poll, QStringLiteral("Ann"), {slotA});
        PollVoteWatcher &w = f.make();
        w.setAuthorized(true);
        f.check();

        f.vote(poll, QStringLiteral("Bob"), {slotA});
        f.vote(poll, QStringLiteral("Cy"), {slotB});
        // QCoro tasks start running when they are created, so the second check starts before the
        // first is waited for.
        QCoro::Task<> first = w.check();
        QCoro::Task<> second = w.check();
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        // One list request from the first check and one from each overlapping check: neither is
        // skipped or merged.
        QCOMPARE(f.requestLog().count(QStringLiteral("GET /api/polls")), 3);
        // Bob and Cy, once each; counting them in both checks would give 4.
        QCOMPARE(w.unreadCount(), 2);
        QCOMPARE(f.delivered().size(), 2);
    }

    void storedSeenIds_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");

        QTest::newRow("object of ids") << R"({"12":345,"7":9})" << true;
        QTest::newRow("empty object") << "{}" << true;
        QTest::newRow("not JSON") << "12:345" << false;
        QTest::newRow("not an object") << "[12,345]" << false;
        // One bad entry discards the whole object: the valid 12 is dropped with it.
        QTest::newRow("name not a number") << R"({"12":345,"x":1})" << false;
        // The name has to be digits alone, so the blank and sign forms that a lenient number
        // parser could accept are refused.
        QTest::newRow("name with a blank") << R"({" 12":345})" << false;
        QTest::newRow("name with a sign") << R"({"+12":345})" << false;
        QTest::newRow("value a text") << R"({"12":"345"})" << false;
        QTest::newRow("value not whole") << R"({"12":34.5})" << false;
    }

    void storedSeenIds()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);

        // Stored by an earlier version: the first account that gets the list takes it over.
        WatcherFixture f;
        f.preferences.setString(PollVoteWatcher::defaultsKey, stored);
        f.backend.signIn();
        PollVoteWatcher &w = f.make();
        f.check();
        QMap<qint64, qint64> expected;
        // "{}" is two characters long, so a longer accepted text is the row with the two ids.
        if (kept && stored.size() > 2)
            expected = {{12, 345}, {7, 9}};
        // No poll is added in this test, so ids are kept even for polls that the list does not
        // have.
        QCOMPARE(w.lastSeenVoteIds(), expected);
        // The old key goes away for refused text too, so it is not read again for the next
        // account.
        QVERIFY(!f.preferences.contains(PollVoteWatcher::defaultsKey));
        // The account entry is written even when no ids were taken over.
        QVERIFY(f.preferences.jsonObject(PollVoteWatcher::seenByAccountKey).contains(QStringLiteral("ann@example.com")));
    }
};

QTEST_MAIN(TestPollVoteWatcher)
#include "tst_poll_vote_watcher.moc"
