#include "core/iso_date.h"

#include <QTest>
#include <QTimeZone>

using IsoDate::Fraction;
using IsoDate::Zone;

Q_DECLARE_METATYPE(IsoDate::Fraction)
Q_DECLARE_METATYPE(IsoDate::Zone)

class TestIsoDate : public QObject {
    Q_OBJECT
private slots:
    void writesBothForms()
    {
        const QDateTime t(QDate(2026, 3, 1), QTime(9, 30, 5, 7), QTimeZone::utc());
        QCOMPARE(IsoDate::withMilliseconds(t), QStringLiteral("2026-03-01T09:30:05.007Z"));
        QCOMPARE(IsoDate::wholeSeconds(t), QStringLiteral("2026-03-01T09:30:05Z"));
        // A local time is written as the same instant in UTC.
        const QDateTime plusTwo(QDate(2026, 3, 1), QTime(11, 30), Qt::OffsetFromUTC, 7200);
        QCOMPARE(IsoDate::wholeSeconds(plusTwo), QStringLiteral("2026-03-01T09:30:00Z"));
    }

    // Written by hand for speed: every instant must come out as Qt's own formatting writes it.
    void writesAsQtDoes_data()
    {
        QTest::addColumn<QDateTime>("time");
        const QTimeZone utc = QTimeZone::utc();
        QTest::newRow("epoch") << QDateTime::fromMSecsSinceEpoch(0, utc);
        QTest::newRow("just before epoch") << QDateTime::fromMSecsSinceEpoch(-1, utc);
        QTest::newRow("leap day") << QDateTime(QDate(2028, 2, 29), QTime(23, 59, 59, 999), utc);
        QTest::newRow("century non-leap") << QDateTime(QDate(2100, 3, 1), QTime(0, 0), utc);
        QTest::newRow("year 2000 leap") << QDateTime(QDate(2000, 2, 29), QTime(12, 0, 0, 1), utc);
        QTest::newRow("new year's eve") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 500), utc);
        QTest::newRow("early year") << QDateTime(QDate(1601, 1, 1), QTime(0, 0), utc);
        QTest::newRow("year 1") << QDateTime(QDate(1, 1, 1), QTime(6, 7, 8, 9), utc);
        QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), utc);
        QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), utc);
        QTest::newRow("before year 0") << QDateTime(QDate(-5, 6, 1), QTime(0, 0), utc);
        QTest::newRow("offset zone") << QDateTime(QDate(2026, 1, 1), QTime(1, 30), Qt::OffsetFromUTC, 7200);
        QTest::newRow("invalid") << QDateTime();
    }

    void writesAsQtDoes()
    {
        QFETCH(QDateTime, time);
        const QDateTime inUtc = time.toUTC();
        QCOMPARE(IsoDate::wholeSeconds(time), inUtc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z'));
        QCOMPARE(IsoDate::withMilliseconds(time),
                 inUtc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
        if (time.isValid())
            QCOMPARE(IsoDate::wholeSeconds(time.toMSecsSinceEpoch()), IsoDate::wholeSeconds(time));
    }

    // Every day over four centuries either side of the epoch, at a time of day that moves.
    void writesEveryDayAsQtDoes()
    {
        QDateTime t(QDate(1800, 1, 1), QTime(0, 0), QTimeZone::utc());
        for (int i = 0; i < 146'097 * 2; ++i, t = t.addMSecs(86'400'000 + 3'601'001)) {
            const QString expected = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
            if (IsoDate::withMilliseconds(t) != expected)
                QFAIL(qPrintable(expected + QStringLiteral(" written as ") + IsoDate::withMilliseconds(t)));
        }
    }

    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Fraction>("fraction");
        QTest::addColumn<Zone>("zone");
        QTest::addColumn<QString>("expected"); // empty: refused

        QTest::newRow("ms form") << "2026-03-01T09:30:05.123Z" << Fraction::Required << Zone::UtcOnly
                                 << "2026-03-01T09:30:05.123Z";
        QTest::newRow("fraction required, missing") << "2026-03-01T09:30:05Z" << Fraction::Required << Zone::UtcOnly << "";
        QTest::newRow("fraction forbidden, present") << "2026-03-01T09:30:05.1Z" << Fraction::Forbidden << Zone::UtcOnly << "";
        QTest::newRow("whole seconds") << "2026-03-01T09:30:05Z" << Fraction::Forbidden << Zone::UtcOnly
                                       << "2026-03-01T09:30:05.000Z";
        QTest::newRow("optional either") << "2026-03-01T09:30:05Z" << Fraction::Optional << Zone::UtcOnly
                                         << "2026-03-01T09:30:05.000Z";
        QTest::newRow("six digits cut to ms") << "2026-03-01T09:30:05.123456Z" << Fraction::Optional << Zone::UtcOnly
                                              << "2026-03-01T09:30:05.123Z";
        QTest::newRow("one digit") << "2026-03-01T09:30:05.5Z" << Fraction::Required << Zone::UtcOnly
                                   << "2026-03-01T09:30:05.500Z";
        QTest::newRow("offset refused when Z only") << "2026-03-01T11:30:05+02:00" << Fraction::Optional << Zone::UtcOnly << "";
        QTest::newRow("offset allowed") << "2026-03-01T11:30:05+02:00" << Fraction::Optional << Zone::UtcOrOffset
                                        << "2026-03-01T09:30:05.000Z";
        QTest::newRow("negative compact offset") << "2026-03-01T04:00:05-0530" << Fraction::Optional << Zone::UtcOrOffset
                                                 << "2026-03-01T09:30:05.000Z";
        QTest::newRow("no zone") << "2026-03-01T09:30:05" << Fraction::Optional << Zone::UtcOrOffset << "";
        QTest::newRow("space for T") << "2026-03-01 09:30:05Z" << Fraction::Optional << Zone::UtcOnly << "";
        QTest::newRow("impossible date") << "2026-02-30T09:30:05Z" << Fraction::Optional << Zone::UtcOnly << "";
        QTest::newRow("leap day") << "2028-02-29T00:00:00Z" << Fraction::Optional << Zone::UtcOnly << "2028-02-29T00:00:00.000Z";
        QTest::newRow("hour 24") << "2026-03-01T24:00:00Z" << Fraction::Optional << Zone::UtcOnly << "";
        QTest::newRow("date only") << "2026-03-01" << Fraction::Optional << Zone::UtcOnly << "";
        QTest::newRow("trailing text") << "2026-03-01T09:30:05Zjunk" << Fraction::Optional << Zone::UtcOnly << "";
        QTest::newRow("lower-case z") << "2026-03-01T09:30:05z" << Fraction::Optional << Zone::UtcOnly << "";
    }

    void parses()
    {
        QFETCH(QString, text);
        QFETCH(Fraction, fraction);
        QFETCH(Zone, zone);
        QFETCH(QString, expected);
        const std::optional<QDateTime> parsed = IsoDate::parse(text, fraction, zone);
        if (expected.isEmpty()) {
            QVERIFY2(!parsed, qPrintable(text));
            return;
        }
        QVERIFY2(parsed, qPrintable(text));
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
        QCOMPARE(IsoDate::withMilliseconds(*parsed), expected);
    }

    void roundTrips()
    {
        const QDateTime t(QDate(2026, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc());
        QCOMPARE(IsoDate::parse(IsoDate::withMilliseconds(t), Fraction::Required), t);
    }
};

QTEST_GUILESS_MAIN(TestIsoDate)
#include "tst_iso_date.moc"
