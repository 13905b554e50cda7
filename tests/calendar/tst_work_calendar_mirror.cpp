// The work-calendar mirror over runs: creating, rewriting, keeping and pruning copies, what a copy
// carries, and that nothing but a mirror in the work calendar is ever written.

#include "calendar/work_calendar_mirror.h"
#include "core/iso_date.h"

#include "platform/support/calendar_fixture.h"

#include <QMap>
#include <QTest>

using Availability = CalendarEvent::Availability;

namespace {

// Monday 11 March 2024, 09:00 in Berlin.
const QDateTime now = utc("2024-03-11T08:00:00");
// Calendar ids are folder paths, so this one is the folder mirror inside office.
const QString work = QStringLiteral("office/mirror");

// "+created ~updated -deleted", or "error: " and the store's message.
QString run(CalendarStore &store, const QStringList &sourceIds, const QDateTime &at)
{
    // The ids must name calendars that exist, since the lookups are dereferenced without a check.
    // addCalendars() creates the ones used here.
    QList<Calendar> sources;
    for (const QString &id : sourceIds)
        sources << *store.calendar(id);
    // The mirror looks fourteen days ahead of the given time. From 11 March 08:00 UTC that ends on
    // 25 March, which decides how many occurrences of a series are copied.
    const auto result = WorkCalendarMirror::reconcile(store, sources, *store.calendar(work), 14, at);
    if (!result)
        return QStringLiteral("error: ") + result.error().text;
    return QStringLiteral("+%1 ~%2 -%3").arg(result->created).arg(result->updated).arg(result->deleted);
}

// The mirrors of the work calendar that name a source, in the store's order (by start).
QList<CalendarEvent> mirrorsOf(CalendarStore &store)
{
    QList<CalendarEvent> out;
    // Reaches past the fourteen days of a run, so a copy made too far ahead would show up as well.
    // The event tagged by hand is left out because its notes have no source part.
    for (const CalendarEvent &e : store.events(now.addDays(-1), now.addDays(30), {*store.calendar(work)})) {
        if (e.notes().value_or(QString()).contains(QStringLiteral("[gathersmith-mirror] source:")))
            out << e;
    }
    return out;
}

// The first line of the notes holds the source and both stamps; whatever the source's own notes
// gave follows after a blank line.
QString headerOf(const CalendarEvent &mirror)
{
    return mirror.notes().value_or(QString()).section(QLatin1Char('\n'), 0, 0);
}

QString header(const QString &key, const char *synced, const char *updated)
{
    // All three values go in through one arg() call, which does not search inserted text for place
    // markers. A key with an escaped space, such as x%201, therefore stays as it is.
    return QStringLiteral("[gathersmith-mirror] source:%1 synced:%2 updated:%3")
        .arg(key, QString::fromLatin1(synced), QString::fromLatin1(updated));
}

// Every file of a calendar with its bytes, to show what a run did not touch.
QMap<QString, QByteArray> filesOf(const CalendarFixture &f, const QString &calendar)
{
    QMap<QString, QByteArray> out;
    for (const QString &file : f.icsFiles(calendar))
        out.insert(file, f.read(calendar + QLatin1Char('/') + file));
    return out;
}

CalendarEvent eventTitled(CalendarStore &store, const QString &calendar, const QString &title)
{
    // Returns the first match in the store's order, so a title must be unique within its calendar
    // for the result to be certain. A missing title ends the whole test program, as there is no
    // event to return.
    for (const CalendarEvent &e : store.events(now.addDays(-1), now.addDays(30), {*store.calendar(calendar)})) {
        if (e.title() == title)
            return e;
    }
    qFatal("no event %s", qPrintable(title));
}

// Source calendars me/home and me/team, the work calendar office/mirror; the work calendar holds
// one event of the user's and one tagged event that names no source.
void addCalendars(CalendarFixture &f)
{
    f.addCalendar(QStringLiteral("me/home"), QStringLiteral("Home"));
    f.addCalendar(QStringLiteral("me/team"), QStringLiteral("Team"));
    f.addCalendar(work, QStringLiteral("Work Calendar"));
    // Both events lie inside the window of a run. If pruning went by the calendar or the tag
    // alone, it would remove them, and the tests would see it.
    f.write(work + QStringLiteral("/own.ics"),
            vcalendar(vevent("own", ":20240311T090000Z", ":20240311T100000Z", "My own", "DESCRIPTION:mine")));
    f.write(work + QStringLiteral("/tagged.ics"),
            vcalendar(vevent("tagged", ":20240312T090000Z", ":20240312T100000Z", "Tagged",
                             "DESCRIPTION:[gathersmith-mirror] copied by hand")));
}

} // namespace

// The tests write calendar files, open a store over them, call run() with a chosen time and
// compare its counts with the copies read back. Time is passed in and fixed to March 2024, so
// stamps can be checked to the second. Most tests run twice, because a copy that differs in any
// way from what the mirror would write is rewritten on the next run and shows in the middle count.
class TestWorkCalendarMirror : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useBerlinLocalTime(); }

    void createsUpdatesKeepsAndPrunesAcrossRuns()
    {
        CalendarFixture f;
        addCalendars(f);
        f.write(u"me/home/standup.ics"_qs,
                vcalendar(vevent("standup", ":20240311T100000Z", ":20240311T103000Z", "Standup",
                                 "LOCATION:Room 1\nDESCRIPTION:Agenda\\n\\n\\nBring notes\\n")));
        f.write(u"me/home/lunch.ics"_qs, vcalendar(vevent("lunch", ":20240312T110000Z", ":20240312T120000Z", "Lunch")));
        f.write(u"me/team/review.ics"_qs, vcalendar(vevent("review", ":20240313T140000Z", ":20240313T150000Z", "Review")));
        // Neither a placeholder nor a mirror in a former work calendar is copied.
        f.write(u"me/home/placeholder.ics"_qs,
                vcalendar(vevent("placeholder", ":20240311T120000Z", ":20240311T130000Z", "Busy",
                                 "DESCRIPTION:[gathersmith-blocker]")));
        f.write(u"me/team/old.ics"_qs,
                vcalendar(vevent("old", ":20240311T120000Z", ":20240311T130000Z", "Old copy",
                                 "DESCRIPTION:[gathersmith-mirror] source:elsewhere#2024-03-11T12:00:00Z")));
        auto store = f.store();
        // The work calendar is given as a source too. Its own events must not be copied into it,
        // so the first run makes three copies and not more.
        const QStringList sources{"me/home", "me/team", work};
        // The bytes are taken before the first run and compared after the last, so they cover
        // every run in between.
        const QMap<QString, QByteArray> userFiles{{"own.ics", f.read(work + u"/own.ics"_qs)},
                                                  {"tagged.ics", f.read(work + u"/tagged.ics"_qs)}};
        auto userFilesKept = [&] {
            const QMap<QString, QByteArray> all = filesOf(f, work);
            for (auto it = userFiles.cbegin(); it != userFiles.cend(); ++it) {
                // A deleted file gives an empty value here and so counts as changed too.
                if (all.value(it.key()) != it.value())
                    return false;
            }
            return true;
        };

        // One copy each for Standup, Lunch and Review.
        QCOMPARE(run(*store, sources, now), u"+3 ~0 -0"_qs);
        // The run commits what it wrote; nothing is left for the caller to save.
        QVERIFY(!store->hasPendingChanges());
        QList<CalendarEvent> mirrors = mirrorsOf(*store);
        QCOMPARE(mirrors.size(), 3);
        // Refers into the list, so it must not be used once mirrors is assigned again further
        // down.
        const CalendarEvent &standup = mirrors[0];
        QCOMPARE(standup.title(), u"Standup"_qs);
        QCOMPARE(standup.startDate(), utc("2024-03-11T10:00:00"));
        QCOMPARE(standup.endDate(), utc("2024-03-11T10:30:00"));
        QCOMPARE(standup.location(), u"Room 1"_qs);
        QVERIFY(!standup.hasRecurrenceRules());
        // The key is the calendar, the event and the start, joined by a slash and a hash sign.
        // Below the header the blank lines and the trailing line break of the source notes are
        // gone.
        QCOMPARE(*standup.notes(), header(u"me/home/standup#2024-03-11T10:00:00Z"_qs, "2024-03-11T08:00:00Z",
                                          "2024-03-11T08:00:00Z")
                                       + u"\n\nAgenda\nBring notes"_qs);
        QCOMPARE(headerOf(mirrors[1]), header(u"me/home/lunch#2024-03-12T11:00:00Z"_qs, "2024-03-11T08:00:00Z",
                                              "2024-03-11T08:00:00Z"));
        QCOMPARE(headerOf(mirrors[2]), header(u"me/team/review#2024-03-13T14:00:00Z"_qs, "2024-03-11T08:00:00Z",
                                              "2024-03-11T08:00:00Z"));
        // The two events that were there before and the three copies.
        QCOMPARE(f.icsFiles(work).size(), 5);

        // Nothing changed: nothing is written.
        const QMap<QString, QByteArray> afterFirst = filesOf(f, work);
        // A minute later on purpose: if anything were rewritten, its updated stamp would say 08:01
        // and the bytes would differ.
        QCOMPARE(run(*store, sources, now.addSecs(60)), u"+0 ~0 -0"_qs);
        QCOMPARE(filesOf(f, work), afterFirst);

        // A new title rewrites the copy: first stamp kept, second renewed.
        CalendarEvent source = eventTitled(*store, u"me/home"_qs, u"Standup"_qs);
        source.setTitle(u"Daily"_qs);
        QVERIFY(saveAndCommit(*store, source, CalendarSpan::ThisEvent));
        // An hour after the first run, so the updated stamp becomes 09:00 while the synced stamp
        // stays at 08:00.
        QCOMPARE(run(*store, sources, now.addSecs(3600)), u"+0 ~1 -0"_qs);
        mirrors = mirrorsOf(*store);
        QCOMPARE(mirrors[0].title(), u"Daily"_qs);
        QCOMPARE(headerOf(mirrors[0]), header(u"me/home/standup#2024-03-11T10:00:00Z"_qs, "2024-03-11T08:00:00Z",
                                              "2024-03-11T09:00:00Z"));

        // A new start is a new source; a new end alone is a change.
        source = eventTitled(*store, u"me/home"_qs, u"Lunch"_qs);
        // The start is part of the key. Moving Lunch from 11:00 to 11:30 therefore leaves the old
        // copy without a source and makes a new one.
        source.setStartDate(utc("2024-03-12T11:30:00"));
        source.setEndDate(utc("2024-03-12T12:30:00"));
        QVERIFY(saveAndCommit(*store, source, CalendarSpan::ThisEvent));
        source = eventTitled(*store, u"me/team"_qs, u"Review"_qs);
        source.setEndDate(utc("2024-03-13T15:30:00"));
        QVERIFY(saveAndCommit(*store, source, CalendarSpan::ThisEvent));
        // One created and one deleted for Lunch, one updated for the later end of Review.
        QCOMPARE(run(*store, sources, now.addSecs(3600)), u"+1 ~1 -1"_qs);
        mirrors = mirrorsOf(*store);
        QCOMPARE(mirrors.size(), 3);
        // Both stamps say 09:00, because this is a new copy and not the old one rewritten.
        QCOMPARE(headerOf(mirrors[1]), header(u"me/home/lunch#2024-03-12T11:30:00Z"_qs, "2024-03-11T09:00:00Z",
                                              "2024-03-11T09:00:00Z"));
        QCOMPARE(mirrors[2].endDate(), utc("2024-03-13T15:30:00"));

        // The user's edits to copies are undone: a changed title restored, a removed copy made again.
        CalendarEvent edited = mirrors[2];
        edited.setTitle(u"Renamed by hand"_qs);
        QVERIFY(saveAndCommit(*store, edited, CalendarSpan::ThisEvent));
        QVERIFY(removeAndCommit(*store, mirrors[0], CalendarSpan::ThisEvent));
        // Review is written over with its own title, and the Daily copy removed by hand is made
        // again because its source is still there.
        QCOMPARE(run(*store, sources, now.addSecs(3600)), u"+1 ~1 -0"_qs);
        mirrors = mirrorsOf(*store);
        QCOMPARE(mirrors.size(), 3);
        QCOMPARE(mirrors[0].title(), u"Daily"_qs);
        QCOMPARE(mirrors[2].title(), u"Review"_qs);

        // A source gone: its copy goes.
        QVERIFY(removeAndCommit(*store, eventTitled(*store, u"me/home"_qs, u"Lunch"_qs), CalendarSpan::ThisEvent));
        QCOMPARE(run(*store, sources, now.addSecs(3600)), u"+0 ~0 -1"_qs);
        QCOMPARE(mirrorsOf(*store).size(), 2);

        // The work calendar as the only counted one is no source: every copy in the window goes.
        QCOMPARE(run(*store, {work}, now.addSecs(3600)), u"+0 ~0 -2"_qs);
        QCOMPARE(f.icsFiles(work), (QStringList{"own.ics", "tagged.ics"}));
        QVERIFY(userFilesKept());
    }

    void aCopyCarriesTheSourceFields_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<int>("availability");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("url");
        // The notes below the header line; empty: the header line alone.
        QTest::addColumn<QString>("body");

        // Carried as a plain number, so the enum needs no text form for the data table or a failed
        // comparison.
        const int busy = int(Availability::Busy);
        QTest::newRow("empty title") << vevent("e", ":20240311T100000Z", ":20240311T110000Z", "")
                                     << "(untitled event)" << false << busy << "" << "" << "";
        // Passes no title at all, where the row above passes an empty one; both get the same
        // substitute.
        QTest::newRow("no title") << vevent("e", ":20240311T100000Z", ":20240311T110000Z", QByteArray())
                                  << "(untitled event)" << false << busy << "" << "" << "";
        // The end date of an all-day event is exclusive in iCalendar, so this trip covers 12 and
        // 13 March.
        QTest::newRow("all-day") << vevent("e", ";VALUE=DATE:20240312", ";VALUE=DATE:20240314", "Trip")
                                 << "Trip" << true << busy << "" << "" << "";
        QTest::newRow("free") << vevent("e", ":20240311T100000Z", ":20240311T110000Z", "Focus", "TRANSP:TRANSPARENT")
                              << "Focus" << false << int(Availability::Free) << "" << "" << "";
        QTest::newRow("tentative") << vevent("e", ":20240311T100000Z", ":20240311T110000Z", "Maybe",
                                             "X-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE")
                                   << "Maybe" << false << int(Availability::Tentative) << "" << "" << "";
        // Runs from 07:00 to 09:00 while the run takes place at 08:00. An event still going on is
        // copied, with its true start and not the time of the run.
        QTest::newRow("started before now") << vevent("e", ":20240311T070000Z", ":20240311T090000Z", "Running")
                                            << "Running" << false << busy << "" << "" << "";
        QTest::newRow("place and link") << vevent("e", ":20240311T100000Z", ":20240311T110000Z", "Call",
                                                  "LOCATION:Room 2\nURL:https://meet.example.com/abc")
                                        << "Call" << false << busy << "Room 2" << "https://meet.example.com/abc" << "";
        // Nothing but blanks remains, so the copy gets no body and no empty lines after the header
        // either.
        QTest::newRow("notes of blank lines only")
            << vevent("e", ":20240311T100000Z", ":20240311T110000Z", "Blank", "DESCRIPTION:\\n  \\n\\n")
            << "Blank" << false << busy << "" << "" << "";
        QTest::newRow("notes with empty lines and padding")
            << vevent("e", ":20240311T100000Z", ":20240311T110000Z", "Notes", "DESCRIPTION:  First\\n\\n\\nLast  ")
            << "Notes" << false << busy << "" << "" << "First\nLast";
    }

    // Each copy is written once and then found unchanged on the next run.
    void aCopyCarriesTheSourceFields()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, title);
        QFETCH(bool, allDay);
        QFETCH(int, availability);
        QFETCH(QString, location);
        QFETCH(QString, url);
        QFETCH(QString, body);

        CalendarFixture f;
        addCalendars(f);
        f.write(u"me/home/e.ics"_qs, vcalendar(source));
        auto store = f.store();
        // Taken from the store with the same window as the run, before anything is mirrored.
        const CalendarEvent original = store->events(now, now.addDays(14), {*store->calendar(u"me/home"_qs)}).value(0);

        QCOMPARE(run(*store, {"me/home"}, now), u"+1 ~0 -0"_qs);
        const QList<CalendarEvent> mirrors = mirrorsOf(*store);
        QCOMPARE(mirrors.size(), 1);
        const CalendarEvent &m = mirrors[0];
        QCOMPARE(m.title(), title);
        // Compared with the source as the store reads it, because the instant at which an all-day
        // event starts depends on the local time zone.
        QCOMPARE(m.startDate(), original.startDate());
        QCOMPARE(m.endDate(), original.endDate());
        QCOMPARE(m.isAllDay(), allDay);
        QCOMPARE(int(m.availability()), availability);
        // A missing place and an empty one read the same here, so the rows can use an empty text
        // for both; the link below is treated alike.
        QCOMPARE(m.location().value_or(QString()), location);
        QCOMPARE(m.url().value_or(QUrl()).toString(), url);
        const QString head = header(u"me/home/e#"_qs + IsoDate::wholeSeconds(original.startDate()),
                                    "2024-03-11T08:00:00Z", "2024-03-11T08:00:00Z");
        QCOMPARE(*m.notes(), body.isEmpty() ? head : head + u"\n\n"_qs + body);

        // The substitute title and the trimmed notes differ from the source as written. The
        // comparison must therefore be made after the same changes, or the copy would be rewritten
        // on every run.
        QCOMPARE(run(*store, {"me/home"}, now.addSecs(60)), u"+0 ~0 -0"_qs);
    }

    // Every occurrence of a series is copied as a single event of its own.
    void aSeriesGivesOneSingleCopyPerOccurrence()
    {
        CalendarFixture f;
        addCalendars(f);
        f.write(u"me/home/weekly.ics"_qs, vcalendar(vevent("weekly", ":20240305T100000Z", ":20240305T110000Z",
                                                             "Weekly", "RRULE:FREQ=WEEKLY;COUNT=6")));
        auto store = f.store();

        // The series falls on 5, 12, 19 and 26 March and on 2 and 9 April. Between 11 March 08:00
        // and 25 March 08:00 lie the 12th and the 19th, hence two copies.
        QCOMPARE(run(*store, {"me/home"}, now), u"+2 ~0 -0"_qs);
        const QList<CalendarEvent> mirrors = mirrorsOf(*store);
        QCOMPARE(mirrors.size(), 2);
        QCOMPARE(headerOf(mirrors[0]), header(u"me/home/weekly#2024-03-12T10:00:00Z"_qs, "2024-03-11T08:00:00Z",
                                              "2024-03-11T08:00:00Z"));
        QCOMPARE(headerOf(mirrors[1]), header(u"me/home/weekly#2024-03-19T10:00:00Z"_qs, "2024-03-11T08:00:00Z",
                                              "2024-03-11T08:00:00Z"));
        // A copy that kept the rule would repeat by itself, and the occurrences would appear
        // several times.
        QVERIFY(!mirrors[0].hasRecurrenceRules() && !mirrors[1].hasRecurrenceRules());
        QCOMPARE(run(*store, {"me/home"}, now.addSecs(60)), u"+0 ~0 -0"_qs);
    }

    // Of two copies naming one source, the one listed later is the copy; the other is left alone,
    // even when the source goes.
    void aDuplicateCopyIsLeftAlone()
    {
        CalendarFixture f;
        addCalendars(f);
        f.write(u"me/home/talk.ics"_qs, vcalendar(vevent("talk", ":20240312T100000Z", ":20240312T110000Z", "Talk")));
        // Both files carry the same key, with stamps older than the run, so a rewritten copy would
        // be easy to tell.
        const QByteArray head = "DESCRIPTION:[gathersmith-mirror] source:me/home/talk#2024-03-12T10:00:00Z "
                                "synced:2024-03-01T00:00:00Z updated:2024-03-01T00:00:00Z";
        // Starts an hour before the other one, which puts it first in the store's order and makes
        // dup2 the copy in use.
        f.write(work + u"/dup1.ics"_qs, vcalendar(vevent("dup1", ":20240312T090000Z", ":20240312T100000Z", "Talk", head)));
        f.write(work + u"/dup2.ics"_qs, vcalendar(vevent("dup2", ":20240312T100000Z", ":20240312T110000Z", "Talk", head)));
        auto store = f.store();
        const QByteArray first = f.read(work + u"/dup1.ics"_qs);

        // dup2 already agrees with the source. dup1 has other times, but is neither corrected nor
        // removed.
        QCOMPARE(run(*store, {"me/home"}, now), u"+0 ~0 -0"_qs);
        QVERIFY(removeAndCommit(*store, eventTitled(*store, u"me/home"_qs, u"Talk"_qs), CalendarSpan::ThisEvent));
        // The source is gone and one file goes with it, although two name it.
        QCOMPARE(run(*store, {"me/home"}, now), u"+0 ~0 -1"_qs);
        QCOMPARE(f.icsFiles(work), (QStringList{"dup1.ics", "own.ics", "tagged.ics"}));
        QCOMPARE(f.read(work + u"/dup1.ics"_qs), first);
    }

    // A feed's events without a UID each have a copy of their own, which follows its own source
    // when that one changes or goes.
    void sourcesWithoutUidEachKeepTheirCopy()
    {
        CalendarFixture f;
        addCalendars(f);
        QByteArray feed = vcalendar(vevent("-", ":20240312T100000Z", ":20240312T110000Z", "Dentist")
                                    + vevent("-", ":20240313T100000Z", ":20240313T110000Z", "Board"));
        // Takes the UID line out of both events, as replace() changes every occurrence. The line
        // break is part of the pattern, so no empty line stays behind in the file.
        feed.replace("UID:-\r\n", "");
        f.write(u"me/home/feed.ics"_qs, feed);
        auto store = f.store();

        QCOMPARE(run(*store, {"me/home"}, now), u"+2 ~0 -0"_qs);
        // Without a UID the key is made from the file's name and, for the second event, its
        // position, here feed#2. The start follows as usual.
        QCOMPARE(headerOf(mirrorsOf(*store).value(1)),
                 header(u"me/home/feed#2#2024-03-13T10:00:00Z"_qs, "2024-03-11T08:00:00Z", "2024-03-11T08:00:00Z"));
        CalendarEvent board = eventTitled(*store, u"me/home"_qs, u"Board"_qs);
        board.setTitle(u"Board (room 2)"_qs);
        QVERIFY(saveAndCommit(*store, board, CalendarSpan::ThisEvent));
        // One update: the change to Board must not touch the copy of Dentist, which comes from the
        // same file.
        QCOMPARE(run(*store, {"me/home"}, now.addSecs(60)), u"+0 ~1 -0"_qs);
        QVERIFY(removeAndCommit(*store, eventTitled(*store, u"me/home"_qs, u"Board (room 2)"_qs), CalendarSpan::ThisEvent));
        QCOMPARE(run(*store, {"me/home"}, now.addSecs(120)), u"+0 ~0 -1"_qs);
        QStringList titles;
        for (const CalendarEvent &mirror : mirrorsOf(*store))
            titles << mirror.title().value_or(QString());
        // Dentist keeps its copy after Board has left the file they shared.
        QCOMPARE(titles, QStringList{"Dentist"});
    }

    // Calendar folder names may hold spaces; a copy must still find its source on the next run
    // rather than being replaced every time.
    void aSourceInAFolderWithSpacesKeepsItsCopy()
    {
        CalendarFixture f;
        addCalendars(f);
        f.addCalendar(u"me/My Calendar"_qs, u"Mine"_qs);
        // The event's UID has a space too, so both parts of the key need escaping.
        f.write(u"me/My Calendar/x 1.ics"_qs, vcalendar(vevent("x 1", ":20240312T100000Z", ":20240312T110000Z", "Spaced")));
        auto store = f.store();

        QCOMPARE(run(*store, {"me/My Calendar"}, now), u"+1 ~0 -0"_qs);
        // Spaces in the key become %20, because in the header line a space ends the source part
        // and begins the next one. Slashes and the hash sign stay as they are.
        QCOMPARE(headerOf(mirrorsOf(*store).value(0)),
                 header(u"me/My%20Calendar/x%201#2024-03-12T10:00:00Z"_qs, "2024-03-11T08:00:00Z",
                        "2024-03-11T08:00:00Z"));
        // If the key were read back only up to the first space, this run would delete the copy and
        // make a new one.
        QCOMPARE(run(*store, {"me/My Calendar"}, now.addSecs(60)), u"+0 ~0 -0"_qs);
    }

    // A write the store refuses ends the run with its message, and nothing is committed.
    void aFailedWriteReportsTheStoresErrorAndCommitsNothing()
    {
        CalendarFixture f;
        addCalendars(f);
        f.write(u"me/home/ok.ics"_qs, vcalendar(vevent("ok", ":20240312T100000Z", ":20240312T110000Z", "Fine")));
        // Put in place before the store is opened. The source calendar stays writable, so the
        // refusal can come only from writing the copy.
        f.write(work + u"/.read-only"_qs, "");
        auto store = f.store();
        const QMap<QString, QByteArray> before = filesOf(f, work);

        const QString outcome = run(*store, {"me/home"}, now);
        QVERIFY2(outcome.startsWith(u"error: "_qs) && outcome.contains(u"read-only"_qs), qPrintable(outcome));
        // Names and bytes are the same as before, so no part of the copy reached the folder.
        QCOMPARE(filesOf(f, work), before);
    }
};

QTEST_GUILESS_MAIN(TestWorkCalendarMirror)
#include "tst_work_calendar_mirror.moc"
