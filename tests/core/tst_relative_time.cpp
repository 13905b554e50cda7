// The short relative times of status texts: unit boundaries, rounding down, past and future.

#include "core/relative_time.h"

#include <QTest>

class TestRelativeTime : public QObject {
    Q_OBJECT
private slots:
    void describe_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");

        QTest::newRow("same moment") << qint64(0) << "0 sec ago";
        QTest::newRow("seconds") << qint64(59) << "59 sec ago";
        QTest::newRow("one minute") << qint64(60) << "1 min ago";
        QTest::newRow("rounded down") << qint64(119) << "1 min ago";
        QTest::newRow("two minutes") << qint64(120) << "2 min ago";
        QTest::newRow("last minute of an hour") << qint64(3599) << "59 min ago";
        QTest::newRow("one hour") << qint64(3600) << "1 hr ago";
        QTest::newRow("hours") << qint64(23 * 3600 + 3599) << "23 hr ago";
        QTest::newRow("one day") << qint64(86400) << "1 day ago";
        QTest::newRow("days") << qint64(6 * 86400) << "6 days ago";
        QTest::newRow("one week") << qint64(7 * 86400) << "1 wk ago";
        QTest::newRow("weeks") << qint64(29 * 86400) << "4 wk ago";
        QTest::newRow("one month") << qint64(30 * 86400) << "1 mo ago";
        QTest::newRow("months") << qint64(364 * 86400) << "12 mo ago";
        QTest::newRow("one year") << qint64(365 * 86400) << "1 yr ago";
        QTest::newRow("in seconds") << qint64(-30) << "in 30 sec";
        QTest::newRow("in minutes") << qint64(-150) << "in 2 min";
        QTest::newRow("in days") << qint64(-2 * 86400) << "in 2 days";
    }

    void describe()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        QCOMPARE(RelativeTime::describe(now.addSecs(-secondsAgo), now), text);
    }

    void partsOfASecondAndZones()
    {
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        // A moment a little in the future (clocks of two machines) still reads as just now.
        QCOMPARE(RelativeTime::describe(now.addMSecs(400), now), QStringLiteral("0 sec ago"));
        QCOMPARE(RelativeTime::describe(now.addMSecs(-1999), now), QStringLiteral("1 sec ago"));
        // The same instant written in another zone is the same instant.
        QCOMPARE(RelativeTime::describe(now.addSecs(-120).toOffsetFromUtc(3600), now), QStringLiteral("2 min ago"));
    }

    void invalidDates()
    {
        QCOMPARE(RelativeTime::describe(QDateTime(), QDateTime::currentDateTimeUtc()), QString());
        QCOMPARE(RelativeTime::describe(QDateTime::currentDateTimeUtc(), QDateTime()), QString());
    }
};

QTEST_GUILESS_MAIN(TestRelativeTime)

#include "tst_relative_time.moc"
