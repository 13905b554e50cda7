// The user's choice of calendars: opt-out list, ordering, writable calendars and the work calendar.

#include "calendar/calendar_selection_store.h"

#include "platform/support/calendar_fixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QStringList ids(const QList<Calendar> &calendars)
{
    QStringList out;
    for (const Calendar &c : calendars)
        out << c.calendarIdentifier;
    return out;
}

// The account title is part of each label because the tree holds the titles "A" and "b" twice,
// once in each of two accounts.
QStringList labels(const QList<CalInfo> &infos)
{
    QStringList out;
    for (const CalInfo &i : infos)
        out << i.sourceTitle + QLatin1Char('/') + i.title;
    return out;
}

// Two accounts titled Work and iCloud, each with calendars titled b and A; a read-only calendar
// of a third account; a calendar without an account.
void buildTree(CalendarFixture &f)
{
    // The folder names run 1-work, 2-icloud, 3-zeta, but the titles sort as Work, Zeta, iCloud. A
    // list left in folder order would therefore fail the sorting test.
    f.write(QStringLiteral("1-work/.displayname"), "Work");
    f.addCalendar(QStringLiteral("1-work/x"), QStringLiteral("b"));
    f.addCalendar(QStringLiteral("1-work/y"), QStringLiteral("A"));
    f.write(QStringLiteral("2-icloud/.displayname"), "iCloud");
    f.addCalendar(QStringLiteral("2-icloud/x"), QStringLiteral("b"));
    f.addCalendar(QStringLiteral("2-icloud/y"), QStringLiteral("A"));
    f.write(QStringLiteral("3-zeta/.displayname"), "Zeta");
    f.addCalendar(QStringLiteral("3-zeta/holidays"), QStringLiteral("Holidays"));
    f.write(QStringLiteral("3-zeta/holidays/.read-only"), "");
    // An event file directly in a top-level folder is enough to make it a calendar. With no
    // display name the folder name serves as its title.
    f.write(QStringLiteral("loose/e.ics"), vcalendar(vevent("e", ":20240101T100000Z", ":20240101T110000Z", "x")));
}

} // namespace

class TestCalendarSelectionStore : public QObject {
    Q_OBJECT

private slots:
    void firstRunCountsEveryCalendar()
    {
        CalendarFixture f;
        buildTree(f);
        auto store = f.store();
        CalendarSelectionStore selection(*store, f.preferences());
        QVERIFY(selection.disabledIds().isEmpty());
        QVERIFY(!selection.workCalendarId());
        // Building the store and reading from it must not write the key; only a choice does.
        QVERIFY(!f.preferences().contains(CalendarSelectionStore::workCalendarKey));
        // The list on offer stays empty until refresh() fills it, while enabledCalendars() works
        // from the calendar store without it.
        QVERIFY(selection.available().isEmpty());
        QCOMPARE(ids(selection.enabledCalendars()), ids(store->calendars()));
        // Two calendars each in Work and iCloud, then Holidays and loose. The read-only one counts
        // as well.
        QCOMPARE(selection.enabledCalendars().size(), 6);
        QVERIFY(!selection.workCalendar());
    }

    void refreshSortsByAccountThenTitleOrdinally()
    {
        CalendarFixture f;
        buildTree(f);
        auto store = f.store();
        CalendarSelectionStore selection(*store, f.preferences());
        QSignalSpy changed(&selection, &CalendarSelectionStore::availableChanged);
        selection.refresh();
        // One refresh gives one signal, however many calendars it finds.
        QCOMPARE(changed.count(), 1);
        // Upper case sorts before lower case; a calendar without an account is "Other".
        QCOMPARE(labels(selection.available()),
                 (QStringList{"Other/loose", "Work/A", "Work/b", "Zeta/Holidays", "iCloud/A", "iCloud/b"}));
        QCOMPARE(selection.available().first().id, QStringLiteral("loose"));
        // Read-only calendars are on offer and counted, but take no events.
        QCOMPARE(labels(selection.writableCalendars()), (QStringList{"Other/loose", "Work/A", "Work/b", "iCloud/A", "iCloud/b"}));
        QVERIFY(ids(selection.enabledCalendars()).contains(QStringLiteral("3-zeta/holidays")));
    }

    void equalTitlesKeepTheStoreOrder()
    {
        CalendarFixture f;
        f.write(QStringLiteral("a/.displayname"), "Work");
        f.addCalendar(QStringLiteral("a/cal"), QStringLiteral("Main"));
        f.write(QStringLiteral("b/.displayname"), "Work");
        f.addCalendar(QStringLiteral("b/cal"), QStringLiteral("Main"));
        auto store = f.store();
        CalendarSelectionStore selection(*store, f.preferences());
        selection.refresh();
        // Account and title are equal here, so only the id tells the two apart. The sort has to be
        // stable to keep them in the order of the store.
        QCOMPARE(selection.available().at(0).id, QStringLiteral("a/cal"));
        QCOMPARE(selection.available().at(1).id, QStringLiteral("b/cal"));
    }

    // U+1F600 is the pair D83D DE00 in UTF-16, and D83D is less than FFFD, so comparing code units
    // would put the two characters the wrong way round.
    void ordinalOrder()
    {
        // "Z" is U+005A and "a" is U+0061; an order by locale would put alpha first.
        QVERIFY(CalendarSelectionStore::ordinalLess(QStringLiteral("Zeta"), QStringLiteral("alpha")));
        // By scalar values, not UTF-16 units: U+FFFD comes before U+1F600.
        QVERIFY(CalendarSelectionStore::ordinalLess(QStringLiteral("\uFFFD"), QStringLiteral("\U0001F600")));
        // Canonically equivalent texts are equal.
        const QString composed = QStringLiteral("Caf\u00E9"), decomposed = QStringLiteral("Cafe\u0301");
        QVERIFY(!CalendarSelectionStore::ordinalLess(composed, decomposed));
        QVERIFY(!CalendarSelectionStore::ordinalLess(decomposed, composed));
    }

    void tickingAndUnticking()
    {
        CalendarFixture f;
        buildTree(f);
        auto store = f.store();
        CalendarSelectionStore selection(*store, f.preferences());
        QSignalSpy written(&f.preferences(), &Preferences::changed);

        // Ticking a calendar that is already ticked leaves the list empty but still writes the
        // preference once.
        selection.setEnabled(QStringLiteral("1-work/x"), true);
        QVERIFY(selection.disabledIds().isEmpty());
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.first().first().toString(), CalendarSelectionStore::defaultsKey);

        selection.setEnabled(QStringLiteral("1-work/x"), false);
        // Unticking twice has the same effect as once. An id that no calendar has is kept too, so
        // the list does not depend on which calendars exist at the moment.
        selection.setEnabled(QStringLiteral("1-work/x"), false);
        selection.setEnabled(QStringLiteral("gone/calendar"), false);
        QCOMPARE(selection.disabledIds(), (QSet<QString>{"1-work/x", "gone/calendar"}));
        QVERIFY(!ids(selection.enabledCalendars()).contains(QStringLiteral("1-work/x")));
        // Only 1-work/x is taken from the six; gone/calendar is in the list but matches nothing.
        QCOMPARE(selection.enabledCalendars().size(), 5);

        // The choice survives a new start.
        CalendarSelectionStore again(*store, f.preferences());
        QCOMPARE(again.disabledIds(), selection.disabledIds());

        for (const Calendar &c : store->calendars())
            selection.setEnabled(c.calendarIdentifier, false);
        // With everything unticked the result is empty and does not fall back to all calendars as
        // on a first run.
        QVERIFY(selection.enabledCalendars().isEmpty());
    }

    void workCalendarChoice()
    {
        CalendarFixture f;
        buildTree(f);
        auto store = f.store();
        {
            // The inner scope destroys this object, so the next one can know the choice only from
            // the preferences.
            CalendarSelectionStore selection(*store, f.preferences());
            selection.setWorkCalendarId(QStringLiteral("2-icloud/y"));
            QCOMPARE(f.preferences().string(CalendarSelectionStore::workCalendarKey),
                     std::optional<QString>(QStringLiteral("2-icloud/y")));
            QCOMPARE(selection.workCalendar()->calendarIdentifier, QStringLiteral("2-icloud/y"));
        }

        CalendarSelectionStore selection(*store, f.preferences());
        QCOMPARE(selection.workCalendarId(), std::optional<QString>(QStringLiteral("2-icloud/y")));
        // The calendar goes away: the choice stays, the calendar is no longer found.
        QVERIFY(QDir(f.path(QStringLiteral("2-icloud/y"))).removeRecursively());
        // The store must notice the removed folder first; workCalendar() looks the stored id up
        // among its calendars.
        store->refreshSourcesIfNecessary();
        QVERIFY(!selection.workCalendar());
        QCOMPARE(selection.workCalendarId(), std::optional<QString>(QStringLiteral("2-icloud/y")));

        // No choice is stored as a missing key, the same state as on a first run.
        selection.setWorkCalendarId(std::nullopt);
        QVERIFY(!f.preferences().contains(CalendarSelectionStore::workCalendarKey));
    }

    void withoutPermissionEverythingIsEmpty()
    {
        CalendarFixture f;
        buildTree(f);
        auto store = f.store(false);
        CalendarSelectionStore selection(*store, f.preferences());
        selection.refresh();
        QVERIFY(selection.available().isEmpty());
        QVERIFY(selection.enabledCalendars().isEmpty());
        QVERIFY(selection.writableCalendars().isEmpty());
        selection.setWorkCalendarId(QStringLiteral("1-work/x"));
        // The id can be set without permission and its folder exists, but the lookup finds no
        // calendar.
        QVERIFY(!selection.workCalendar());
    }
};

QTEST_MAIN(TestCalendarSelectionStore)
#include "tst_calendar_selection_store.moc"
