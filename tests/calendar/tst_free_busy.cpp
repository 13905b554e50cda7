// Free windows of a span from the busy events of the counted calendars.

#include "calendar/free_busy.h"

#include "platform/support/calendar_fixture.h"

#include <QTest>

namespace {

// All times are on 3 June 2024, in UTC.
QDateTime at(const QString &hhmm)
{
    return utc(qPrintable(QStringLiteral("2024-06-03T%1:00").arg(hhmm)));
}

// Turns "10:30" into "20240603T103000Z", the iCalendar form of the same moment that at() gives.
QByteArray stamp(const QString &hhmm)
{
    return "20240603T" + hhmm.toLatin1().replace(":", "") + "00Z";
}

} // namespace

class TestFreeBusy : public QObject {
    Q_OBJECT

private slots:
    // Berlin is two hours ahead of UTC in June, while spans and expected windows are in UTC. A
    // mix-up of local time and UTC would show as a shift.
    void initTestCase() { useBerlinLocalTime(); }

    void computeFreeWindows_data()
    {
        // Events: "10:00-11:00" with optional words: free, tentative, declined, all-day (the whole
        // day). Windows: "08:00-10:00" each. "no calendars" passes an empty calendar list.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("windows");

        QTest::newRow("no calendars") << QStringList{"no calendars"} << "08:00" << "18:00" << QStringList{"08:00-18:00"};
        QTest::newRow("no calendars, empty span")
            << QStringList{"no calendars"} << "08:00" << "08:00" << QStringList{"08:00-08:00"};
        // Without calendars the span comes back untouched, even when it is empty or runs
        // backwards.
        QTest::newRow("no calendars, span backwards")
            << QStringList{"no calendars"} << "18:00" << "08:00" << QStringList{"18:00-08:00"};
        QTest::newRow("no events") << QStringList{} << "08:00" << "18:00" << QStringList{"08:00-18:00"};
        // Unlike the row without calendars, a counted calendar is given here, and an empty span
        // then yields no window.
        QTest::newRow("no events, empty span") << QStringList{} << "08:00" << "08:00" << QStringList{};
        // An all-day event does not take up the day; the span stays free as a whole.
        QTest::newRow("only an all-day event") << QStringList{"all-day"} << "08:00" << "18:00" << QStringList{"08:00-18:00"};
        QTest::newRow("only a free event") << QStringList{"10:00-11:00 free"} << "08:00" << "18:00"
                                           << QStringList{"08:00-18:00"};
        QTest::newRow("tentative") << QStringList{"10:00-11:00 tentative"} << "08:00" << "18:00"
                                   << QStringList{"08:00-10:00", "11:00-18:00"};
        // The first event ends at the moment the second starts, and no window without length may
        // appear at 11:00.
        QTest::newRow("touching events join") << QStringList{"10:00-11:00", "11:00-12:00"} << "08:00" << "18:00"
                                              << QStringList{"08:00-10:00", "12:00-18:00"};
        // The busy time must last until 12:00. Taking the end of the event read last, 11:00, would
        // free an hour that the longer one covers.
        QTest::newRow("nested") << QStringList{"09:00-12:00", "10:00-11:00"} << "08:00" << "18:00"
                                << QStringList{"08:00-09:00", "12:00-18:00"};
        // The same two events with their files swapped, so the result must not depend on the order
        // in which they were written.
        QTest::newRow("nested, other order") << QStringList{"10:00-11:00", "09:00-12:00"} << "08:00" << "18:00"
                                             << QStringList{"08:00-09:00", "12:00-18:00"};
        // Only the part inside the span counts: it begins busy, so there is no window before
        // 09:00.
        QTest::newRow("starts before the span") << QStringList{"07:00-09:00"} << "08:00" << "18:00"
                                                << QStringList{"09:00-18:00"};
        QTest::newRow("starts with the span") << QStringList{"08:00-09:00"} << "08:00" << "18:00"
                                              << QStringList{"09:00-18:00"};
        QTest::newRow("ends with the span") << QStringList{"17:00-18:00"} << "08:00" << "18:00"
                                            << QStringList{"08:00-17:00"};
        QTest::newRow("ends after the span") << QStringList{"16:00-20:00"} << "08:00" << "18:00"
                                             << QStringList{"08:00-16:00"};
        QTest::newRow("covers the span") << QStringList{"07:00-19:00"} << "08:00" << "18:00" << QStringList{};
        // An event without length takes no time but still cuts the span, giving two windows that
        // meet at 10:00.
        QTest::newRow("no length") << QStringList{"10:00-10:00"} << "08:00" << "18:00"
                                   << QStringList{"08:00-10:00", "10:00-18:00"};
        // The refusal stands only in the attendee's status. The event is not marked transparent,
        // so it still counts as busy.
        QTest::newRow("declined but busy") << QStringList{"10:00-11:00 declined"} << "08:00" << "18:00"
                                           << QStringList{"08:00-10:00", "11:00-18:00"};
        // 09:00-10:30 and 10:00-11:00 merge into 09:00-11:00, the free event is ignored, and
        // 15:00-16:00 cuts what remains, which leaves three windows.
        QTest::newRow("overlapping chain") << QStringList{"09:00-10:30", "10:00-11:00", "13:00-14:00 free", "15:00-16:00"}
                                           << "08:00" << "18:00"
                                           << QStringList{"08:00-09:00", "11:00-15:00", "16:00-18:00"};
    }

    void computeFreeWindows()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, windows);

        CalendarFixture f;
        f.addCalendar(QStringLiteral("acc/work"));
        // Numbers the events, so that each has its own uid and its own file.
        int n = 0;
        for (const QString &line : events) {
            if (line == QLatin1String("no calendars"))
                continue;
            const QStringList words = line.split(QLatin1Char(' '));
            QByteArray extra;
            if (words.contains(QStringLiteral("free")))
                extra += "TRANSP:TRANSPARENT\n";
            if (words.contains(QStringLiteral("tentative")))
                extra += "X-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE\n";
            if (words.contains(QStringLiteral("declined")))
                extra += "ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.com\n";
            QByteArray event;
            const QByteArray uid = "e" + QByteArray::number(n);
            if (words.first() == QLatin1String("all-day")) {
                // The end date of an all-day event is exclusive in iCalendar, so ending on 4 June
                // means it covers 3 June only.
                event = vevent(uid, ";VALUE=DATE:20240603", ";VALUE=DATE:20240604", "All day", extra);
            } else {
                const QStringList times = words.first().split(QLatin1Char('-'));
                event = vevent(uid, ":" + stamp(times[0]), ":" + stamp(times[1]), "Busy", extra);
            }
            f.write(QStringLiteral("acc/work/%1.ics").arg(n++), vcalendar(event));
        }

        // Created after the files are written, so that it finds them all.
        auto store = f.store();
        QList<Calendar> calendars;
        // The calendar acc/work exists in every row. For "no calendars" it is left out of the list
        // passed on, which is a different case from a counted calendar without events.
        if (!events.contains(QStringLiteral("no calendars")))
            calendars = store->calendars();
        QStringList got;
        // Windows are turned back into UTC text such as "08:00-10:00", whatever zone they come in,
        // to match the table.
        for (const FreeBusy::Window &w : FreeBusy::computeFreeWindows(*store, calendars, at(from), at(to)))
            got << w.first.toUTC().toString(QStringLiteral("HH:mm")) + QLatin1Char('-')
                    + w.second.toUTC().toString(QStringLiteral("HH:mm"));
        QCOMPARE(got, windows);
    }

    // Only the counted calendars make the user busy.
    void onlyTheGivenCalendarsCount()
    {
        CalendarFixture f;
        f.write(QStringLiteral("acc/work/a.ics"), vcalendar(vevent("a", ":20240603T100000Z", ":20240603T110000Z", "Work")));
        f.write(QStringLiteral("acc/shared/b.ics"), vcalendar(vevent("b", ":20240603T120000Z", ":20240603T130000Z", "Shared")));
        auto store = f.store();
        // Both calendars are in the store, but only acc/work is passed.
        const QList<FreeBusy::Window> windows =
            FreeBusy::computeFreeWindows(*store, {*store->calendar(QStringLiteral("acc/work"))}, at("08:00"), at("18:00"));
        // Counting the shared event from 12:00 to 13:00 as well would give three windows.
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows[0], FreeBusy::Window(at("08:00"), at("10:00")));
        QCOMPARE(windows[1], FreeBusy::Window(at("11:00"), at("18:00")));
    }
};

QTEST_MAIN(TestFreeBusy)
#include "tst_free_busy.moc"
