// The sync cycle against the development backend: its steps in order with their status texts,
// failures in the middle of a cycle, the blocker, auto-delete and mirror steps' texts, the change
// observer and the two loops.

#include "support/sync_fixture.h"

#include "calendar/work_calendar_mirror.h"
#include "core/iso_date.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using TestSupport::await;

namespace {

// Compared in place of an unset text. An empty text stays distinct from it, so a step that
// published "" instead of nothing fails the comparison.
const QString none = QStringLiteral("<none>");

QString shown(const std::optional<QString> &text)
{
    return text.value_or(none);
}

// Records every assignment of a published property, by name, in the order they happen.
class StatusRecorder {
public:
    // The connections have no context object, so they are not cut when the recorder goes. It must
    // outlive the last signal of the coordinator it listens to.
    explicit StatusRecorder(SyncCoordinator &c)
    {
        // Builds one slot per property. It keeps the bare name pointer, which is fine for string
        // literals because they live as long as the program.
        auto record = [this](const char *name) { return [this, name] { log << QString::fromLatin1(name); }; };
        QObject::connect(&c, &SyncCoordinator::lastSyncAtChanged, record("lastSyncAt"));
        QObject::connect(&c, &SyncCoordinator::lastSyncWindowCountChanged, record("lastSyncWindowCount"));
        QObject::connect(&c, &SyncCoordinator::lastSyncErrorChanged, record("lastSyncError"));
        QObject::connect(&c, &SyncCoordinator::lastPollAtChanged, record("lastPollAt"));
        QObject::connect(&c, &SyncCoordinator::importedCountChanged, record("importedCount"));
        QObject::connect(&c, &SyncCoordinator::lastPollErrorChanged, record("lastPollError"));
        QObject::connect(&c, &SyncCoordinator::sourcesPushedChanged, record("sourcesPushed"));
        QObject::connect(&c, &SyncCoordinator::blockerSummaryChanged, record("blockerSummary"));
        QObject::connect(&c, &SyncCoordinator::blockerErrorChanged, record("blockerError"));
        QObject::connect(&c, &SyncCoordinator::workMirrorSummaryChanged, record("workMirrorSummary"));
        QObject::connect(&c, &SyncCoordinator::workMirrorErrorChanged, record("workMirrorError"));
        QObject::connect(&c, &SyncCoordinator::autoDeleteSummaryChanged, record("autoDeleteSummary"));
        QObject::connect(&c, &SyncCoordinator::autoDeleteErrorChanged, record("autoDeleteError"));
    }
    QStringList log;
};

// waitFor() runs an event loop until the task has finished, so replies and signals are handled
// meanwhile and the checks after it see a completed cycle.
void runCycle(SyncCoordinator &c)
{
    QCoro::waitFor(c.syncNow());
}

// Two linked accounts (work → ann, home → bob), an unlinked one with a "DNS -" event and the work
// calendar the mirror writes into, a read-only calendar and one without an account.
void addWorld(SyncFixture &f, const QDateTime &when)
{
    // The first part of a calendar's path is its account folder, and the dot files in that folder
    // give the account's title and type. "flat" lies directly under the root and so belongs to no
    // account.
    CalendarFixture &c = f.calendars;
    c.addCalendar(QStringLiteral("work/main"), QStringLiteral("Main"));
    c.write(QStringLiteral("work/.displayname"), "Work");
    c.write(QStringLiteral("work/.type"), "caldav");
    c.addCalendar(QStringLiteral("home/cal"), QStringLiteral("Personal"));
    c.addCalendar(QStringLiteral("home/holidays"), QStringLiteral("Holidays"));
    c.write(QStringLiteral("home/holidays/.read-only"), "");
    c.write(QStringLiteral("home/.displayname"), "Home");
    c.addCalendar(QStringLiteral("other/tasks"), QStringLiteral("Tasks"));
    c.addCalendar(QStringLiteral("other/work"), QStringLiteral("Work"));
    // A type the app does not know; it is expected to reach the backend as "unknown". The home
    // folder has no type file at all and is expected as "local".
    c.write(QStringLiteral("other/.type"), "weird");
    c.addCalendar(QStringLiteral("flat"), QStringLiteral("Loose"));
    // Neither linked nor marked, and 20 days off. It must not show in the counts of the blocker or
    // mirror step, which stay at two.
    f.addEvent(QStringLiteral("flat"), "far", when.addDays(20), when.addDays(20).addSecs(600), "Far away");

    // The two busy events of the linked accounts. Each one blocks the other person's calendar and
    // gets one copy in the work calendar, which is where the "+2" in both summaries comes from.
    f.addEvent(QStringLiteral("work/main"), "standup", when, when.addSecs(1800), "Standup");
    f.addEvent(QStringLiteral("home/cal"), "dentist", when.addDays(1), when.addDays(1).addSecs(3600), "Dentist");
    f.addEvent(QStringLiteral("other/tasks"), "dns", when.addDays(2), when.addDays(2).addSecs(600), "DNS - old task");

    // Links the identity the backend already holds to the account folder "work". Only the second
    // identity has to be added.
    f.backend.identities().identity(DevIdentities::seededIdentitySlug)->ekSourceIdentifier = QStringLiteral("work");
    DevIdentity bob;
    bob.slug = QStringLiteral("bob");
    bob.label = QStringLiteral("Bob");
    bob.email = QStringLiteral("bob@example.com");
    bob.publicToken = QStringLiteral("pt_bob");
    bob.timezone = QStringLiteral("Europe/Berlin");
    bob.ekSourceIdentifier = QStringLiteral("home");
    f.backend.identities().addIdentity(bob);

    // Both switches are stored before the coordinator is made, so its first cycle already pushes
    // blockers and mirrors.
    f.calendars.preferences().setBool(SyncCoordinator::blockersEnabledKey, true);
    f.mirrorInto(QStringLiteral("other/work"));
}

} // namespace

class TestSyncCoordinator : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this once before the first test function, whereas init() runs before each
    // function and each data row. The keychain service is therefore switched before anything is
    // cleared or stored under it.
    void initTestCase()
    {
        useBerlinLocalTime();
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.synccoordinator"));
    }
    void init() { TestSupport::clearKeychain(); }

    // The other tests either shorten these times or stretch them to an hour, so only this one
    // notices a changed default. The values are 5 minutes, 1 minute, 1.5 s and 3 s.
    void productionTimingIsUnchanged()
    {
        const SyncCoordinator::Timing t;
        QCOMPARE(t.syncInterval, std::chrono::milliseconds(300'000));
        QCOMPARE(t.pollInterval, std::chrono::milliseconds(60'000));
        QCOMPARE(t.changeDelay, std::chrono::milliseconds(1'500));
        QCOMPARE(t.changeWindow, std::chrono::milliseconds(3'000));
    }

    void wholeCycleRunsItsStepsInOrder()
    {
        SyncFixture f;
        // QVERIFY leaves the function when it fails, so a backend that is not listening ends the
        // test here and not as a puzzling request error further down.
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        const QDateTime when = hoursAhead(1);
        addWorld(f, when);
        SyncCoordinator &c = f.make();
        StatusRecorder status(c);

        QStringList atVoteCheck;
        QStringList dnsAtVoteCheck;
        // No calendar can hold -1 events, so a vote check that never ran cannot pass the
        // comparison below.
        int mirrorsAtVoteCheck = -1;
        // The vote check is the last step of a cycle, so what it sees is the state the earlier
        // steps left behind. The co_return makes the body a coroutine; without it there would be
        // no task to return. The captured locals are still alive because runCycle() returns only
        // after the check has run.
        c.setVoteCheck([&]() -> QCoro::Task<> {
            status.log << QStringLiteral("voteCheck");
            atVoteCheck = f.requestLog();
            dnsAtVoteCheck = f.titles(QStringLiteral("other/tasks"));
            mirrorsAtVoteCheck = int(f.titles(QStringLiteral("other/work")).size());
            co_return;
        });

        runCycle(c);

        // Taken inside the vote check, this shows that all four requests had gone out before it.
        // The identities are fetched ahead of the blocker push, which depends on them to know
        // whose calendar is linked to which account.
        QCOMPARE(atVoteCheck, (QStringList{"POST /api/sources", "POST /api/sync", "GET /api/identities",
                                           "POST /api/blockers/sync"}));
        // An assignment is logged even if the value stays the same: the three error texts are
        // unset before and after this cycle and still appear. The poll's properties are absent
        // because a cycle does not poll for bookings.
        QCOMPARE(status.log, (QStringList{"sourcesPushed", "lastSyncAt", "lastSyncWindowCount", "lastSyncError",
                                          "blockerSummary", "blockerError", "autoDeleteSummary", "autoDeleteError",
                                          "workMirrorSummary", "workMirrorError", "voteCheck"}));
        // Deleted and mirrored before the vote check ran.
        QVERIFY(dnsAtVoteCheck.isEmpty());
        // Standup and Dentist. The marked event was deleted first; had the mirror run before the
        // deletion, a third copy would be here.
        QCOMPARE(mirrorsAtVoteCheck, 2);

        // One account per source folder, in the store's order; the loose calendar has none.
        const QList<DevSource> sources = f.backend.calendar().sources();
        QCOMPARE(sources.size(), 3);
        // The order is home, other, work. The backend receives the folder name as the identifier
        // and the display name as the title.
        QCOMPARE(sources.at(0).ekSourceIdentifier, QStringLiteral("home"));
        QCOMPARE(sources.at(0).title, QStringLiteral("Home"));
        QCOMPARE(sources.at(0).sourceType, QStringLiteral("local"));
        QCOMPARE(sources.at(1).sourceType, QStringLiteral("unknown"));
        QCOMPARE(sources.at(2).title, QStringLiteral("Work"));
        QCOMPARE(sources.at(2).sourceType, QStringLiteral("caldav"));
        QCOMPARE(c.sourcesPushed(), 3);

        QVERIFY(c.lastSyncAt().has_value());
        QVERIFY(c.lastSyncWindowCount() > 0);
        // The count the coordinator publishes must be the number of windows the backend holds, not
        // a number of its own.
        QCOMPARE(c.lastSyncWindowCount(), int(f.backend.calendar().windows().size()));
        // The standup is busy: a window ends where it begins.
        bool standupSeen = false;
        // The window's end is compared in the form with milliseconds; the same instant written
        // without them would not match.
        for (const DevWindow &w : f.backend.calendar().windows())
            standupSeen = standupSeen || w.end == IsoDate::withMilliseconds(when);
        QVERIFY(standupSeen);
        QCOMPARE(shown(c.lastSyncError()), none);

        // The standup blocks bob's calendar, the dentist ann's.
        QCOMPARE(f.backend.calendar().blockers().size(), 2);
        // The sign before the removals is U+2212, the true minus, and the quotes further down are
        // the curly ones. An ASCII hyphen or straight quotes would not compare equal.
        QCOMPARE(shown(c.blockerSummary()), QStringLiteral("blockers: +2 ~0 \u22120"));
        QCOMPARE(shown(c.blockerError()), none);
        QCOMPARE(shown(c.autoDeleteSummary()), QStringLiteral("auto-deleted 1 \u201CDNS -\u201D event"));
        QCOMPARE(shown(c.autoDeleteError()), none);
        QCOMPARE(shown(c.workMirrorSummary()), QStringLiteral("work mirror: +2 ~0 \u22120"));
        QCOMPARE(shown(c.workMirrorError()), none);

        // Nothing changed since: every step has nothing to do.
        runCycle(c);
        QCOMPARE(shown(c.blockerSummary()), QStringLiteral("blockers: up to date"));
        // A pass that deletes nothing clears the summary, so "auto-deleted 1" from the first cycle
        // does not linger. The other two steps say "up to date" instead.
        QCOMPARE(shown(c.autoDeleteSummary()), none);
        QCOMPARE(shown(c.workMirrorSummary()), QStringLiteral("work mirror: up to date"));
        // The blockers live on the backend only; the source calendar has gained no event from two
        // cycles.
        QCOMPARE(f.titles(QStringLiteral("work/main")), QStringList{QStringLiteral("Standup")});
        // One free-window request per cycle, also when nothing has changed.
        QCOMPARE(f.backend.calendar().syncCount(), 2);
    }

    void failureInTheMiddleOfACycle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("syncErrors"); // every assignment of lastSyncError, in order
        QTest::addColumn<QString>("blockerError");
        QTest::addColumn<bool>("signedOut");

        // A refused push does not stop the cycle. Its text is assigned first, then the free-window
        // sync succeeds and clears it, which gives the two entries. The session stays, so the
        // blocker push works too.
        QTest::newRow("sources refused") << "/api/sources" << 500 << QStringList{"sources push: http(500)", ""} << ""
                                         << false;
        // A 401 here ends the session. The free-window request that follows has no token and is
        // refused as well, so its plain "http(401)" replaces the text of the push, and the blocker
        // step fails for the same reason.
        QTest::newRow("sources 401") << "/api/sources" << 401 << QStringList{"sources push: http(401)", "http(401)"}
                                     << "blocker sync: http(401)" << true;
        // The source push has already succeeded without touching lastSyncError, so there is a
        // single entry. The session is gone by the time the blocker step fetches the identities.
        QTest::newRow("free windows 401") << "/api/sync" << 401 << QStringList{"http(401)"}
                                          << "blocker sync: http(401)" << true;
        // Unlike a 401, a 503 leaves the session alone, so the blocker step still succeeds.
        QTest::newRow("free windows refused") << "/api/sync" << 503 << QStringList{"http(503)"} << "" << false;
        // The blocker push keeps the session on 401.
        QTest::newRow("blockers 401") << "/api/blockers/sync" << 401 << QStringList{""} << "blocker sync: http(401)"
                                      << false;
    }

    void failureInTheMiddleOfACycle()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QStringList, syncErrors);
        QFETCH(QString, blockerError);
        QFETCH(bool, signedOut);

        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        const QDateTime when = hoursAhead(1);
        addWorld(f, when);
        SyncCoordinator &c = f.make();
        int voteChecks = 0;
        c.setVoteCheck([&]() -> QCoro::Task<> {
            ++voteChecks;
            co_return;
        });
        // A good cycle first: it supplies the time, the window count and the blocker summary that
        // a failed second cycle must leave standing.
        runCycle(c);
        const std::optional<QDateTime> firstSyncAt = c.lastSyncAt();
        const int firstWindowCount = c.lastSyncWindowCount();
        QCOMPARE(shown(c.blockerSummary()), QStringLiteral("blockers: +2 ~0 \u22120"));

        // Between the cycles: a new busy event and a new "DNS -" event.
        f.addEvent(QStringLiteral("work/main"), "late", when.addDays(3), when.addDays(3).addSecs(3600), "Late");
        f.addEvent(QStringLiteral("home/cal"), "dns2", when.addDays(4), when.addDays(4).addSecs(600), "dns - again");
        f.backend.calendar().setFailure(path, status);
        // The request counts below are meant for the second cycle alone.
        f.backend.server.clearRequests();
        QStringList syncErrorLog;
        // The final value would hide a text that is set and then cleared, as in the row with
        // status 500. An unset error is logged as an empty string, which is how the rows write it.
        QObject::connect(&c, &SyncCoordinator::lastSyncErrorChanged, &c,
                         [&] { syncErrorLog << c.lastSyncError().value_or(QString()); });

        runCycle(c);

        QCOMPARE(syncErrorLog, syncErrors);
        QCOMPARE(c.sourcesPushed(), 3); // unchanged by a failed push
        // The free-window sync fails when it is refused itself, or when an earlier 401 has ended
        // the session. A source push refused with 500 and a blocker push refused with 401 leave it
        // working.
        const bool syncFailed = path == QLatin1String("/api/sync") || signedOut;
        // This checks both directions: the time is kept after a failure and must be a new one
        // after a success.
        QCOMPARE(c.lastSyncAt() == firstSyncAt, syncFailed);
        // After a success the count may differ, because "Late" has changed the free time, so it is
        // compared only when the sync failed.
        if (syncFailed)
            QCOMPARE(c.lastSyncWindowCount(), firstWindowCount);
        QCOMPARE(shown(c.blockerError()), blockerError.isEmpty() ? none : blockerError);
        if (!blockerError.isEmpty()) {
            // The summary of the last success stays.
            QCOMPARE(shown(c.blockerSummary()), QStringLiteral("blockers: +2 ~0 \u22120"));
        }
        // Losing the session and showing the sign-in go together; neither may happen for a 500 or
        // 503, or for the blocker push's 401.
        QCOMPARE(!f.backend.auth.isSignedIn(), signedOut);
        QCOMPARE(f.backend.auth.showingSignIn(), signedOut);
        if (signedOut) {
            // The identity fetch went out without a token and failed: no blocker push followed.
            QCOMPARE(f.requestCount(QStringLiteral("GET /api/identities")), 1);
            QCOMPARE(f.requestCount(QStringLiteral("POST /api/blockers/sync")), 0);
        }

        // The local steps and the vote check ran all the same.
        QCOMPARE(shown(c.autoDeleteSummary()), QStringLiteral("auto-deleted 1 \u201CDNS -\u201D event"));
        QVERIFY(!f.titles(QStringLiteral("home/cal")).contains(QStringLiteral("dns - again")));
        QCOMPARE(shown(c.workMirrorSummary()), QStringLiteral("work mirror: +1 ~0 \u22120"));
        // One for each cycle, the failed one included.
        QCOMPARE(voteChecks, 2);
    }

    void blockerSummaryFollowsSwitchAndCounts()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        addWorld(f, hoursAhead(1));
        f.calendars.preferences().setBool(SyncCoordinator::workMirrorEnabledKey, false);
        SyncCoordinator &c = f.make();

        runCycle(c);
        QCOMPARE(shown(c.blockerSummary()), QStringLiteral("blockers: +2 ~0 \u22120"));

        // Switched off: the empty set is still sent, and the backend removes what it had.
        f.calendars.preferences().setBool(SyncCoordinator::blockersEnabledKey, false);
        // The coordinator is still the same one, so the switch has to be read during the cycle and
        // not once at construction.
        runCycle(c);
        QCOMPARE(f.backend.calendar().blockers().size(), 0);
        // The two removals are the two blockers the first cycle added.
        QCOMPARE(shown(c.blockerSummary()), QStringLiteral("blockers: +0 ~0 \u22122"));

        // Off with nothing changed: nothing to say.
        runCycle(c);
        // With the switch on, the same counts of zero read "blockers: up to date"; with it off
        // they leave the summary unset.
        QCOMPARE(shown(c.blockerSummary()), none);
        QCOMPARE(shown(c.blockerError()), none);
        // Three cycles, three pushes: the last one goes out although the backend has nothing left
        // to remove.
        QCOMPARE(f.requestCount(QStringLiteral("POST /api/blockers/sync")), 3);
        // The blocker push is the last request in the log because the steps after it here,
        // auto-delete and a mirror that is switched off, send nothing.
        QCOMPARE(f.backend.server.requests().last().body, QByteArray(R"({"blockers":[]})"));
    }

    void autoDeleteOnlyWithinTwoWeeksInWritableCalendars_data()
    {
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QByteArray>("summary"); // a null text: no title
        QTest::addColumn<double>("daysAhead");
        QTest::addColumn<bool>("deleted");

        // The match ignores case and may sit anywhere in the title, so "Lunch (Dns - maybe)"
        // counts.
        QTest::newRow("marker") << "a/cal" << QByteArray("DNS - call") << 1.0 << true;
        QTest::newRow("lower case") << "a/cal" << QByteArray("dns - call") << 1.0 << true;
        QTest::newRow("mixed case inside") << "a/cal" << QByteArray("Lunch (Dns - maybe)") << 2.0 << true;
        // The blank before the hyphen belongs to the marker: "DNS-call" does not contain "DNS -",
        // and neither does "DNS check".
        QTest::newRow("no blank before hyphen") << "a/cal" << QByteArray("DNS-call") << 1.0 << false;
        QTest::newRow("other text") << "a/cal" << QByteArray("DNS check") << 1.0 << false;
        QTest::newRow("no title") << "a/cal" << QByteArray() << 1.0 << false;
        QTest::newRow("in 13 days") << "a/cal" << QByteArray("DNS - later") << 13.0 << true;
        QTest::newRow("in 15 days") << "a/cal" << QByteArray("DNS - too far") << 15.0 << false;
        QTest::newRow("yesterday") << "a/cal" << QByteArray("DNS - past") << -2.0 << false;
        // A marked event that cannot be deleted is passed over, not reported: the test expects the
        // error to stay unset in this row too.
        QTest::newRow("read-only calendar") << "a/shared" << QByteArray("DNS - theirs") << 1.0 << false;
        // Having no account does not protect a calendar; being writable is what matters.
        QTest::newRow("calendar without account") << "loose" << QByteArray("DNS - loose") << 1.0 << true;
    }

    void autoDeleteOnlyWithinTwoWeeksInWritableCalendars()
    {
        QFETCH(QString, calendar);
        QFETCH(QByteArray, summary);
        QFETCH(double, daysAhead);
        QFETCH(bool, deleted);

        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        f.calendars.addCalendar(QStringLiteral("a/shared"));
        f.calendars.write(QStringLiteral("a/shared/.read-only"), "");
        f.calendars.addCalendar(QStringLiteral("loose"));
        // An unmarked event in a writable calendar that must survive each row, including the one
        // whose marked target lies in the same calendar.
        f.calendars.write(QStringLiteral("loose/keep.ics"), vcalendar(vevent("keep", icsUtc(hoursAhead(5)),
                                                                             icsUtc(hoursAhead(5).addSecs(60)), "Keep")));
        const QDateTime start = hoursAhead(daysAhead);
        f.addEvent(calendar, "target", start, start.addSecs(1800), summary);
        SyncCoordinator &c = f.make();

        runCycle(c);

        // The target is alone in its file, so a deletion has to remove the file itself.
        QCOMPARE(f.calendars.icsFiles(calendar).contains(QStringLiteral("target.ics")), !deleted);
        QCOMPARE(shown(c.autoDeleteSummary()), deleted ? QStringLiteral("auto-deleted 1 \u201CDNS -\u201D event") : none);
        QCOMPARE(shown(c.autoDeleteError()), none);
        QVERIFY(f.calendars.icsFiles(QStringLiteral("loose")).contains(QStringLiteral("keep.ics")));
    }

    void autoDeleteCountsAndSeries()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        const QDateTime start = hoursAhead(1);
        // A daily series of three, and two single events.
        f.addEvent(QStringLiteral("a/cal"), "series", start, start.addSecs(900), "DNS - daily", "RRULE:FREQ=DAILY;COUNT=3");
        f.addEvent(QStringLiteral("a/cal"), "one", start.addDays(5), start.addDays(5).addSecs(900), "dns - one");
        f.addEvent(QStringLiteral("a/cal"), "two", start.addDays(6), start.addDays(6).addSecs(900), "Two DNS - x");
        f.addEvent(QStringLiteral("a/cal"), "kept", start.addDays(6), start.addDays(6).addSecs(900), "Kept");
        SyncCoordinator &c = f.make();

        runCycle(c);
        // Each occurrence the query returned is one removal.
        QCOMPARE(shown(c.autoDeleteSummary()), QStringLiteral("auto-deleted 5 \u201CDNS -\u201D events"));
        QCOMPARE(f.titles(QStringLiteral("a/cal")), QStringList{QStringLiteral("Kept")});

        // A second pass finds nothing left.
        runCycle(c);
        QCOMPARE(shown(c.autoDeleteSummary()), none);
        QCOMPARE(shown(c.autoDeleteError()), none);
    }

    // Renamed occurrences: the marker of the series ends the series, the marker of one occurrence
    // removes that occurrence, and an occurrence renamed away from a marked series stays.
    void autoDeleteWithRenamedOccurrences_data()
    {
        QTest::addColumn<QByteArray>("seriesTitle");
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<int>("renamedDay");
        QTest::addColumn<QByteArray>("renamedTitle");
        // The titles that remain after the first cycle, in the order the fixture lists them.
        QTest::addColumn<QStringList>("left");

        const QString sync = QStringLiteral("Team sync");
        // Only day 1 carries the marker. Days 0, 2 and 3 of the four remain, so a marked
        // occurrence must not take its series with it.
        QTest::newRow("one occurrence of a plain series marked")
            << QByteArray("Team sync") << QByteArray("RRULE:FREQ=DAILY;COUNT=4") << 1 << QByteArray("DNS - Team sync")
            << QStringList{sync, sync, sync};
        // The rule has no end, so removing single occurrences would leave endless later ones. The
        // series itself has to end, while the occurrence renamed on day 2 outlives it as the only
        // event.
        QTest::newRow("marked series, a later occurrence renamed without it")
            << QByteArray("DNS - hold") << QByteArray("RRULE:FREQ=DAILY") << 2 << QByteArray("Client call")
            << QStringList{QStringLiteral("Client call")};
        // Three weeks out, beyond the span the pass looks at: the marked occurrences in the span
        // go one by one and the series goes on to it.
        const QString report = QStringLiteral("Weekly DNS - report");
        // The occurrences fall one hour past days 0, 7, 14, 21 and 28. Days 0 and 7 lie inside two
        // weeks and go; day 14 is an hour too late and stays, followed by the renamed one on day
        // 21 and the one on day 28.
        QTest::newRow("marked series, an occurrence beyond the span renamed without it")
            << QByteArray("Weekly DNS - report") << QByteArray("RRULE:FREQ=WEEKLY") << 21
            << QByteArray("Weekly report (kept, far)")
            << QStringList{report, QStringLiteral("Weekly report (kept, far)"), report};
        // Here both titles carry the marker, so the renamed occurrence has no reason to stay and
        // the calendar ends up empty.
        QTest::newRow("marked series, an occurrence renamed with it")
            << QByteArray("DNS - hold") << QByteArray("RRULE:FREQ=DAILY;COUNT=3") << 1 << QByteArray("dns - moved")
            << QStringList{};
    }

    void autoDeleteWithRenamedOccurrences()
    {
        QFETCH(QByteArray, seriesTitle);
        QFETCH(QByteArray, rule);
        QFETCH(int, renamedDay);
        QFETCH(QByteArray, renamedTitle);
        QFETCH(QStringList, left);

        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        const QDateTime start = hoursAhead(1);
        const QDateTime moved = start.addDays(renamedDay);
        // Both events share the UID "s". The recurrence id ties the second to the occurrence that
        // starts at that same instant, so it changes only the title and not the time.
        f.calendars.write(QStringLiteral("a/cal/s.ics"),
                          vcalendar(vevent("s", icsUtc(start), icsUtc(start.addSecs(900)), seriesTitle, rule)
                                    + vevent("s", icsUtc(moved), icsUtc(moved.addSecs(900)), renamedTitle,
                                             "RECURRENCE-ID" + icsUtc(moved))));
        SyncCoordinator &c = f.make();

        runCycle(c);
        QCOMPARE(shown(c.autoDeleteError()), none);
        // The error is checked before this, so a list that happens to match cannot hide a removal
        // that failed.
        QCOMPARE(f.titles(QStringLiteral("a/cal")), left);
        // What is left is left for good: a second pass removes nothing.
        runCycle(c);
        QCOMPARE(shown(c.autoDeleteSummary()), none);
        QCOMPARE(f.titles(QStringLiteral("a/cal")), left);
    }

    // Access lost after a good cycle (the folder gone, or the user's answer now "denied"): the
    // next cycle tells the backend nothing about calendars, touches no calendar and says why.
    void cycleWithoutCalendarAccess_data()
    {
        QTest::addColumn<bool>("folderGone");
        QTest::newRow("calendar folder gone") << true;
        QTest::newRow("access denied") << false;
    }

    void cycleWithoutCalendarAccess()
    {
        QFETCH(bool, folderGone);
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        const QDateTime when = hoursAhead(1);
        addWorld(f, when);
        SyncCoordinator &c = f.make();
        // This cycle makes the mirror copies and sets the sync time, so the next one has something
        // it could wrongly remove or report as gone.
        runCycle(c);
        QVERIFY(c.lastSyncAt().has_value());
        // Marked and within two weeks: an auto-delete pass that still ran would remove it, so
        // finding it at the end shows that none did.
        f.addEvent(QStringLiteral("work/main"), "dns2", when.addDays(3), when.addDays(3).addSecs(60), "DNS - next");
        // Taken while the folder is still readable, for comparison once access has been lost.
        const QStringList mirrorFiles = f.calendars.icsFiles(QStringLiteral("other/work"));

        const QString root = f.calendars.root();
        if (folderGone)
            QVERIFY(QDir().rename(root, root + QStringLiteral(".away")));
        else
            f.calendars.preferences().setString(CalendarStore::accessKey, QStringLiteral("denied"));
        f.backend.server.clearRequests();
        bool voteChecked = false;
        c.setVoteCheck([&]() -> QCoro::Task<> {
            voteChecked = true;
            co_return;
        });

        runCycle(c);
        // Not even an empty list of accounts goes out, and the identities are not fetched either.
        QCOMPARE(f.requestLog(), QStringList{});
        QCOMPARE(shown(c.lastSyncError()), SyncCoordinator::noAccessText);
        QVERIFY(voteChecked);
        // The start-up push of the accounts and the booking poll hold back as well.
        QSignalSpy polled(&c, &SyncCoordinator::lastPollErrorChanged);
        c.start();
        QTRY_VERIFY(polled.count() >= 1);
        QCOMPARE(shown(c.lastPollError()), QStringLiteral("Calendar access is needed to import bookings."));
        QCOMPARE(f.requestLog(), QStringList{});

        // The listings below read the files under the original root, so the folder has to be back
        // in place first.
        if (folderGone)
            QVERIFY(QDir().rename(root + QStringLiteral(".away"), root));
        // The marked event is still there beside the old one, and the copies are the same files as
        // before.
        QCOMPARE(f.calendars.icsFiles(QStringLiteral("work/main")), (QStringList{"dns2.ics", "standup.ics"}));
        QCOMPARE(f.calendars.icsFiles(QStringLiteral("other/work")), mirrorFiles);
    }

    void autoDeleteWithoutWritableCalendars()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/shared"));
        f.calendars.write(QStringLiteral("a/shared/.read-only"), "");
        f.addEvent(QStringLiteral("a/shared"), "x", hoursAhead(1), hoursAhead(1).addSecs(60), "DNS - x");
        SyncCoordinator &c = f.make();
        // Attached after make() and before the cycle, so it hears the first assignment.
        StatusRecorder status(c);
        runCycle(c);
        // The texts alone prove little, since they are unset before the cycle too. The logged
        // assignment shows that the step ran and found nothing to do.
        QVERIFY(status.log.contains(QStringLiteral("autoDeleteSummary")));
        QCOMPARE(shown(c.autoDeleteSummary()), none);
        QCOMPARE(shown(c.autoDeleteError()), none);
        QCOMPARE(f.calendars.icsFiles(QStringLiteral("a/shared")), QStringList{QStringLiteral("x.ics")});
    }

    void workMirrorStepTexts_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("workCalendar"); // empty: none chosen
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("error");

        // Switched off is not an error: both texts stay unset even though a usable calendar is
        // chosen.
        QTest::newRow("switched off") << false << "a/work" << "" << "";
        // A calendar never chosen and one that no longer exists give the same error, so the stored
        // identifier has to be looked up among the present calendars.
        QTest::newRow("no calendar chosen") << true << "" << "" << "no Work Calendar selected";
        QTest::newRow("chosen calendar gone") << true << "a/gone" << "" << "no Work Calendar selected";
        QTest::newRow("read-only") << true << "a/shared" << "" << "Work Calendar is read-only";
        QTest::newRow("mirrors") << true << "a/work" << "work mirror: +1 ~0 \u22120" << "";
    }

    void workMirrorStepTexts()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, workCalendar);
        QFETCH(QString, summary);
        QFETCH(QString, error);

        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        f.calendars.addCalendar(QStringLiteral("a/work"));
        f.calendars.addCalendar(QStringLiteral("a/shared"));
        f.calendars.write(QStringLiteral("a/shared/.read-only"), "");
        f.addEvent(QStringLiteral("a/cal"), "meeting", hoursAhead(1), hoursAhead(1).addSecs(3600), "Meeting");
        f.calendars.preferences().setBool(SyncCoordinator::workMirrorEnabledKey, enabled);
        // For the row without a calendar the preference is never written, which is the state
        // before a first choice, not a stored empty text.
        if (!workCalendar.isEmpty())
            f.calendars.preferences().setString(CalendarSelectionStore::workCalendarKey, workCalendar);
        SyncCoordinator &c = f.make();

        runCycle(c);

        QCOMPARE(shown(c.workMirrorSummary()), summary.isEmpty() ? none : summary);
        QCOMPARE(shown(c.workMirrorError()), error.isEmpty() ? none : error);
        // Only a working mirror writes, and only into the work calendar.
        QCOMPARE(f.titles(QStringLiteral("a/work")).size(), summary.isEmpty() ? 0 : 1);
        QCOMPARE(f.titles(QStringLiteral("a/shared")).size(), 0);
        QCOMPARE(f.titles(QStringLiteral("a/cal")), QStringList{QStringLiteral("Meeting")});
    }

    void workMirrorTurnedOffKeepsCopies()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        f.calendars.addCalendar(QStringLiteral("a/work"));
        f.addEvent(QStringLiteral("a/cal"), "meeting", hoursAhead(1), hoursAhead(1).addSecs(3600), "Meeting");
        f.mirrorInto(QStringLiteral("a/work"));
        SyncCoordinator &c = f.make();
        runCycle(c);
        QCOMPARE(f.titles(QStringLiteral("a/work")).size(), 1);

        // The switch alone changes; the chosen work calendar stays stored.
        f.calendars.preferences().setBool(SyncCoordinator::workMirrorEnabledKey, false);
        runCycle(c);
        QCOMPARE(shown(c.workMirrorSummary()), none);
        QCOMPARE(shown(c.workMirrorError()), none);
        // Switching off clears the texts but cleans up nothing: the copy from the first cycle is
        // still there.
        QCOMPARE(f.titles(QStringLiteral("a/work")).size(), 1);
    }

    // A marked event in a read-only counted calendar stays, and so does its copy in the work
    // calendar: the mirror owns it. Once the copy is made, a cycle writes nothing.
    void markedEventInAReadOnlyCalendarIsMirroredOnce()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/shared"));
        f.calendars.write(QStringLiteral("a/shared/.read-only"), "");
        f.calendars.addCalendar(QStringLiteral("a/work"));
        // The copy takes over the title and with it the marker, but it lies in a writable
        // calendar. An auto-delete that went by title alone would remove it in each cycle, and the
        // mirror would write it again.
        f.addEvent(QStringLiteral("a/shared"), "x", hoursAhead(1), hoursAhead(1).addSecs(3600), "DNS - their hold");
        f.mirrorInto(QStringLiteral("a/work"));
        SyncCoordinator &c = f.make();

        runCycle(c);
        QCOMPARE(shown(c.workMirrorSummary()), QStringLiteral("work mirror: +1 ~0 \u22120"));
        QCOMPARE(f.titles(QStringLiteral("a/work")), QStringList{QStringLiteral("DNS - their hold")});
        const QStringList copies = f.calendars.icsFiles(QStringLiteral("a/work"));

        // Titles would look the same if the copy were deleted and recreated, so the store's
        // revision is compared as well: it must not move during the second cycle.
        const quint64 revision = f.store->revision();
        runCycle(c);
        QCOMPARE(f.store->revision(), revision);
        // The marked copy is within reach of the pass and must still not be counted as a deletion.
        QCOMPARE(shown(c.autoDeleteSummary()), none);
        QCOMPARE(shown(c.workMirrorSummary()), QStringLiteral("work mirror: up to date"));
        QCOMPARE(f.calendars.icsFiles(QStringLiteral("a/work")), copies);
        QCOMPARE(f.calendars.icsFiles(QStringLiteral("a/shared")), QStringList{QStringLiteral("x.ics")});
    }

    // The change a cycle's own writes bring (the commit, and the folder watcher's report of the
    // files) starts no further cycle; a change by another program still does.
    void ownWritesStartNoCycle()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        f.calendars.addCalendar(QStringLiteral("a/work"));
        f.addEvent(QStringLiteral("a/cal"), "meeting", hoursAhead(1), hoursAhead(1).addSecs(3600), "Meeting");
        f.mirrorInto(QStringLiteral("a/work"));
        // Every change the observer lets through starts a cycle at once; the loops sleep for good
        // after their first turn.
        SyncCoordinator::Timing timing;
        timing.syncInterval = std::chrono::hours(1);
        timing.pollInterval = std::chrono::hours(1);
        timing.changeDelay = std::chrono::milliseconds(0);
        timing.changeWindow = std::chrono::milliseconds(0);
        int changesLetThrough = 0;
        // The coordinator takes its options when it is built, so the clock has to be replaced
        // before that. The test therefore fills the fixture's members itself and does not call
        // make(): first the store, then the selection that refers to it, then the coordinator that
        // refers to both.
        SyncCoordinator::Options options = f.options(timing);
        // The observer reads the clock only for a change it has not recognised as its own, so the
        // calls count the changes let through. With a fixed time and a window of zero, the
        // coalescing drops none of them.
        options.clock = [&changesLetThrough] {
            ++changesLetThrough;
            return std::chrono::milliseconds(0);
        };
        f.store = f.calendars.store();
        f.selection = std::make_unique<CalendarSelectionStore>(*f.store, f.calendars.preferences());
        f.coordinator = std::make_unique<SyncCoordinator>(*f.store, *f.selection, options);
        SyncCoordinator &c = *f.coordinator;
        int cycles = 0;
        c.setVoteCheck([&]() -> QCoro::Task<> {
            ++cycles;
            co_return;
        });
        // Counts what the store announces, own writes included. Set against the clock's counter it
        // shows which changes were announced but then ignored.
        QSignalSpy announced(f.store.get(), &CalendarStore::storeChanged);

        c.start();
        QTRY_COMPARE(cycles, 1);
        QCOMPARE(shown(c.workMirrorSummary()), QStringLiteral("work mirror: +1 ~0 \u22120"));
        // The copy is announced once, by the commit or by the watcher but not by both, and the
        // clock has not been read for it.
        QTRY_COMPARE(announced.count(), 1);
        QCOMPARE(changesLetThrough, 0);

        // Another program's change comes after the watcher's reports of the copy, and is the
        // only one that counts.
        f.addEvent(QStringLiteral("a/work"), "own", hoursAhead(2), hoursAhead(2).addSecs(600), "Lunch");
        QTRY_COMPARE(announced.count(), 2);
        QCOMPARE(changesLetThrough, 1);
        QTRY_COMPARE(cycles, 2);
        // "Lunch" is already in the work calendar and is not copied into it. The second cycle
        // therefore writes nothing, and no third one follows.
        QCOMPARE(shown(c.workMirrorSummary()), QStringLiteral("work mirror: up to date"));
        QCOMPARE(changesLetThrough, 1);
    }

    // Notifications at these times (ms on the observer's clock); how many cycles they start.
    void changeObserverCoalesces_data()
    {
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<int>("cycles");

        QTest::newRow("first is accepted") << QList<int>{0} << 1;
        // All times are measured from the accepted change at 0. The last is 2999 ms later, one
        // short of the window.
        QTest::newRow("burst") << QList<int>{0, 10, 400, 1499, 1500, 2999} << 1;
        // The limit itself counts as outside the window: 3000 - 0 is not less than 3000.
        QTest::newRow("exactly 3.0 s later") << QList<int>{0, 3000} << 2;
        QTest::newRow("2.9 s later") << QList<int>{0, 2900} << 1;
        // 2900 is dropped and 3000 is measured from 0. Had the dropped one moved the stamp, the
        // gap would be 100 ms and there would be only one cycle.
        QTest::newRow("dropped ones do not move the stamp") << QList<int>{0, 2900, 3000} << 2;
        // 0 is accepted, 2000 dropped, 4000 accepted (4000 after 0), 6000 dropped, 8000 accepted
        // (4000 after 4000): three cycles.
        QTest::newRow("every 2 s") << QList<int>{0, 2000, 4000, 6000, 8000} << 3;
    }

    void changeObserverCoalesces()
    {
        QFETCH(QList<int>, times);
        QFETCH(int, cycles);

        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        // The loops sleep for good after their first turn; the change delay is short.
        SyncCoordinator::Timing timing;
        timing.syncInterval = std::chrono::hours(1);
        timing.pollInterval = std::chrono::hours(1);
        // The window keeps its default of 3000 ms, on which the rows are built.
        timing.changeDelay = std::chrono::milliseconds(30);
        std::chrono::milliseconds clock{1'000'000};
        SyncCoordinator::Options options = f.options(timing);
        // The time moves only when the test moves it, so the limits hold to the millisecond
        // however slow the machine is.
        options.clock = [&clock] { return clock; };
        f.store = f.calendars.store();
        f.selection = std::make_unique<CalendarSelectionStore>(*f.store, f.calendars.preferences());
        f.coordinator = std::make_unique<SyncCoordinator>(*f.store, *f.selection, options);
        SyncCoordinator &c = *f.coordinator;
        int done = 0;
        c.setVoteCheck([&]() -> QCoro::Task<> {
            ++done;
            co_return;
        });

        c.start();
        // The cycle that start() brings must be over before the notifications begin, so that the
        // rest of the count belongs to them.
        QTRY_COMPARE(done, 1); // the loop's first cycle

        const std::chrono::milliseconds base = clock;
        // The event loop does not turn between the notifications, so the observer has to decide on
        // each from the clock's reading alone. The signal is emitted directly and no calendar file
        // changes.
        for (int t : times) {
            clock = base + std::chrono::milliseconds(t);
            emit f.store->storeChanged();
        }
        // Nothing runs at once: an accepted change waits for the delay.
        QCOMPARE(done, 1);
        QTRY_COMPARE(done, 1 + cycles);
        // Give a stray extra cycle the chance to show itself.
        QTest::qWait(150);
        QCOMPARE(done, 1 + cycles);
        // Counted at the backend as well: each of these cycles sent its own free-window request.
        QCOMPARE(f.backend.calendar().syncCount(), 1 + cycles);
    }

    void startRunsAtOnceAndRestartReplacesTheLoops()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        SyncCoordinator::Timing timing;
        // With an hour between turns, a second cycle or poll within the test can only come from
        // the second start().
        timing.syncInterval = std::chrono::hours(1);
        timing.pollInterval = std::chrono::hours(1);
        SyncCoordinator &c = f.make(timing);
        int cycles = 0;
        c.setVoteCheck([&]() -> QCoro::Task<> {
            ++cycles;
            co_return;
        });
        QSignalSpy polls(&c, &SyncCoordinator::lastPollAtChanged);

        c.start();
        // Everything begins after start() has returned.
        QCOMPARE(cycles, 0);
        QTRY_COMPARE(cycles, 1);
        QTRY_COMPARE(polls.count(), 1);
        // The extra push of start() and the cycle's own.
        QTRY_COMPARE(f.requestCount(QStringLiteral("POST /api/sources")), 2);
        // One account folder, so the count is 1 after both pushes: each push sets it, they do not
        // add up.
        QCOMPARE(c.sourcesPushed(), 1);

        c.start();
        QTRY_COMPARE(cycles, 2);
        QTRY_COMPARE(polls.count(), 2);
        // Two pushes for each start(): the extra one and the one inside the cycle.
        QTRY_COMPARE(f.requestCount(QStringLiteral("POST /api/sources")), 4);
        // The replaced loops end instead of running again.
        QTest::qWait(150);
        QCOMPARE(cycles, 2);
        QCOMPARE(polls.count(), 2);
        // One booking request for each poll, which shows at the backend what the signal count
        // says.
        QCOMPARE(f.requestCount(QStringLiteral("GET /api/bookings")), 2);
    }

    void loopsRepeatAfterTheirInterval()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        SyncCoordinator::Timing timing;
        // The first turn comes at once, so three cycles cover two waits, about 80 ms plus the time
        // the cycles take.
        timing.syncInterval = std::chrono::milliseconds(40);
        timing.pollInterval = std::chrono::milliseconds(20);
        SyncCoordinator &c = f.make(timing);
        int cycles = 0;
        c.setVoteCheck([&]() -> QCoro::Task<> {
            ++cycles;
            co_return;
        });
        QSignalSpy polls(&c, &SyncCoordinator::lastPollAtChanged);
        c.start();
        // At least three, not exactly three, because the loop goes on running while the test
        // checks.
        QTRY_VERIFY(cycles >= 3);
        QTRY_VERIFY(polls.count() >= 3);
    }

    // No signIn() here, so the coordinator runs its steps without a session from the start.
    void signedOutCycleRecordsFailuresAndGoesOn()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        f.addEvent(QStringLiteral("a/cal"), "x", hoursAhead(1), hoursAhead(1).addSecs(60), "DNS - x");
        SyncCoordinator &c = f.make();
        runCycle(c);
        // No token: every request goes without one and is refused.
        for (const DevRequest &r : f.backend.server.requests())
            QVERIFY(r.bearerToken().isEmpty());
        // The source push was refused first, but the free-window sync ran after it and its text
        // replaced the one with the "sources push" prefix.
        QCOMPARE(shown(c.lastSyncError()), QStringLiteral("http(401)"));
        QCOMPARE(shown(c.blockerError()), QStringLiteral("blocker sync: http(401)"));
        QCOMPARE(c.sourcesPushed(), 0);
        // Deleting is a local step and does not depend on a session.
        QCOMPARE(shown(c.autoDeleteSummary()), QStringLiteral("auto-deleted 1 \u201CDNS -\u201D event"));

        // A session begins: the refusals go before the catch-up's replies come, and come back
        // when they are refused again.
        c.catchUp();
        QCOMPARE(c.lastSyncError(), std::nullopt);
        QCOMPARE(c.blockerError(), std::nullopt);
        // Waits until both errors are back, whichever comes first, with up to 60 s, well above the
        // 5 s a QTRY macro allows by default.
        QVERIFY(QTest::qWaitFor([&] { return c.lastSyncError() && c.blockerError(); }, 60000));
        QCOMPARE(shown(c.blockerError()), QStringLiteral("blocker sync: http(401)"));
    }
};

// Needs an application object, unlike a plain value test: the timers, the network replies and the
// waiting all depend on its event loop.
QTEST_MAIN(TestSyncCoordinator)
#include "tst_sync_coordinator.moc"
