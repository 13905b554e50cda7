#include "platform/url_opener.h"

#include "common/test_deadline.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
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

    // The desktop's opener says only when it has finished whether a program took the link: a
    // machine with xdg-open and no browser has one that exits with an error.
    void learnsWhatTheDesktopOpenerDid_data()
    {
        QTest::addColumn<QString>("opener"); // the body of a fake xdg-open; empty: none at all
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("opened");
        QTest::newRow("opens") << "exit 0" << true << true;
        QTest::newRow("no browser") << "exit 3" << true << false;
        QTest::newRow("killed") << "kill -9 $$" << true << false;
        QTest::newRow("no opener") << "" << false << false;
    }

    void learnsWhatTheDesktopOpenerDid()
    {
        QFETCH(QString, opener);
        QFETCH(bool, started);
        QFETCH(bool, opened);
        QTemporaryDir bin;
        const QString given = bin.filePath(QStringLiteral("given"));
        if (!opener.isEmpty()) {
            QFile script(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + given + "'\n" + opener + "\n").toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

        const QUrl url(QStringLiteral("https://quorumdesk.app/docs?a=1&b=%20x"));
        QObject context;
        std::optional<std::optional<QString>> answer;
        const std::optional<QString> error = UrlOpener::open(url, &context, [&](const std::optional<QString> &a) { answer = a; });
        QCOMPARE(!error, started);
        if (!started) {
            QCOMPARE(*error, QStringLiteral("No program on this computer could open the link."));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), TestDeadline::ms());
        QCOMPARE(!answer->has_value(), opened);
        if (!opened)
            QCOMPARE(**answer, QStringLiteral("No program on this computer could open the link."));
        QFile sent(given);
        QVERIFY(sent.open(QIODevice::ReadOnly));
        QCOMPARE(QUrl(QString::fromUtf8(sent.readAll())), url);
    }
};

QTEST_GUILESS_MAIN(TestUrlOpener)
#include "tst_url_opener.moc"
