// The calendar-sync operations against the development backend: what goes on the wire, what the
// backend keeps, and how replies that do not decode end.

#include "support/server_test_support.h"

#include <QJsonArray>
#include <QTimeZone>

using TestSupport::await;

namespace {

// Fixes the month to March 2026, so a call gives only the day and time: utc(3, 15, 30, 250) is
// 2026-03-03T15:30:00.250Z, the text the window checks expect.
QDateTime utc(int day, int hour, int minute = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, 0, ms), Qt::UTC);
}

// Takes only the creation time because that is what the since filter is tested against. Notes and
// the source identifier stay unset here, so a test that needs them fills them in on its own copy.
DevBooking booking(const QString &createdAt)
{
    DevBooking b;
    b.inviteeName = QStringLiteral("Guest");
    b.inviteeEmail = QStringLiteral("guest@example.org");
    b.startTs = QStringLiteral("2026-03-10T10:00:00.000Z");
    b.endTs = QStringLiteral("2026-03-10T10:30:00.000Z");
    b.createdAt = createdAt;
    b.identitySlug = QStringLiteral("ann");
    b.identityLabel = QStringLiteral("Ann Example");
    b.eventTypeSlug = QStringLiteral("intro");
    b.eventTypeName = QStringLiteral("Intro call");
    return b;
}

} // namespace

// Each test builds its own BackendFixture, so request logs, stored windows and sync counts start
// afresh and the absolute numbers compared below hold in whatever order the tests run.
class TestServerClientSync : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so every keychain access after it uses a service name
    // belonging to this test program.
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.serverclientsync")); }
    // Qt Test calls this before each test function and before each data row, so no row sees
    // keychain entries left by the one before.
    void init() { TestSupport::clearKeychain(); }

    void postSyncSendsWindowsInOrderInUtc()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();

        // Given out of order on purpose, one in another zone, one with milliseconds.
        const QDateTime berlin(QDate(2026, 3, 2), QTime(9, 0), QTimeZone("Europe/Berlin"));
        // Berlin is one hour ahead of UTC on 2 March, before summer time starts, so 09:00 there
        // must arrive as 08:00Z, and 1800 seconds later as 08:30Z.
        QVERIFY(await(client->postSync({{utc(3, 14), utc(3, 15, 30, 250)}, {berlin, berlin.addSecs(1800)}})).ok());
        QCOMPARE(f.lastRequest().method, QByteArray("POST"));
        QCOMPARE(f.lastRequest().path, QStringLiteral("/api/sync"));
        const QList<DevWindow> windows = f.calendar().windows();
        QCOMPARE(windows.size(), 2);
        // The 3 March window stays ahead of the 2 March one: windows keep the order they were
        // given in and are not sorted by start.
        QCOMPARE(windows.at(0).start, QStringLiteral("2026-03-03T14:00:00.000Z"));
        QCOMPARE(windows.at(0).end, QStringLiteral("2026-03-03T15:30:00.250Z"));
        QCOMPARE(windows.at(1).start, QStringLiteral("2026-03-02T08:00:00.000Z"));
        QCOMPARE(windows.at(1).end, QStringLiteral("2026-03-02T08:30:00.000Z"));

        // No windows: still sent, with an empty list.
        QVERIFY(await(client->postSync({})).ok());
        QCOMPARE(f.lastRequest().body, QByteArray(R"({"windows":[]})"));
        // Both posts went to the same fixture, so a count of 2 shows the empty one arrived too,
        // and the empty list below shows that a sync replaces the earlier windows instead of
        // adding to them.
        QCOMPARE(f.calendar().syncCount(), 2);
        QVERIFY(f.calendar().windows().isEmpty());
    }

    void postSourcesKeepsRecordsAndOrder()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();

        // The records are initialised by position: identifier, title, type. Reordering the fields
        // of SourceDTO would swap these strings without a compile error, which the checks on the
        // first stored source would catch.
        const QList<SourceDTO> sources = {{QStringLiteral("work"), QStringLiteral("Work (CalDAV)"), QStringLiteral("caldav")},
                                          {QStringLiteral("home"), QStringLiteral("Zuhause"), QStringLiteral("local")}};
        QVERIFY(await(client->postSources(sources)).ok());
        QCOMPARE(f.lastRequest().path, QStringLiteral("/api/sources"));
        const QList<DevSource> stored = f.calendar().sources();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).ekSourceIdentifier, QStringLiteral("work"));
        QCOMPARE(stored.at(0).title, QStringLiteral("Work (CalDAV)"));
        QCOMPARE(stored.at(0).sourceType, QStringLiteral("caldav"));
        QCOMPARE(stored.at(1).ekSourceIdentifier, QStringLiteral("home"));
    }

    void syncBlockersReportsWhatChanged()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        // Slug and end time are the same for all blockers, so they differ only in start and
        // description, the two things the second sync varies.
        const auto blocker = [](const QString &start, const QString &description) {
            return DesiredBlocker{QStringLiteral("ann"), start, QStringLiteral("2026-03-03T11:00:00Z"), description};
        };

        auto first = await(client->syncBlockers({blocker(QStringLiteral("2026-03-03T09:00:00Z"), QStringLiteral("Dentist")),
                                                 blocker(QStringLiteral("2026-03-03T10:00:00Z"), QStringLiteral("Standup"))}));
        // QVERIFY returns from the test when it fails, so value is not read from an outcome that
        // holds none.
        QVERIFY(first.ok());
        QCOMPARE(f.lastRequest().path, QStringLiteral("/api/blockers/sync"));
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE((std::tuple{first.value->created, first.value->updated, first.value->deleted}), (std::tuple{2, 0, 0}));

        // Measured against the first set, 09:00 has a new description and counts as updated, 08:00
        // is new and counts as created, and 10:00 is no longer listed and counts as deleted.
        auto second = await(client->syncBlockers({blocker(QStringLiteral("2026-03-03T09:00:00Z"), QStringLiteral("Dentist (moved)")),
                                                  blocker(QStringLiteral("2026-03-03T08:00:00Z"), QStringLiteral("Gym"))}));
        QVERIFY(second.ok());
        QCOMPARE((std::tuple{second.value->created, second.value->updated, second.value->deleted}), (std::tuple{1, 1, 1}));
        QCOMPARE(f.calendar().blockers().size(), 2);
        // The 09:00 blocker comes first although 08:00 is earlier, so the stored list is not
        // ordered by start time.
        QCOMPARE(f.calendar().blockers().at(0).description, QStringLiteral("Dentist (moved)"));

        // An empty list is still sent, and clears the set.
        auto cleared = await(client->syncBlockers({}));
        QVERIFY(cleared.ok());
        QCOMPARE(f.lastRequest().body, QByteArray(R"({"blockers":[]})"));
        // The two blockers left by the second sync are the ones removed.
        QCOMPARE(cleared.value->deleted, 2);
        QVERIFY(f.calendar().blockers().isEmpty());
    }

    void fetchBookingsSinceAPointInTime()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        DevBooking old = booking(QStringLiteral("2026-02-27T08:00:00.000Z"));
        DevBooking recent = booking(QStringLiteral("2026-03-01T09:30:00.000Z"));
        recent.inviteeName = QStringLiteral("Chris");
        recent.notes = QStringLiteral("Bring the draft");
        recent.ekSourceIdentifier = QStringLiteral("work");
        f.calendar().addBooking(old);
        // The backend assigns the id, so it is kept here to tell later which of the two bookings
        // came back.
        const qint64 recentId = f.calendar().addBooking(recent);
        auto client = f.client();

        // The time is exactly the creation time of the recent booking, so this also pins the
        // boundary: since is inclusive. The booking from 27 February falls before it and is left
        // out.
        const auto outcome = await(client->fetchBookings(utc(1, 9, 30)));
        QVERIFY(outcome.ok());
        QCOMPARE(f.lastRequest().method, QByteArray("GET"));
        QCOMPARE(f.lastRequest().path, QStringLiteral("/api/bookings"));
        // Milliseconds are written even when they are zero.
        QCOMPARE(f.lastRequest().query.toString(QUrl::FullyEncoded), QStringLiteral("since=2026-03-01T09:30:00.000Z"));
        QCOMPARE(outcome.value->size(), 1);
        const BookingDTO &b = outcome.value->first();
        QCOMPARE(b.id, recentId);
        QCOMPARE(b.inviteeName, QStringLiteral("Chris"));
        QCOMPARE(b.notes, std::optional<QString>(QStringLiteral("Bring the draft")));
        // Never set on the booking, so it must arrive as no value and not as an empty string.
        QCOMPARE(b.calendarEventId, std::nullopt);
        QCOMPARE(b.ekSourceIdentifier, std::optional<QString>(QStringLiteral("work")));
        QCOMPARE(b.eventTypeName, QStringLiteral("Intro call"));

        // The distant past fetches everything, in the backend's order.
        const auto all = await(client->fetchBookings(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)));
        QVERIFY(all.ok());
        QCOMPARE(all.value->size(), 2);
        QCOMPARE(all.value->at(0).createdAt, old.createdAt);
    }

    // Replies that are 2xx but not the record the operation expects.
    void undecodableReplies_data()
    {
        // Column names and types must match the QFETCH lines in undecodableReplies. The expected
        // column holds the text of the outcome, either "ok" or "decoding".
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        const QString decoding = QStringLiteral("decoding");
        // The object is left open on purpose: one row closes it as it is, without identityLabel,
        // and another appends further keys before closing it.
        const QByteArray bookingWithout = R"({"id":1,"inviteeName":"G","inviteeEmail":"g@x","startTs":"s","endTs":"e",)"
                                          R"("status":"confirmed","createdAt":"c","identitySlug":"ann",)"
                                          R"("eventTypeSlug":"intro","eventTypeName":"Intro")";
        QTest::newRow("blockers: empty body") << QByteArray("POST") << "/api/blockers/sync" << QByteArray() << decoding;
        QTest::newRow("blockers: count as text")
            << QByteArray("POST") << "/api/blockers/sync" << QByteArray(R"({"created":"1","updated":0,"deleted":0})") << decoding;
        // A count of 1.5 must be refused, not cut down to 1.
        QTest::newRow("blockers: fraction")
            << QByteArray("POST") << "/api/blockers/sync" << QByteArray(R"({"created":1.5,"updated":0,"deleted":0})") << decoding;
        QTest::newRow("bookings: empty body") << QByteArray("GET") << "/api/bookings" << QByteArray() << decoding;
        QTest::newRow("bookings: one without identityLabel")
            << QByteArray("GET") << "/api/bookings" << QByteArray(R"({"bookings":[)" + bookingWithout + "}]}") << decoding;
        // Null in an optional field is accepted, and the unknown key "extra" is ignored.
        QTest::newRow("bookings: optional nulls and unknown keys")
            << QByteArray("GET") << "/api/bookings"
            << QByteArray(R"({"bookings":[)" + bookingWithout
                          + R"(,"identityLabel":"Ann","notes":null,"calendarEventId":null,"ekSourceIdentifier":null,"extra":[1]}]})")
            << QStringLiteral("ok");
        // The two posting operations return no record, so a 2xx status is enough and the body,
        // empty or not JSON, does not matter.
        QTest::newRow("postSync: empty 2xx body") << QByteArray("POST") << "/api/sync" << QByteArray() << QStringLiteral("ok");
        QTest::newRow("postSources: not JSON") << QByteArray("POST") << "/api/sources" << QByteArray("fine") << QStringLiteral("ok");
    }

    void undecodableReplies()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);

        BackendFixture f;
        QVERIFY(f.listening());
        // The body is replaced after construction so that the raw bytes of the row are what the
        // client receives.
        DevResponse reply = DevResponse::text(200, QString());
        reply.body = body;
        // The canned reply is registered under the same "/u" prefix the client gets as its base,
        // while the path column stays without it for the comparisons below.
        f.addCanned(method, QStringLiteral("/u") + path, reply);
        auto client = f.client(QStringLiteral("/u"));

        QString text;
        // Each branch reduces its outcome to text, since the operations return different types.
        // The last branch takes any other path, so a row for a new endpoint needs a branch of its
        // own.
        if (path == QLatin1String("/api/blockers/sync"))
            text = await(client->syncBlockers({})).text();
        else if (path == QLatin1String("/api/bookings"))
            text = await(client->fetchBookings(utc(1, 0))).text();
        else if (path == QLatin1String("/api/sync"))
            text = await(client->postSync({})).text();
        else
            text = await(client->postSources({})).text();
        QCOMPARE(text, expected);
    }
};

// Supplies a main with a QCoreApplication, so the tests have an event loop but need no display.
// The moc include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestServerClientSync)
#include "tst_server_client_sync.moc"
