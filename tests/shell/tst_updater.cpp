#include "common/closed_port.h"
#include "devserver/dev_server.h"
#include "devserver/dev_update_feed.h"
#include "platform/update_checker.h"
#include "platform/url_opener.h"
#include "shell/update_controller.h"
#include "shell/updater.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using Outcome = UpdateCheck::Outcome;

const QString thisVersion = QStringLiteral("0.1.0");
const QString downloadPage = QStringLiteral("https://quorumdesk.app/download");


QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QPushButton *button(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    }
    return nullptr;
}

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT
private:
    DevServer m_server;
    QUrl feedUrl() const { return m_server.baseUrl().resolved(QUrl(DevUpdateFeed::feedPath)); }
    DevUpdateFeed &feed() { return DevUpdateFeed::of(m_server); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen(0));
        // Read once by the app's configuration, on its first use below.
        qputenv("QUORUMDESK_UPDATE_FEED_URL", feedUrl().toString().toUtf8());
    }

    void cleanup()
    {
        UrlOpener::setHandlerForTesting({});
        feed().announce(thisVersion, downloadPage);
        m_server.clearRequests();
    }

    void comparesVersionsNumberByNumber_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order"); // 2: not comparable
        QTest::newRow("numeric, not textual") << "1.10" << "1.9" << 1;
        QTest::newRow("major wins") << "2" << "10" << -1;
        QTest::newRow("missing part is zero") << "1.2" << "1.2.0" << 0;
        QTest::newRow("shorter but newer") << "0.2" << "0.1.9" << 1;
        QTest::newRow("leading zeros") << "01.002" << "1.2" << 0;
        QTest::newRow("beyond 64 bits") << "1.99999999999999999999" << "1.99999999999999999998" << 1;
        QTest::newRow("empty") << "" << "1.0" << 2;
        QTest::newRow("v prefix") << "v1.2" << "1.0" << 2;
        QTest::newRow("double dot") << "1..2" << "1.0" << 2;
        QTest::newRow("trailing dot") << "1.2." << "1.0" << 2;
        QTest::newRow("pre-release tag") << "1.2-beta" << "1.0" << 2;
        QTest::newRow("space") << " 1.2" << "1.0" << 2;
        QTest::newRow("non-ascii digit") << QString::fromUtf8("1.\u0662") << "1.0" << 2;
    }

    void comparesVersionsNumberByNumber()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const std::optional<int> forward = UpdateChecker::compareVersions(a, b);
        const std::optional<int> backward = UpdateChecker::compareVersions(b, a);
        if (order == 2) {
            QVERIFY(!forward);
            QVERIFY(!backward);
            return;
        }
        QCOMPARE(forward, order);
        QCOMPARE(backward, -order);
    }

    void readsTheFeed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("errorMentions");
        auto row = [](const char *name, int status, const QByteArray &body, Outcome outcome, const char *mentions = "") {
            QTest::newRow(name) << status << body << int(outcome) << QString::fromUtf8(mentions);
        };
        const QJsonValue page(downloadPage);
        row("newer", 200, json({{"version", "0.2.0"}, {"url", page}, {"notes", "Faster sync."}}), Outcome::UpdateAvailable);
        row("newer by a tenth part", 200, json({{"version", "0.1.10"}, {"url", page}}), Outcome::UpdateAvailable);
        row("same", 200, json({{"version", "0.1.0"}, {"url", page}}), Outcome::UpToDate);
        row("same, written shorter", 200, json({{"version", "0.1"}, {"url", page}}), Outcome::UpToDate);
        row("older", 200, json({{"version", "0.0.9"}, {"url", page}}), Outcome::UpToDate);
        row("unknown keys ignored", 200, json({{"version", "0.1.0"}, {"url", page}, {"size", 5}}), Outcome::UpToDate);
        row("not JSON", 200, "<html>maintenance</html>", Outcome::Failed, "could not be read");
        row("version missing", 200, json({{"url", page}}), Outcome::Failed, "version");
        row("version is a number", 200, json({{"version", 2}, {"url", page}}), Outcome::Failed, "version");
        row("malformed version", 200, json({{"version", "2.0-rc1"}, {"url", page}}), Outcome::Failed, "2.0-rc1");
        row("download page not https", 200, json({{"version", "9.0"}, {"url", "http://quorumdesk.app/download"}}),
            Outcome::Failed, "https");
        row("download page on this computer", 200, json({{"version", "9.0"}, {"url", "http://127.0.0.1/x"}}),
            Outcome::Failed, "https");
        row("download page not a web address", 200, json({{"version", "9.0"}, {"url", "file:///tmp/installer.sh"}}),
            Outcome::Failed, "https");
        row("notes of the wrong type", 200, json({{"version", "9.0"}, {"url", page}, {"notes", 1}}), Outcome::Failed,
            "notes");
        row("server error", 503, json({{"version", "9.0"}, {"url", page}}), Outcome::Failed, "HTTP 503");
        row("not found", 404, "not found", Outcome::Failed, "HTTP 404");
    }

    void readsTheFeed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        QFETCH(QString, errorMentions);
        feed().setReply(status, body);
        UpdateChecker checker(feedUrl(), thisVersion);
        const UpdateCheck check = QCoro::waitFor(checker.check());
        QCOMPARE(int(check.outcome), outcome);
        if (check.outcome == Outcome::Failed) {
            QVERIFY2(check.error.contains(errorMentions), qPrintable(check.error));
        } else {
            QVERIFY(check.error.isEmpty());
            QVERIFY(check.feed);
        }
        if (check.outcome == Outcome::UpdateAvailable)
            QCOMPARE(check.feed->url.scheme(), QStringLiteral("https"));
        QCOMPARE(m_server.requests().size(), 1);
    }

    void reportsAnUnreachableFeedOrNoneAtAll()
    {
        UpdateChecker unreachable(TestSupport::closedPort(QStringLiteral("/updates/feed.json")), thisVersion);
        const UpdateCheck down = QCoro::waitFor(unreachable.check());
        QCOMPARE(down.outcome, Outcome::Failed);
        QVERIFY(!down.error.isEmpty());

        UpdateChecker none(QUrl(), thisVersion);
        const UpdateCheck off = QCoro::waitFor(none.check());
        QCOMPARE(off.outcome, Outcome::Failed);
        QVERIFY(!off.error.isEmpty());
    }

    void userCheckAlwaysAnswers_data()
    {
        QTest::addColumn<QString>("version"); // empty: the feed is unreachable
        QTest::addColumn<QString>("textMentions");
        QTest::addColumn<bool>("offersDownload");
        QTest::newRow("newer") << "0.2.0" << "Quorumdesk 0.2.0 is available. You have 0.1.0." << true;
        QTest::newRow("same") << "0.1.0" << "up to date" << false;
        QTest::newRow("malformed") << "zero.two" << "couldn't check" << false;
        QTest::newRow("unreachable") << "" << "couldn't check" << false;
    }

    void userCheckAlwaysAnswers()
    {
        QFETCH(QString, version);
        QFETCH(QString, textMentions);
        QFETCH(bool, offersDownload);
        feed().announce(version, downloadPage, QStringLiteral("<b>Faster</b> sync."));
        UpdateController controller(new UpdateChecker(version.isEmpty() ? TestSupport::closedPort(QStringLiteral("/updates/feed.json")) : feedUrl(), thisVersion));
        QSignalSpy finished(&controller, &UpdateController::checkFinished);
        controller.checkForUpdates();
        QTRY_COMPARE(finished.size(), 1);

        QMessageBox *box = controller.dialog();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY2(box->text().contains(textMentions), qPrintable(box->text()));
        QCOMPARE(button(box, QStringLiteral("Open Download Page")) != nullptr, offersDownload);
        if (offersDownload)
            QVERIFY(box->text().contains(QStringLiteral("<b>Faster</b> sync.")));
    }

    void downloadPageOpensInTheBrowserOnlyOnRequest()
    {
        QList<QUrl> opened;
        UrlOpener::setHandlerForTesting([&](const QUrl &url) {
            opened << url;
            return true;
        });
        feed().announce(QStringLiteral("0.2.0"), downloadPage);
        UpdateController controller(new UpdateChecker(feedUrl(), thisVersion));
        QSignalSpy finished(&controller, &UpdateController::checkFinished);

        controller.checkForUpdates();
        QTRY_COMPARE(finished.size(), 1);
        finished.clear();
        QVERIFY(button(controller.dialog(), QStringLiteral("Later")));
        button(controller.dialog(), QStringLiteral("Later"))->click();
        QVERIFY(opened.isEmpty());

        controller.checkForUpdates();
        QTRY_COMPARE(finished.size(), 1);
        button(controller.dialog(), QStringLiteral("Open Download Page"))->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(downloadPage)});
        // Only the feed was fetched; the release itself never is.
        for (const DevRequest &request : m_server.requests())
            QCOMPARE(request.path, DevUpdateFeed::feedPath);
    }

    void automaticChecksSpeakOnlyOfANewVersionAndOnlyOnce_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("offered");
        QTest::newRow("newer") << "0.2.0" << true;
        QTest::newRow("same") << "0.1.0" << false;
        QTest::newRow("malformed") << "latest" << false;
    }

    void automaticChecksSpeakOnlyOfANewVersionAndOnlyOnce()
    {
        QFETCH(QString, version);
        QFETCH(bool, offered);
        feed().announce(version, downloadPage);
        UpdateController controller(new UpdateChecker(feedUrl(), thisVersion));
        QSignalSpy finished(&controller, &UpdateController::checkFinished);
        // Back-to-back checks: the first offer stays the only one.
        controller.startUpdater(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        QTRY_VERIFY(finished.size() >= 3);
        QCOMPARE(controller.dialog() != nullptr, offered);
        if (offered) {
            const QPointer<QMessageBox> first = controller.dialog();
            const qsizetype checksSoFar = finished.size();
            QTRY_VERIFY(finished.size() >= checksSoFar + 2);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(first); // a replaced dialog would be gone by now
            QCOMPARE(controller.dialog(), first.data());
        }
    }

    void withoutAFeedNothingIsScheduled()
    {
        UpdateController controller(new UpdateChecker(QUrl(), thisVersion));
        QSignalSpy finished(&controller, &UpdateController::checkFinished);
        controller.startUpdater(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 0);
        // Asked by the user, it says why there is nothing to check.
        controller.checkForUpdates();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(controller.dialog());
        QVERIFY(controller.dialog()->text().contains(QStringLiteral("no update feed")));
    }

    void sharedUpdaterUsesTheBuildsFeed()
    {
        UpdateController &controller = Updater::shared().controller();
        QCOMPARE(&Updater::shared().controller(), &controller);
        QCOMPARE(controller.checker().feedUrl(), feedUrl());

        feed().announce(QStringLiteral("99.0"), downloadPage);
        QSignalSpy finished(&controller, &UpdateController::checkFinished);
        controller.checkForUpdates();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(controller.dialog()->text().contains(QStringLiteral("Quorumdesk 99.0 is available")));
    }
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
