// The console's quiet default: which log lines are off, the flag Chromium gets, what the user's own
// settings keep, and QUORUMDESK_DEBUG turning the quieting off.

#include "core/console_log.h"

#include <QLoggingCategory>
#include <QTest>

class TestConsoleLog : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QLoggingCategory::setFilterRules(QString());
        qunsetenv("QUORUMDESK_DEBUG");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }

    void cleanupTestCase() { init(); }

    void quietUnlessDebugging_data()
    {
        QTest::addColumn<QByteArray>("debug");    // empty: not set
        QTest::addColumn<QByteArray>("flags");    // QTWEBENGINE_CHROMIUM_FLAGS before; empty: not set
        QTest::addColumn<QByteArray>("flagsAfter");
        QTest::addColumn<bool>("quiet");

        QTest::newRow("default") << QByteArray() << QByteArray() << QByteArray("--log-level=3") << true;
        QTest::newRow("flags of the user's kept")
            << QByteArray() << QByteArray("--disable-gpu") << QByteArray("--disable-gpu --log-level=3") << true;
        QTest::newRow("the user's own log level wins")
            << QByteArray() << QByteArray("--log-level=0 --disable-gpu") << QByteArray("--log-level=0 --disable-gpu") << true;
        QTest::newRow("debugging") << QByteArray("1") << QByteArray("--disable-gpu") << QByteArray("--disable-gpu") << false;
        QTest::newRow("debugging off by 0") << QByteArray("0") << QByteArray() << QByteArray("--log-level=3") << true;
    }

    void quietUnlessDebugging()
    {
        QFETCH(QByteArray, debug);
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, flagsAfter);
        QFETCH(bool, quiet);
        if (!debug.isEmpty())
            qputenv("QUORUMDESK_DEBUG", debug);
        if (!flags.isEmpty())
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);

        ConsoleLog::quietUnlessDebugging();

        QCOMPARE(ConsoleLog::debugging(), !quiet);
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), flagsAfter);
        const QLoggingCategory engine("qt.webenginecontext");
        const QLoggingCategory own("quorumdesk.sync");
        QCOMPARE(engine.isInfoEnabled(), !quiet);
        QCOMPARE(own.isDebugEnabled(), !quiet);
        QCOMPARE(own.isInfoEnabled(), !quiet);
        // Warnings always reach the console, ours and Qt's.
        QVERIFY(own.isWarningEnabled());
        QVERIFY(engine.isWarningEnabled());
        QVERIFY(QLoggingCategory("qt.core").isWarningEnabled());
    }
};

QTEST_GUILESS_MAIN(TestConsoleLog)
#include "tst_console_log.moc"
