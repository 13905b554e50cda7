#include "platform/url_opener.h"

#include <QTest>

class TestUrlOpener : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { UrlOpener::setHandlerForTesting({}); }

    void opensOnlySafeLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://quorumdesk.app/docs" << true;
        QTest::newRow("mailto") << "mailto:help@quorumdesk.app?subject=Hi" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:8080/book/x" << true;
        QTest::newRow("localhost http") << "http://localhost:3000/" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:3000/" << true;
        QTest::newRow("remote http") << "http://quorumdesk.app/" << false;
        QTest::newRow("127 lookalike host") << "http://127.0.0.1.evil.example/" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "quorumdesk://callback?jwt=x" << false;
        QTest::newRow("empty mailto") << "mailto:" << false;
        QTest::newRow("relative") << "/book/x" << false;
    }

    void opensOnlySafeLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QList<QUrl> opened;
        UrlOpener::setHandlerForTesting([&](const QUrl &u) {
            opened << u;
            return true;
        });
        const std::optional<QString> error = UrlOpener::open(QUrl(url));
        QCOMPARE(!error.has_value(), allowed);
        QCOMPARE(opened.size(), allowed ? 1 : 0);
        if (!allowed)
            QVERIFY(!error->isEmpty());
    }

    void reportsADesktopThatCannotOpen()
    {
        UrlOpener::setHandlerForTesting([](const QUrl &) { return false; });
        const std::optional<QString> error = UrlOpener::open(QUrl(QStringLiteral("https://quorumdesk.app")));
        QVERIFY(error);
    }
};

QTEST_GUILESS_MAIN(TestUrlOpener)
#include "tst_url_opener.moc"
