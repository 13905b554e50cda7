// Slot texts turned into dates and labels: the two strict ISO forms, the short two-line label in
// the user's zone, and the slot length the week grid gets.

#include "polls/poll_slot_dates.h"

#include <QLocale>
#include <QTest>

#include <ctime>
#include <limits>

// Drives isoToDate, shortSlotLabel, slotTextLabel and slotLengthSeconds from tables of inputs and
// expected results. Each `_data` method fills the table that the test of the same name reads row
// by row. The label rows depend on the zone and locale that initTestCase sets before the first row
// runs, so they give the same text whatever the machine's own settings are.
class TestPollSlotDates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One hour ahead of UTC all year, English words.
        qputenv("TZ", "Etc/GMT-1");
        // The sign in Etc zone names is reversed, so GMT-1 means UTC+1. The C library has to
        // reread TZ before the first local conversion, or the labels could come out in the
        // machine's zone.
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // empty: no date

        const QString instant = QStringLiteral("2025-03-04T14:30:00.000Z");
        QTest::newRow("fraction") << "2025-03-04T14:30:00.000Z" << instant;
        QTest::newRow("no fraction") << "2025-03-04T14:30:00Z" << instant;
        QTest::newRow("long fraction") << "2025-03-04T14:30:00.123456Z" << "2025-03-04T14:30:00.123Z";
        // 15:30 at +01:00 less one hour is 14:30 UTC; the next row adds five hours to 09:30.
        QTest::newRow("positive offset") << "2025-03-04T15:30:00.000+01:00" << instant;
        QTest::newRow("negative offset") << "2025-03-04T09:30:00-05:00" << instant;
        QTest::newRow("offset without colon") << "2025-03-04T15:30:00+0100" << "";
        QTest::newRow("date only") << "2025-03-04" << "";
        QTest::newRow("no zone") << "2025-03-04T14:30:00.000" << "";
        QTest::newRow("space for T") << "2025-03-04 14:30:00.000Z" << "";
        QTest::newRow("comma fraction") << "2025-03-04T14:30:00,5Z" << "";
        QTest::newRow("empty dot") << "2025-03-04T14:30:00.Z" << "";
        QTest::newRow("white space") << " 2025-03-04T14:30:00Z" << "";
        QTest::newRow("impossible day") << "2025-02-30T14:30:00Z" << "";
        QTest::newRow("empty") << "" << "";
    }

    void parses()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const std::optional<QDateTime> date = isoToDate(text);
        if (utc.isEmpty()) {
            QVERIFY(!date);
            // Unparsable texts are shown as they came.
            QCOMPARE(shortSlotLabel(text), text);
            QCOMPARE(slotTextLabel(text), text);
            return;
        }
        QVERIFY(date);
        // Going through UTC lets the offset rows and the Z rows share one expected text.
        QCOMPARE(date->toUTC().toString(Qt::ISODateWithMs), utc);
    }

    void shortLabelIsLocalAndTwoLines_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("label");
        QTest::newRow("afternoon") << "2025-03-04T14:30:00.000Z" << "Tue 3/4\n3:30 PM";
        // One hour ahead, 23:15 becomes 00:15, so the weekday and date move on with the time.
        QTest::newRow("just before midnight UTC") << "2025-03-04T23:15:00.000Z" << "Wed 3/5\n12:15 AM";
        QTest::newRow("morning") << "2025-12-31T08:05:00Z" << "Wed 12/31\n9:05 AM";
    }

    void shortLabelIsLocalAndTwoLines()
    {
        QFETCH(QString, slot);
        QFETCH(QString, label);
        QCOMPARE(shortSlotLabel(slot), label);
    }

    void slotLengthIsBoundedAndExact_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<double>("seconds");
        QTest::newRow("30") << qint64(30) << 1800.0;
        QTest::newRow("45") << qint64(45) << 2700.0;
        QTest::newRow("zero") << qint64(0) << 0.0;
        // Negative lengths keep their sign; they are not raised to zero.
        QTest::newRow("negative") << qint64(-5) << -300.0;
        QTest::newRow("a week") << qint64(10080) << 604800.0;
        // The bound, 10080 * 60 = 604800, has to apply before an integer multiplication: 60 times
        // this value does not fit in qint64.
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << 604800.0;
        QTest::newRow("huge negative") << std::numeric_limits<qint64>::min() << -604800.0;
    }

    void slotLengthIsBoundedAndExact()
    {
        QFETCH(qint64, minutes);
        QFETCH(double, seconds);
        QCOMPARE(slotLengthSeconds(minutes), seconds);
    }
};

QTEST_GUILESS_MAIN(TestPollSlotDates)
#include "tst_poll_slot_dates.moc"
