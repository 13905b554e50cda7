// Which blockers each linked identity should carry, for two and three linked accounts, and the
// one-time removal of placeholders from the local calendars.

#include "calendar/blocker_sync.h"

#include "platform/support/calendar_fixture.h"

#include <QTest>

namespace {

// Monday 11 March 2024, 09:00 in Berlin.
const QDateTime now = utc("2024-03-11T08:00:00");

// Only the slug and the account link are filled in; the other fields keep their defaults. An empty
// optional means the identity is not linked.
IdentityDTO identity(const QString &slug, std::optional<QString> source)
{
    IdentityDTO i;
    i.slug = slug;
    i.ekSourceIdentifier = std::move(source);
    return i;
}

// "slug=source" links the identity to that account; a bare "slug" is not linked.
QList<IdentityDTO> identitiesOf(const QStringList &links)
{
    QList<IdentityDTO> out;
    for (const QString &link : links) {
        // For "A=a" the sign is at 1, giving slug "A" and source "a". For "B" indexOf() returns -1
        // and the identity stays unlinked.
        const qsizetype eq = link.indexOf(QLatin1Char('='));
        out << (eq < 0 ? identity(link, std::nullopt) : identity(link.left(eq), link.mid(eq + 1)));
    }
    return out;
}

// One line of text per blocker, sorted, so the tests do not depend on the order in which blockers
// are returned. Duplicates are kept and would fail a comparison. Expected lists must be written in
// the same sorted order: by slug, then start, then end.
QStringList sortedTexts(const QList<DesiredBlocker> &blockers)
{
    QStringList out;
    for (const DesiredBlocker &b : blockers)
        out << b.identitySlug + QLatin1Char(' ') + b.start + QLatin1Char(' ') + b.end + QLatin1Char(' ') + b.description;
    out.sort();
    return out;
}

// Accounts a, b and c, each with a writable calendar titled Work; account d with a read-only
// calendar listed first and two writable ones, for the question which calendars are looked at.
void addAccounts(CalendarFixture &f)
{
    // The folder before the slash is the account, the name an identity's source refers to; the
    // whole path is the calendar's id.
    for (const char *account : {"a", "b", "c"})
        f.addCalendar(QString::fromLatin1(account) + QStringLiteral("/work"), QStringLiteral("Work"));
    // By folder name these three sort as 0holidays, 1home, 2second. The first is read-only through
    // its marker file, which makes d/1home the first writable calendar of the account.
    f.addCalendar(QStringLiteral("d/0holidays"), QStringLiteral("Holidays"));
    f.write(QStringLiteral("d/0holidays/.read-only"), "");
    f.addCalendar(QStringLiteral("d/1home"), QStringLiteral("Home"));
    f.addCalendar(QStringLiteral("d/2second"), QStringLiteral("Second"));
}

} // namespace

// The main test writes the events of a row as files into a fresh set of accounts, opens a store
// over them and compares the blockers BlockerSync asks for with the expected ones. The fixed `now`
// is passed to each call that depends on time, so results do not change with the day the tests
// run. The other tests cover which event names a shared blocker, how a placeholder is recognised,
// and the cleanup that deletes placeholders from the calendars.
class TestBlockerSync : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test function, so all rows are evaluated with Berlin as
    // the local zone.
    void initTestCase() { useBerlinLocalTime(); }

    void desiredBlockers_data()
    {
        QTest::addColumn<QStringList>("identities");
        // "calendar|raw VEVENT lines": each becomes one file in that calendar.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("expected");

        const QStringList ab{"A=a", "B=b"};
        const QStringList abc{"A=a", "B=b", "C=c"};
        // Every calendar from addAccounts() switched on, so in rows using this list the links
        // between identities and accounts decide the result.
        const QStringList all{"a/work", "b/work", "c/work", "d/0holidays", "d/1home", "d/2second"};
        // Builds one "calendar|VEVENT" entry. The UID is made from the calendar and the start
        // text, as in "a-work:20240311T100000Z", so two events in one calendar need different
        // start texts to get different UIDs. The start and end arguments begin with ":" or with
        // parameters such as ";TZID=...", since they follow the property name directly.
        auto ev = [](const char *calendar, const char *start, const char *end, const QByteArray &title,
                     const char *extra = "") {
            return QString::fromLatin1(calendar) + QLatin1Char('|')
                + QString::fromLatin1(vevent(QByteArray(calendar).replace('/', '-') + start, start, end, title, extra));
        };

        // A gets nothing, since the event is already in its own account.
        QTest::newRow("one event gives the other account a blocker")
            << ab << QStringList{ev("a/work", ":20240311T100000Z", ":20240311T103000Z", "Standup")} << all
            << QStringList{"B 2024-03-11T10:00:00Z 2024-03-11T10:30:00Z Mirrors “Standup” on Work"};
        // Both accounts are busy from 10:00 to 10:30, so neither needs a blocker for that slot.
        // The titles differ, which shows that only the times are compared.
        QTest::newRow("the same time on both accounts gives none")
            << ab
            << QStringList{ev("a/work", ":20240311T100000Z", ":20240311T103000Z", "Standup"),
                           ev("b/work", ":20240311T100000Z", ":20240311T103000Z", "Review")}
            << all << QStringList{};
        // A slot matches only when start and end are both equal. Here the starts agree but the
        // ends are 10:30 and 10:45, so each account gets a blocker for the other's event.
        QTest::newRow("an overlap alone keeps no blocker away")
            << ab
            << QStringList{ev("a/work", ":20240311T100000Z", ":20240311T103000Z", "Standup"),
                           ev("b/work", ":20240311T100000Z", ":20240311T104500Z", "Review")}
            << all
            << QStringList{"A 2024-03-11T10:00:00Z 2024-03-11T10:45:00Z Mirrors “Review” on Work",
                           "B 2024-03-11T10:00:00Z 2024-03-11T10:30:00Z Mirrors “Standup” on Work"};
        // One instant written two ways, so the two events are two files.
        QTest::newRow("two events of one account at one time give one blocker")
            << ab
            << QStringList{ev("a/work", ":20240311T100000Z", ":20240311T103000Z", "Standup"),
                           ev("a/work", ";TZID=Europe/Berlin:20240311T110000", ";TZID=Europe/Berlin:20240311T113000",
                              "Standup")}
            << all << QStringList{"B 2024-03-11T10:00:00Z 2024-03-11T10:30:00Z Mirrors “Standup” on Work"};
        QTest::newRow("three accounts: one event blocks both others")
            << abc << QStringList{ev("c/work", ":20240312T140000Z", ":20240312T150000Z", "Lunch")} << all
            << QStringList{"A 2024-03-12T14:00:00Z 2024-03-12T15:00:00Z Mirrors “Lunch” on Work",
                           "B 2024-03-12T14:00:00Z 2024-03-12T15:00:00Z Mirrors “Lunch” on Work"};
        // A and B each hold the slot themselves, and C needs it once, not once per source event.
        QTest::newRow("three accounts: the same time on two gives one blocker for the third")
            << abc
            << QStringList{ev("a/work", ":20240311T100000Z", ":20240311T110000Z", "Sync"),
                           ev("b/work", ":20240311T100000Z", ":20240311T110000Z", "Sync")}
            << all << QStringList{"C 2024-03-11T10:00:00Z 2024-03-11T11:00:00Z Mirrors “Sync” on Work"};
        // An account has one identity, the last in the list that links to it. X takes the place of
        // A for account a, so the blocker is asked for X and none for A.
        QTest::newRow("a later identity on the same account replaces the earlier")
            << QStringList{"A=a", "X=a", "B=b"}
            << QStringList{ev("b/work", ":20240311T100000Z", ":20240311T110000Z", "Sync")} << all
            << QStringList{"X 2024-03-11T10:00:00Z 2024-03-11T11:00:00Z Mirrors “Sync” on Work"};
        // B has no source and drops out, which leaves no second account to block.
        QTest::newRow("one linked account gives none")
            << QStringList{"A=a", "B"} << QStringList{ev("a/work", ":20240311T100000Z", ":20240311T110000Z", "x")}
            << all << QStringList{};
        // Both identities fall on account a, so this too comes down to one account.
        QTest::newRow("two identities on one account give none")
            << QStringList{"A=a", "B=a"} << QStringList{ev("a/work", ":20240311T100000Z", ":20240311T110000Z", "x")}
            << all << QStringList{};
        // No calendar here belongs to "elsewhere", so it adds no events of its own, but it is
        // still the second account and Z gets the blocker.
        QTest::newRow("an account missing here still counts and receives blockers")
            << QStringList{"A=a", "Z=elsewhere"}
            << QStringList{ev("a/work", ":20240311T100000Z", ":20240311T110000Z", "x")} << all
            << QStringList{"Z 2024-03-11T10:00:00Z 2024-03-11T11:00:00Z Mirrors “x” on Work"};
        // c/work is switched on, yet no identity links to c, so its event reaches neither A nor B.
        QTest::newRow("unlinked accounts are never looked at")
            << ab << QStringList{ev("c/work", ":20240311T100000Z", ":20240311T110000Z", "x")} << all
            << QStringList{};
        // The event on b at the same time is not real, so it keeps no blocker away, and gives none.
        QTest::newRow("all-day, free, placeholder and past events are not busy")
            << ab
            << QStringList{ev("a/work", ";VALUE=DATE:20240312", ";VALUE=DATE:20240313", "Holiday"),
                           ev("a/work", ":20240311T120000Z", ":20240311T130000Z", "Free", "TRANSP:TRANSPARENT"),
                           ev("a/work", ":20240311T140000Z", ":20240311T150000Z", "Placeholder",
                              "DESCRIPTION:synced [gathersmith-blocker] here"),
                           ev("a/work", ":20240311T060000Z", ":20240311T075959Z", "Earlier"),
                           ev("a/work", ":20240311T160000Z", ":20240311T170000Z", "Busy"),
                           ev("b/work", ":20240311T160000Z", ":20240311T170000Z", "Free too", "TRANSP:TRANSPARENT")}
            << all << QStringList{"B 2024-03-11T16:00:00Z 2024-03-11T17:00:00Z Mirrors “Busy” on Work"};
        // `now` is 08:00 UTC. The running event ends at 08:10 and still counts, and its blocker
        // keeps the real start of 07:00 instead of being cut at `now`. The earlier event in the
        // row above ended at 07:59:59 and was dropped.
        QTest::newRow("tentative and running events count")
            << ab
            << QStringList{ev("a/work", ":20240311T070000Z", ":20240311T081000Z", "Running"),
                           ev("a/work", ":20240311T090000Z", ":20240311T093000Z", "Maybe",
                              "X-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE")}
            << all
            << QStringList{"B 2024-03-11T07:00:00Z 2024-03-11T08:10:00Z Mirrors “Running” on Work",
                           "B 2024-03-11T09:00:00Z 2024-03-11T09:30:00Z Mirrors “Maybe” on Work"};
        // An empty summary and a null one both give the same substitute title.
        QTest::newRow("untitled events")
            << ab
            << QStringList{ev("a/work", ":20240311T100000Z", ":20240311T110000Z", ""),
                           ev("a/work", ":20240311T120000Z", ":20240311T130000Z", QByteArray())}
            << all
            << QStringList{"B 2024-03-11T10:00:00Z 2024-03-11T11:00:00Z Mirrors “(untitled event)” on Work",
                           "B 2024-03-11T12:00:00Z 2024-03-11T13:00:00Z Mirrors “(untitled event)” on Work"};
        // Berlin is one hour ahead of UTC on this date, so 10:00 becomes 09:00Z. The 15 seconds of
        // the end time are kept, not rounded to the minute.
        QTest::newRow("local times are sent in UTC, whole seconds")
            << ab
            << QStringList{ev("a/work", ";TZID=Europe/Berlin:20240311T100000", ";TZID=Europe/Berlin:20240311T103015",
                              "Local")}
            << all << QStringList{"B 2024-03-11T09:00:00Z 2024-03-11T09:30:15Z Mirrors “Local” on Work"};
        // The six occurrences fall on 5, 12, 19 and 26 March and 2 and 9 April. The window runs
        // from 11 to 25 March, so only the 12th and the 19th remain, each with its own blocker.
        QTest::newRow("a weekly series blocks each occurrence in the window")
            << ab
            << QStringList{ev("a/work", ":20240305T100000Z", ":20240305T110000Z", "Weekly",
                              "RRULE:FREQ=WEEKLY;COUNT=6")}
            << all
            << QStringList{"B 2024-03-12T10:00:00Z 2024-03-12T11:00:00Z Mirrors “Weekly” on Work",
                           "B 2024-03-19T10:00:00Z 2024-03-19T11:00:00Z Mirrors “Weekly” on Work"};
        // From 11 March 08:00 UTC the window reaches to 25 March 08:00 UTC. An event that ends
        // exactly there is inside; one that starts exactly there is outside.
        QTest::newRow("the window ends 14 calendar days ahead")
            << ab
            << QStringList{ev("a/work", ":20240325T075900Z", ":20240325T080000Z", "Last"),
                           ev("a/work", ":20240325T080000Z", ":20240325T090000Z", "Beyond")}
            << all << QStringList{"B 2024-03-25T07:59:00Z 2024-03-25T08:00:00Z Mirrors “Last” on Work"};

        // Account d: 0holidays read-only, 1home its first writable calendar, 2second writable.
        const QStringList dEvents{ev("d/0holidays", ":20240311T100000Z", ":20240311T110000Z", "Feast"),
                                  ev("d/1home", ":20240311T120000Z", ":20240311T130000Z", "Dentist"),
                                  ev("d/2second", ":20240311T140000Z", ":20240311T150000Z", "Gym")};
        const QStringList dLinked{"A=a", "D=d"};
        // Only a/work is switched on, yet the event in d/1home counts. d/0holidays comes earlier
        // but is read-only, so it does not take that place, and d/2second is writable but not the
        // first.
        QTest::newRow("the first writable calendar counts even when switched off")
            << dLinked << dEvents << QStringList{"a/work"}
            << QStringList{"A 2024-03-11T12:00:00Z 2024-03-11T13:00:00Z Mirrors “Dentist” on Home"};
        // Being read-only does not exclude a calendar that is switched on, so Feast counts.
        // Dentist counts although d/1home is missing from the list, by the rule of the row before.
        QTest::newRow("other calendars of an account count only when switched on")
            << dLinked << dEvents << QStringList{"d/0holidays", "d/2second"}
            << QStringList{"A 2024-03-11T10:00:00Z 2024-03-11T11:00:00Z Mirrors “Feast” on Holidays",
                           "A 2024-03-11T12:00:00Z 2024-03-11T13:00:00Z Mirrors “Dentist” on Home",
                           "A 2024-03-11T14:00:00Z 2024-03-11T15:00:00Z Mirrors “Gym” on Second"};
    }

    void desiredBlockers()
    {
        QFETCH(QStringList, identities);
        QFETCH(QStringList, events);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, expected);

        CalendarFixture f;
        addAccounts(f);
        // Numbers the files e1.ics, e2.ics and so on, so events in the same calendar never
        // overwrite each other.
        int n = 0;
        for (const QString &event : events) {
            const QString calendar = event.section(QLatin1Char('|'), 0, 0);
            // section() from field 1 returns everything after the first bar, so a further bar
            // inside the event text would survive.
            f.write(calendar + QStringLiteral("/e%1.ics").arg(++n), vcalendar(event.section(QLatin1Char('|'), 1).toUtf8()));
        }
        auto store = f.store();
        const QSet<QString> enabledIds(enabled.cbegin(), enabled.cend());

        // 14 is the number of days to look ahead, and the flag after it is the switch that the
        // last check turns off.
        const QList<DesiredBlocker> blockers
            = BlockerSync::desiredBlockers(*store, identitiesOf(identities), enabledIds, 14, true, now);
        QCOMPARE(sortedTexts(blockers), expected);
        // The switch off asks for no blocker at all, whatever the calendars hold.
        QVERIFY(BlockerSync::desiredBlockers(*store, identitiesOf(identities), enabledIds, 14, false, now).isEmpty());
    }

    // Two events at the same time on a and b: c's one blocker carries the description of the
    // event the store lists first, and a and b get none.
    void theFirstListedEventNamesAsharedBlocker()
    {
        // Calendar titles differ here, unlike the Work calendars of addAccounts(), so the
        // description shows which event it was taken from.
        CalendarFixture f;
        f.addCalendar(QStringLiteral("a/team"), QStringLiteral("Team"));
        f.addCalendar(QStringLiteral("b/private"), QStringLiteral("Private"));
        f.addCalendar(QStringLiteral("c/work"), QStringLiteral("Work"));
        f.write(QStringLiteral("a/team/1.ics"), vcalendar(vevent("1", ":20240311T100000Z", ":20240311T110000Z", "Planning")));
        f.write(QStringLiteral("b/private/2.ics"), vcalendar(vevent("2", ":20240311T100000Z", ":20240311T110000Z", "Doctor")));
        auto store = f.store();

        // The same span that the sync call below covers. The test asks the store for its order
        // instead of assuming that account a comes first.
        const QList<CalendarEvent> listed = store->events(now, now.addDays(14));
        // Also guards the access to listed[0], as a failed comparison leaves the function.
        QCOMPARE(listed.size(), 2);
        const QString first = QStringLiteral("Mirrors “%1” on %2").arg(*listed[0].title(), listed[0].calendar()->title);

        const QList<DesiredBlocker> blockers = BlockerSync::desiredBlockers(
            *store, identitiesOf({"A=a", "B=b", "C=c"}), {"a/team", "b/private", "c/work"}, 14, true, now);
        // One line only: the slot is already taken on a and b, and the two events together give c
        // a single blocker.
        QCOMPARE(sortedTexts(blockers),
                 QStringList{"C 2024-03-11T10:00:00Z 2024-03-11T11:00:00Z " + first});
    }

    void isBlocker_data()
    {
        // The column is optional so that an event without notes can be told apart from one whose
        // notes lack the marker.
        QTest::addColumn<std::optional<QString>>("notes");
        QTest::addColumn<bool>("expected");
        QTest::newRow("no notes") << std::optional<QString>() << false;
        QTest::newRow("marker alone") << std::optional<QString>(u"[gathersmith-blocker]"_qs) << true;
        // The marker is found anywhere in the notes, even with text directly on both sides. The
        // rows below show that letter case matters and that the mirror's marker does not count.
        QTest::newRow("inside a longer line") << std::optional<QString>(u"Busy\nheld by[gathersmith-blocker]x"_qs) << true;
        QTest::newRow("other letter case") << std::optional<QString>(u"[Gathersmith-Blocker]"_qs) << false;
        QTest::newRow("the mirror marker") << std::optional<QString>(u"[gathersmith-mirror] source:x"_qs) << false;
    }

    void isBlocker()
    {
        QFETCH(std::optional<QString>, notes);
        QFETCH(bool, expected);
        // The event belongs to no store and has only its notes set, so the answer must come from
        // the notes alone.
        CalendarEvent event;
        event.setNotes(notes);
        QCOMPARE(BlockerSync::isBlocker(event), expected);
    }

    // The file names give the distance from `now` in days. Marked events 89 days back and 100 days
    // ahead are removed, while those 91 days back and 121 days ahead stay, so the limits of the
    // cleanup lie between these values.
    void cleanupRemovesMarkedEventsWithinItsWindowOnly()
    {
        CalendarFixture f;
        f.addCalendar(QStringLiteral("a/work"), QStringLiteral("Work"));
        f.addCalendar(QStringLiteral("b/shared"), QStringLiteral("Shared"));
        f.write(QStringLiteral("b/shared/.read-only"), "");
        const QByteArray mark = "DESCRIPTION:[gathersmith-blocker]";
        // The Z is literal text in the format and nothing is converted, so the time passed in must
        // already be UTC, as `now` is.
        auto at = [](const QDateTime &t) { return ":" + t.toString(u"yyyyMMdd'T'HHmmss'Z'"_qs).toLatin1(); };
        // Each event lasts 30 minutes and uses its file name as UID, which keeps the UIDs
        // distinct.
        auto write = [&](const char *file, const QDateTime &start, const QByteArray &extra) {
            f.write(QString::fromLatin1(file), vcalendar(vevent(QByteArray(file).split('/').last(), at(start),
                                                                 at(start.addSecs(1800)), "Busy", extra)));
        };
        write("a/work/ahead100.ics", now.addDays(100), mark);
        write("a/work/back89.ics", now.addDays(-89), mark);
        write("a/work/ahead121.ics", now.addDays(121), mark);
        write("a/work/back91.ics", now.addDays(-91), mark);
        // Well inside the window but carrying the other marker, so the cleanup must leave it
        // alone.
        write("a/work/plain.ics", now.addDays(1), "DESCRIPTION:[gathersmith-mirror] source:x");
        write("b/shared/readonly.ics", now.addDays(1), mark);

        auto store = f.store();
        BlockerSync::cleanupLegacyBlockers(*store, now);
        // back89.ics and ahead100.ics are gone; the other three are untouched.
        QCOMPARE(f.icsFiles(QStringLiteral("a/work")),
                 (QStringList{"ahead121.ics", "back91.ics", "plain.ics"}));
        // A removal the store refuses is passed over.
        QCOMPARE(f.icsFiles(QStringLiteral("b/shared")), QStringList{"readonly.ics"});
        // The removals must be committed by the cleanup itself, not left for a later caller.
        QVERIFY(!store->hasPendingChanges());

        // Nothing left to remove: it still commits, writing what others left pending.
        CalendarEvent pending = store->newEvent();
        pending.setCalendar(*store->calendar(QStringLiteral("a/work")));
        pending.setTitle(u"Held"_qs);
        pending.setStartDate(now.addDays(2));
        pending.setEndDate(now.addDays(2).addSecs(600));
        // The save alone leaves the new event waiting for a commit, which the second cleanup then
        // has to make.
        QVERIFY(store->save(pending, CalendarSpan::ThisEvent));
        BlockerSync::cleanupLegacyBlockers(*store, now);
        QVERIFY(!store->hasPendingChanges());
        // The three files left by the first cleanup plus the one now written for the held event.
        QCOMPARE(f.icsFiles(QStringLiteral("a/work")).size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestBlockerSync)
#include "tst_blocker_sync.moc"
