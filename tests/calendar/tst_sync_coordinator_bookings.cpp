// The booking import: which bookings are taken in, in what order, into which calendar, with what
// content, how the fetch cursor moves, and that a restart never writes a booking twice.

#include "support/sync_fixture.h"

#include "calendar/booking_import.h"
#include "core/iso_date.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a thirty-minute booking that starts an hour from now; the caller picks the id and the
// creation time. Start and end are written with milliseconds because the import skips a start that
// has none, as a row of bookingIsTakenIn shows. Tests that need another status, account, label or
// time change the field before they hand the booking to the backend.
DevBooking booking(qint64 id, const QString &createdAt)
{
    DevBooking b;
    b.id = id;
    b.inviteeName = QStringLiteral("Guest");
    b.inviteeEmail = QStringLiteral("guest@example.org");
    const QDateTime start = hoursAhead(1);
    b.startTs = IsoDate::withMilliseconds(start);
    b.endTs = IsoDate::withMilliseconds(start.addSecs(1800));
    b.createdAt = createdAt;
    b.identitySlug = QStringLiteral("ann");
    b.identityLabel = QStringLiteral("Ann Example");
    b.eventTypeSlug = QStringLiteral("intro");
    b.eventTypeName = QStringLiteral("Intro call");
    return b;
}

// Restarts the coordinator, which polls at once, and waits until that poll has ended.
void pollOnce(SyncCoordinator &c)
{
    // The spy has to be in place before start(), or the signal could come before anything counts
    // it. The signal also comes when the error text stays the same, so a second clean poll ends
    // this wait too. On a timeout QTRY_VERIFY returns from this helper, not from the calling test.
    QSignalSpy ended(&c, &SyncCoordinator::lastPollErrorChanged);
    c.start();
    QTRY_VERIFY(ended.count() >= 1);
}

// An hour between rounds is far longer than a test runs, so the timers add no polls of their own.
// The exact fetch lists checked below depend on that: a poll happens when start() is called, and
// not otherwise.
SyncCoordinator::Timing quietLoops()
{
    SyncCoordinator::Timing t;
    t.syncInterval = std::chrono::hours(1);
    t.pollInterval = std::chrono::hours(1);
    return t;
}

// The `since` of every booking fetch so far.
QStringList fetchBounds(const SyncFixture &f)
{
    // Refused fetches are in the list as well: fetchFailureKeepsEverything expects two entries
    // although the first was answered with 401. The value is decoded so that the colons of the
    // timestamp compare as plain text however they were sent.
    QStringList out;
    for (const DevRequest &r : f.backend.server.requests()) {
        if (r.path == QLatin1String("/api/bookings"))
            out << r.query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded);
    }
    return out;
}

// Reads one calendar, thirty days either way from now, which covers the default bookings an hour
// ahead. Bookings with a fixed date in 2030 need the wider window that bookingIsTakenIn uses. An
// unknown id gives an empty list, just as an empty calendar does, so a check for emptiness does
// not prove that the calendar exists.
QList<CalendarEvent> eventsOf(SyncFixture &f, const QString &calendarId)
{
    const std::optional<Calendar> calendar = f.store->calendar(calendarId);
    if (!calendar)
        return {};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return f.store->events(now.addDays(-30), now.addDays(30), {*calendar});
}

// Gives a missing text a marker of its own, so that "no error" and an empty error stay different
// and a failed comparison prints something readable.
QString shown(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("<none>"));
}

} // namespace

// Each test sets up a backend and calendar folders in a SyncFixture, puts bookings on the server,
// lets f.make() build the coordinator and drives it with pollOnce(). Results are read from four
// sides: the coordinator's count and error text, the events in the store, the files on disk and
// the bounds of the fetches the server saw. A cursor move shows only in the fetch after it, which
// is why many tests poll once more than they have bookings to take in.
class TestSyncCoordinatorBookings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useBerlinLocalTime();
        // Keeps the stored token under a service name of this test's own, apart from entries saved
        // under other names.
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.synccoordinator.bookings"));
    }
    // Qt calls this before each test function and again before each data row, so a token left by
    // one case does not sign in the next.
    void init() { TestSupport::clearKeychain(); }

    // The counted and written columns are separate because a booking can be taken in without an
    // event being made for it.
    void bookingIsTakenIn_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("start"); // empty: a good one
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("placedByBackend");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<bool>("written");

        QTest::newRow("confirmed") << "confirmed" << "" << "" << false << true << true;
        // The status is compared with its case: the same word with a capital letter is not taken
        // in.
        QTest::newRow("capital first letter") << "Confirmed" << "" << "" << false << false << false;
        QTest::newRow("cancelled") << "cancelled" << "" << "" << false << false << false;
        // A valid ISO time, refused because the fraction of a second is absent. The row with an
        // offset shows the other side: any zone will do as long as the milliseconds are there.
        QTest::newRow("start without fraction") << "confirmed" << "2030-01-02T10:00:00Z" << "" << false << false << false;
        QTest::newRow("end unreadable") << "confirmed" << "" << "soon" << false << false << false;
        QTest::newRow("offset with fraction") << "confirmed" << "2030-01-02T10:00:00.000+02:00"
                                              << "2030-01-02T10:30:00.000+02:00" << false << true << true;
        // The backend has already made the event, so the booking counts and moves the cursor, but
        // writing it again would put a second event in the calendar.
        QTest::newRow("already placed by the backend") << "confirmed" << "" << "" << true << true << false;
    }

    void bookingIsTakenIn()
    {
        QFETCH(QString, status);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, placedByBackend);
        QFETCH(bool, counted);
        QFETCH(bool, written);

        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        DevBooking b = booking(1, QStringLiteral("2030-01-01T00:00:00.000Z"));
        b.status = status;
        if (!start.isEmpty())
            b.startTs = start;
        if (!end.isEmpty())
            b.endTs = end;
        if (placedByBackend)
            b.calendarEventId = QStringLiteral("google-event-1");
        f.backend.calendar().addBooking(b);
        SyncCoordinator &c = f.make(quietLoops());

        pollOnce(c);
        // A skipped booking is not a failed poll: the poll time is set and the error stays empty
        // in every row, and only the counts tell the rows apart.
        QVERIFY(c.lastPollAt().has_value());
        QCOMPARE(shown(c.lastPollError()), QStringLiteral("<none>"));
        QCOMPARE(c.importedCount(), counted ? 1 : 0);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The window reaches ten years ahead because the row with an offset starts in January
        // 2030, while the others start an hour from now.
        QCOMPARE(f.store->events(now.addYears(-1), now.addYears(10)).size(), written ? 1 : 0);

        // Only what was taken in moves the cursor; a skipped booking is looked at again.
        pollOnce(c);
        QCOMPARE(fetchBounds(f).last(), counted ? QStringLiteral("2030-01-01T00:00:00.000Z")
                                                : QStringLiteral("0001-01-01T00:00:00.000Z"));
        // The second reply holds the same booking again, since a booking made exactly at the bound
        // is still returned. The count stays at one because its id is remembered.
        QCOMPARE(c.importedCount(), counted ? 1 : 0);
        QCOMPARE(f.store->events(now.addYears(-1), now.addYears(10)).size(), written ? 1 : 0);
    }

    void bookingsAreTakenInByIdAndMoveTheCursor()
    {
        // The order of import is read from the error texts. With no writable calendar each booking
        // leaves one message, in the order in which the bookings were handled.
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        // Nothing can take an event, so each write fails and names its booking.
        f.calendars.addCalendar(QStringLiteral("a/shared"));
        f.calendars.write(QStringLiteral("a/shared/.read-only"), "");
        // The bookings are added out of order, and each is created at the second that equals its
        // id: 7 at 00:00:07, 3 at 00:00:03, 5 at 00:00:05. The newest creation time therefore
        // belongs to booking 7, and that is where the cursor has to end.
        for (qint64 id : {7, 3, 5}) {
            DevBooking b = booking(id, QStringLiteral("2030-01-01T00:00:0%1.000Z").arg(id));
            // The label is part of the error text, so a different one for each booking shows which
            // write failed.
            b.identityLabel = QStringLiteral("Label %1").arg(id);
            f.backend.calendar().addBooking(b);
        }
        SyncCoordinator &c = f.make(quietLoops());
        QStringList errors;
        // Collects the text at every emission. lastPollError() alone would give just the last of
        // the four messages that one poll produces.
        QObject::connect(&c, &SyncCoordinator::lastPollErrorChanged, &c, [&] { errors << shown(c.lastPollError()); });

        pollOnce(c);
        QCOMPARE(fetchBounds(f), QStringList{QStringLiteral("0001-01-01T00:00:00.000Z")});
        // The first entry comes from the fetch itself, which succeeded; the failed writes follow
        // in ascending id order, whatever order the bookings were added in.
        QCOMPARE(errors, (QStringList{"<none>", "no writable calendar for Label 3", "no writable calendar for Label 5",
                                      "no writable calendar for Label 7"}));
        // Failed writes still count as taken in.
        QCOMPARE(c.importedCount(), 3);

        // A booking made at the cursor's exact time leaves it alone; one a millisecond later moves it.
        f.backend.calendar().addBooking(booking(8, QStringLiteral("2030-01-01T00:00:07.000Z")));
        pollOnce(c);
        QCOMPARE(c.importedCount(), 4);
        // This poll is here for its bound: booking 8 was taken in by the one before, and the next
        // fetch has to ask from 00:00:07.000 still.
        pollOnce(c);
        QCOMPARE(fetchBounds(f).last(), QStringLiteral("2030-01-01T00:00:07.000Z"));
        f.backend.calendar().addBooking(booking(9, QStringLiteral("2030-01-01T00:00:07.001Z")));
        // Two polls again: the first asks from 07.000 and takes in booking 9, the second shows the
        // cursor at 07.001.
        pollOnce(c);
        pollOnce(c);
        QCOMPARE(fetchBounds(f).last(), QStringLiteral("2030-01-01T00:00:07.001Z"));
        QCOMPARE(c.importedCount(), 5);
        // Already seen: the repeated replies wrote nothing more.
        QCOMPARE(shown(c.lastPollError()), QStringLiteral("<none>"));
    }

    void eventContent_data()
    {
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no notes") << std::optional<QString>() << "guest@example.org";
        // The optional holds a value here, though an empty one. Notes that are present add the
        // blank line even when they have no text, and missing notes add nothing after the address.
        QTest::newRow("empty notes") << std::optional<QString>(QString()) << "guest@example.org\n\n";
        QTest::newRow("notes") << std::optional<QString>(QStringLiteral("Bring the slides\nand coffee"))
                               << "guest@example.org\n\nBring the slides\nand coffee";
    }

    void eventContent()
    {
        QFETCH(std::optional<QString>, notes);
        QFETCH(QString, expected);

        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        DevBooking b = booking(1, QStringLiteral("2030-01-01T00:00:00.000Z"));
        b.notes = notes;
        f.backend.calendar().addBooking(b);
        SyncCoordinator &c = f.make(quietLoops());

        pollOnce(c);
        const QList<CalendarEvent> events = eventsOf(f, QStringLiteral("a/cal"));
        QCOMPARE(events.size(), 1);
        const CalendarEvent &e = events.first();
        // The title is put together as label in brackets, event type, "with" and the guest's name:
        // Ann Example, Intro call and Guest from booking().
        QCOMPARE(shown(e.title()), QStringLiteral("[Ann Example] Intro call with Guest"));
        // The times are compared as text with milliseconds, the form in which the booking carried
        // them.
        QCOMPARE(IsoDate::withMilliseconds(e.startDate()), b.startTs);
        QCOMPARE(IsoDate::withMilliseconds(e.endDate()), b.endTs);
        QCOMPARE(shown(e.notes()), expected);
        // The guest's address goes into the notes; place and link stay unset rather than empty.
        QVERIFY(!e.location());
        QVERIFY(!e.url());
    }

    // Calendars as "id", "id ro" (read-only) or "id default"; the booking's account; where the
    // event lands (empty: nowhere) and the poll's error text.
    void pickCalendar_data()
    {
        QTest::addColumn<QStringList>("calendars");
        QTest::addColumn<QString>("account"); // empty: the booking names none
        QTest::addColumn<QString>("landsIn");
        QTest::addColumn<QString>("error");

        // The account is the part of the id before the slash. Account b wins over the default in
        // a, and within b the read-only calendar is passed over for the next one.
        QTest::newRow("the booking's account") << QStringList{"a/cal default", "b/one ro", "b/two"} << "b" << "b/two"
                                               << "<none>";
        // Having the right account does not help if nothing in it can be written. The default
        // c/cal is then taken, although a/cal comes first and is writable.
        QTest::newRow("account only read-only: default") << QStringList{"a/cal", "b/one ro", "c/cal default"} << "b"
                                                         << "c/cal" << "<none>";
        QTest::newRow("unknown account: default") << QStringList{"a/cal", "b/cal default"} << "zz" << "b/cal"
                                                  << "<none>";
        QTest::newRow("no account: default") << QStringList{"a/cal", "b/cal default"} << "" << "b/cal" << "<none>";
        // Without a default the order of the calendars decides: a/ro is read-only, so b/cal is
        // taken before c/cal.
        QTest::newRow("no default: first writable") << QStringList{"a/ro ro", "b/cal", "c/cal"} << "zz" << "b/cal"
                                                    << "<none>";
        // The booking's account equals the calendar's whole id, yet it does not match, because a
        // calendar directly under the root belongs to no account.
        QTest::newRow("calendar without account is passed over")
            << QStringList{"loose", "b/cal default"} << "loose" << "b/cal" << "<none>";
        QTest::newRow("nothing writable") << QStringList{"a/ro ro"} << "a" << ""
                                          << "no writable calendar for Ann Example";
    }

    void pickCalendar()
    {
        QFETCH(QStringList, calendars);
        QFETCH(QString, account);
        QFETCH(QString, landsIn);
        QFETCH(QString, error);

        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        for (const QString &entry : calendars) {
            // The first word is the id and the rest are flags, so the ids in these rows must not
            // contain spaces.
            const QStringList parts = entry.split(QLatin1Char(' '));
            f.calendars.addCalendar(parts.first());
            if (parts.contains(QStringLiteral("ro")))
                f.calendars.write(parts.first() + QStringLiteral("/.read-only"), "");
            if (parts.contains(QStringLiteral("default")))
                f.calendars.write(parts.first() + QStringLiteral("/.default"), "");
            // A calendar directly under the root needs a file to be one.
            if (!parts.first().contains(QLatin1Char('/')))
                f.addEvent(parts.first(), "other", hoursAhead(3), hoursAhead(3).addSecs(60), "Other");
        }
        DevBooking b = booking(1, QStringLiteral("2030-01-01T00:00:00.000Z"));
        if (!account.isEmpty())
            b.ekSourceIdentifier = account;
        f.backend.calendar().addBooking(b);
        SyncCoordinator &c = f.make(quietLoops());

        pollOnce(c);
        QCOMPARE(shown(c.lastPollError()), error);
        // This holds for the row with nothing writable too: the booking is taken in even though no
        // event could be made.
        QCOMPARE(c.importedCount(), 1);
        for (const QString &entry : calendars) {
            const QString id = entry.split(QLatin1Char(' ')).first();
            // Looks into every calendar of the row, so an extra copy elsewhere fails as well as a
            // missing one. With landsIn empty no id is equal to it, and the title must be nowhere.
            QCOMPARE(f.titles(id).contains(QStringLiteral("[Ann Example] Intro call with Guest")), id == landsIn);
        }
    }

    void failedWriteIsReportedAndNotRetried()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        // The default calendar is taken without asking whether it can be written.
        f.calendars.addCalendar(QStringLiteral("b/ro"));
        f.calendars.write(QStringLiteral("b/ro/.read-only"), "");
        f.calendars.write(QStringLiteral("b/ro/.default"), "");
        // Names no account, so it goes to the default b/ro and fails on the read-only marker.
        f.backend.calendar().addBooking(booking(1, QStringLiteral("2030-01-01T00:00:00.000Z")));
        DevBooking backwards = booking(2, QStringLiteral("2030-01-01T00:00:01.000Z"));
        // Sends the second booking to the writable a/cal, so that its failure comes from its times
        // alone: after the swap it ends thirty minutes before it starts.
        backwards.ekSourceIdentifier = QStringLiteral("a");
        std::swap(backwards.startTs, backwards.endTs);
        f.backend.calendar().addBooking(backwards);
        SyncCoordinator &c = f.make(quietLoops());
        QStringList errors;
        QObject::connect(&c, &SyncCoordinator::lastPollErrorChanged, &c, [&] { errors << shown(c.lastPollError()); });

        pollOnce(c);
        // One message for the successful fetch, then one for each failed write in id order, so
        // index 1 is the read-only calendar and index 2 the swapped times.
        QCOMPARE(errors.size(), 3);
        QVERIFY2(errors.at(1).startsWith(QStringLiteral("calendar write: ")), qPrintable(errors.at(1)));
        QVERIFY2(errors.at(2).startsWith(QStringLiteral("calendar write: ")), qPrintable(errors.at(2)));
        QVERIFY(errors.at(1).size() > QStringLiteral("calendar write: ").size());
        QCOMPARE(c.importedCount(), 2);

        pollOnce(c);
        // Both ids were remembered despite the failures. Another attempt would fail again and
        // leave its message here.
        QCOMPARE(shown(c.lastPollError()), QStringLiteral("<none>"));
        QCOMPARE(c.importedCount(), 2);
        QVERIFY(eventsOf(f, QStringLiteral("a/cal")).isEmpty());
        QVERIFY(eventsOf(f, QStringLiteral("b/ro")).isEmpty());
    }

    void fetchFailureKeepsEverything()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        f.backend.calendar().addBooking(booking(1, QStringLiteral("2030-01-01T00:00:00.000Z")));
        SyncCoordinator &c = f.make(quietLoops());

        int cycles = 0;
        // The check runs as part of a sync cycle, so counting its calls tells the test how far the
        // cycle that start() began has come.
        c.setVoteCheck([&]() -> QCoro::Task<> {
            ++cycles;
            co_return;
        });

        // Not signed in: refused.
        QSignalSpy failed(&c, &SyncCoordinator::lastPollErrorChanged);
        c.start();
        QTRY_VERIFY(!failed.isEmpty());
        QCOMPARE(shown(c.lastPollError()), QStringLiteral("http(401)"));
        // A refused fetch sets no poll time, unlike a poll that succeeds and finds nothing to take
        // in.
        QVERIFY(!c.lastPollAt());
        QCOMPARE(c.importedCount(), 0);

        // Once the cycle that start() ran (and that signs out on its 401s) is over, sign in.
        QTRY_COMPARE(cycles, 1);
        f.backend.signIn();
        pollOnce(c);
        // Both fetches ask from the beginning: the refused one left the cursor alone, so the
        // booking is still found after signing in.
        QCOMPARE(fetchBounds(f), (QStringList{"0001-01-01T00:00:00.000Z", "0001-01-01T00:00:00.000Z"}));
        QCOMPARE(c.importedCount(), 1);
        QCOMPARE(shown(c.lastPollError()), QStringLiteral("<none>"));
    }

    void restartNeverWritesABookingTwice()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        f.backend.calendar().addBooking(booking(1, QStringLiteral("2030-01-01T00:00:00.000Z")));

        f.make(quietLoops());
        pollOnce(*f.coordinator);
        QCOMPARE(f.calendars.icsFiles(QStringLiteral("a/cal")).size(), 1);

        // A new launch: a new store and coordinator over the same folders and preferences.
        f.coordinator.reset();
        f.selection.reset();
        f.store.reset();
        SyncCoordinator &again = f.make(quietLoops());
        pollOnce(again);
        // It fetches from where the last launch stopped; the booking at that instant comes back
        // and is recognised.
        QCOMPARE(fetchBounds(f).last(), QStringLiteral("2030-01-01T00:00:00.000Z"));
        QCOMPARE(f.calendars.icsFiles(QStringLiteral("a/cal")).size(), 1);
        // The count belongs to one coordinator and starts at zero, so it tells what this launch
        // took in and not the total.
        QCOMPARE(again.importedCount(), 0);

        // New bookings still come in.
        f.backend.calendar().addBooking(booking(2, QStringLiteral("2030-01-02T00:00:00.000Z")));
        pollOnce(again);
        QCOMPARE(f.calendars.icsFiles(QStringLiteral("a/cal")).size(), 2);
        QCOMPARE(again.importedCount(), 1);
    }

    // Each account keeps its own cursor and seen ids: a later account is not hidden behind the
    // first one's cursor, and the first one resumes where it stopped.
    void bookingMemoryFollowsTheAccount()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn(QStringLiteral("ann@example.com"));
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        f.backend.calendar().addBooking(booking(1, QStringLiteral("2030-01-01T00:00:00.000Z")));
        SyncCoordinator &c = f.make(quietLoops());
        pollOnce(c);
        QCOMPARE(c.importedCount(), 1);

        f.backend.signIn(QStringLiteral("Bob@Example.com"));
        // Created before the first account's cursor of 2030-01-01. With one shared cursor this
        // booking would lie behind the bound and not be fetched.
        f.backend.calendar().addBooking(booking(2, QStringLiteral("2029-06-01T00:00:00.000Z")));
        pollOnce(c);
        // The second account takes in both bookings. The check accepts a count that starts again
        // with the account as well as one that runs on.
        QVERIFY(c.importedCount() >= 2);
        f.backend.signIn(QStringLiteral("ann@example.com"));
        pollOnce(c);

        // A new launch remembers both.
        f.coordinator.reset();
        // The same address as before, now in lower case: the memory has to be found whichever way
        // it is written.
        f.backend.signIn(QStringLiteral("bob@example.com"));
        pollOnce(f.make(quietLoops()));
        // In order: the first account's first poll, the second account's first poll, the first
        // account resumed, and the second account after the restart. The last bound is 2030-01-01
        // because the second account had taken in booking 1 too.
        QCOMPARE(fetchBounds(f), (QStringList{"0001-01-01T00:00:00.000Z", "0001-01-01T00:00:00.000Z",
                                              "2030-01-01T00:00:00.000Z", "2030-01-01T00:00:00.000Z"}));
        QCOMPARE(f.coordinator->importedCount(), 0);
    }

    // At launch the panel may start the poll before the stored session has been read, while the
    // requests already carry the stored token: that poll takes nothing in, and the one after the
    // session is known writes each booking once.
    void pollBeforeTheSessionIsKnownTakesNothingIn()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        // Puts a token in the Keychain without signing in. Requests are then accepted by the
        // server while the auth object does not know an address yet.
        TestSupport::storeToken(f.backend.server.issueToken(QStringLiteral("ann@example.com")));
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        f.backend.calendar().addBooking(booking(1, QStringLiteral("2030-01-01T00:00:00.000Z")));
        SyncCoordinator &c = f.make(quietLoops());

        pollOnce(c);
        QCOMPARE(fetchBounds(f), QStringList{QStringLiteral("0001-01-01T00:00:00.000Z")});
        QCOMPARE(shown(c.lastPollError()), QStringLiteral("<none>"));
        QCOMPARE(c.importedCount(), 0);
        QVERIFY(f.calendars.icsFiles(QStringLiteral("a/cal")).isEmpty());
        // Nothing may be remembered for a session without an address; otherwise the booking would
        // count as seen or be filed under the wrong account.
        QVERIFY(f.calendars.preferences().jsonObject(BookingImport::memoryKey).isEmpty());

        // Reads the stored session and blocks until that is done, so the address is known before
        // the next poll.
        QCoro::waitFor(f.backend.auth.restore());
        QCOMPARE(f.backend.auth.emailText(), QStringLiteral("ann@example.com"));
        pollOnce(c);
        // The second poll gets the same booking again, and count and files must stay at one.
        pollOnce(c);
        QCOMPARE(c.importedCount(), 1);
        QCOMPARE(f.calendars.icsFiles(QStringLiteral("a/cal")).size(), 1);
        QCOMPARE(f.calendars.preferences().jsonObject(BookingImport::memoryKey).keys(),
                 QStringList{QStringLiteral("ann@example.com")});
    }

    void unreadableCursorStartsFromTheBeginning()
    {
        SyncFixture f;
        QVERIFY(f.backend.listening());
        f.backend.signIn();
        f.calendars.addCalendar(QStringLiteral("a/cal"));
        // Must be stored before the first poll, which is when the import has to cope with it. A
        // cursor that is not a time falls back to the earliest bound.
        f.calendars.preferences().setString(BookingImport::legacyCursorKey, QStringLiteral("yesterday"));
        // One entry that is not a number stands beside a good one: the bad entry must not cost the
        // import its memory of booking 4.
        f.calendars.preferences().setStringList(BookingImport::legacySeenIdsKey, {QStringLiteral("x"), QStringLiteral("4")});
        f.backend.calendar().addBooking(booking(4, QStringLiteral("2030-01-01T00:00:00.000Z")));
        f.backend.calendar().addBooking(booking(5, QStringLiteral("2030-01-01T00:00:00.000Z")));
        SyncCoordinator &c = f.make(quietLoops());
        pollOnce(c);
        QCOMPARE(fetchBounds(f), QStringList{QStringLiteral("0001-01-01T00:00:00.000Z")});
        // 4 was taken in before; 5 is new.
        QCOMPARE(c.importedCount(), 1);
        QCOMPARE(f.calendars.icsFiles(QStringLiteral("a/cal")).size(), 1);
    }
};

QTEST_MAIN(TestSyncCoordinatorBookings)
#include "tst_sync_coordinator_bookings.moc"
