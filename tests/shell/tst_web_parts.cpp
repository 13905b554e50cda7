// The web parts as the program uses them: the plugin found and loaded only when the first sign-in
// sheet is asked for (the callback scheme registered after the application exists), a sign-in
// through its sheet, and the silent refresh run by the helper program on the browser session that
// sign-in left on disk.

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "backend/support/web_session_fixture.h"
#include "backend/web_parts.h"
#include "backend/web_parts_loader.h"
#include "backend/web_parts_session_data.h"
#include "devserver/dev_server.h"
#include "platform/keychain.h"
#include "platform/web_storage.h"
#include "ui/sheet_header.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

using namespace std::chrono_literals;

class TestWebParts : public QObject {
    Q_OBJECT

    DevServer m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(WebTest::startSite(m_server));
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.webparts"));
    }

    void findsBothPartsThroughTheFolderVariable()
    {
        const QString folder = qEnvironmentVariable(WebPartsLoader::folderVariable);
        QVERIFY(!folder.isEmpty());
        QCOMPARE(WebPartsLoader::searchFolders().first(), folder);
        QCOMPARE(WebPartsLoader::locate(WebPartsLoader::pluginFileName),
                 QDir(folder).absoluteFilePath(WebPartsLoader::pluginFileName));
        QCOMPARE(WebPartsLoader::locate(WebPartsLoader::helperFileName),
                 QDir(folder).absoluteFilePath(WebPartsLoader::helperFileName));
        QVERIFY(WebPartsLoader::locate(QStringLiteral("no-such-part")).isEmpty());
    }

    // Before anything asked for a sheet the engine is not in the process, and a sign-out clears
    // the stored browser session on disk.
    void signOutBeforeLoadingClearsOnDisk()
    {
        QCOMPARE(WebPartsLoader::loaded(), nullptr);
        QTemporaryDir base;
        const QString old = WebStorage::newSessionFolderName();
        WebStorage::setCurrentSessionFolder(base.path(), old);
        QVERIFY(QDir(base.path()).mkpath(old + QStringLiteral("/Cookies-folder")));

        WebPartsSessionData data(base.path());
        data.clearAll();

        const QString current = WebStorage::currentSessionFolder(base.path());
        QVERIFY(WebStorage::isSessionFolderName(current));
        QVERIFY(current != old);
        QVERIFY(!QDir(base.path()).exists(old));
        QCOMPARE(WebPartsLoader::loaded(), nullptr);
    }

    void wellFormedTokens_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("jwt") << QByteArray("eyJh.eyJz.c2ln-_") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("space") << QByteArray("ab cd") << false;
        QTest::newRow("tab") << QByteArray("ab\tcd") << false;
        QTest::newRow("second line") << QByteArray("ab\ncd") << false;
        QTest::newRow("control") << QByteArray("ab\x01") << false;
        QTest::newRow("not ASCII") << QByteArray("ab\xc3\xa9") << false;
        QTest::newRow("longest") << QByteArray(ProcessRefresher::maxTokenLength, 'a') << true;
        QTest::newRow("too long") << QByteArray(ProcessRefresher::maxTokenLength + 1, 'a') << false;
    }

    void wellFormedTokens()
    {
        QFETCH(QByteArray, token);
        QFETCH(bool, accepted);
        QCOMPARE(ProcessRefresher::isWellFormedToken(token), accepted);
    }

    // The whole road: the plugin loaded for the first sheet, a sign-in through the site's form in
    // it, then the helper refreshing that session from disk once the sheet (and with it the
    // profile) has gone.
    void signsInThroughThePluginAndRefreshesInTheHelper()
    {
        AuthStore auth;
        const Result<WebParts *> parts = WebPartsLoader::load();
        QVERIFY2(parts.ok(), parts ? "" : qPrintable(parts.error().text));
        QCOMPARE(WebPartsLoader::loaded(), *parts);
        QCOMPARE(WebPartsLoader::load().value(), *parts);

        QPointer<QDialog> sheet = (*parts)->createSignInSheet(auth, nullptr);
        QVERIFY(sheet);
        QCOMPARE(sheet->metaObject()->className(), "SignInSheet");
        auto *view = sheet->findChild<QWebEngineView *>();
        QVERIFY(view);
        QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
        QSignalSpy finished(sheet.data(), &QDialog::finished);
        sheet->open();
        QVERIFY(loaded.wait(15000));
        QVERIFY(loaded.first().first().toBool());
        WebTest::submitSignInForm(view->page(), QStringLiteral("ann@example.com"));
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        const std::optional<QString> signedIn = auth.jwt();
        QVERIFY(signedIn && m_server.isIssuedToken(*signedIn));
        delete sheet.data();

        ProcessRefresher refresher(auth);
        QSignalSpy refreshed(&refresher, &ProcessRefresher::refreshFinished);
        refresher.start();
        QCOMPARE(refresher.period(), std::optional<std::chrono::milliseconds>(3000s));
        refresher.refreshNow();
        QVERIFY(refresher.isRefreshing());
        QVERIFY(refreshed.wait(60000));
        QCOMPARE(refreshed.first().first().toBool(), true);
        QVERIFY(auth.jwt() != signedIn);
        QVERIFY(m_server.isIssuedToken(*auth.jwt()));
        QCOMPARE(refresher.period(), std::optional<std::chrono::milliseconds>(3000s));
        refresher.stop();
    }

    // Without a browser session the helper hands nothing back: the retry period follows, and the
    // session stays as it was.
    void aFailedRefreshRetriesLater()
    {
        AuthStore auth;
        auth.setJWT(QStringLiteral("kept"));
        QTemporaryDir empty;
        ProcessRefresher refresher(auth);
        refresher.setProfileFolder(empty.path());
        QSignalSpy refreshed(&refresher, &ProcessRefresher::refreshFinished);
        refresher.start();
        refresher.refreshNow();
        QVERIFY(refreshed.wait(60000));
        QCOMPARE(refreshed.first().first().toBool(), false);
        QCOMPARE(auth.jwt(), QStringLiteral("kept"));
        QCOMPARE(refresher.period(), std::optional<std::chrono::milliseconds>(300s));
        refresher.stop();
    }

    // A stop while the helper runs (a sign-out) drops whatever it would still hand back.
    void aStopDropsTheRunningHelper()
    {
        AuthStore auth;
        auth.setJWT(QStringLiteral("kept"));
        ProcessRefresher refresher(auth);
        QSignalSpy refreshed(&refresher, &ProcessRefresher::refreshFinished);
        refresher.start();
        refresher.refreshNow();
        QVERIFY(refresher.isRefreshing());
        refresher.stop();
        QVERIFY(!refresher.isRefreshing());
        QVERIFY(!refresher.period());
        QTest::qWait(500);
        QCOMPARE(refreshed.size(), 0);
        QCOMPARE(auth.jwt(), QStringLiteral("kept"));
    }

    void aMissingHelperCountsAsAFailure()
    {
        AuthStore auth;
        ProcessRefresher refresher(auth);
        refresher.setHelperPath(QStringLiteral("/nonexistent/quorumdesk-web-helper"));
        QSignalSpy refreshed(&refresher, &ProcessRefresher::refreshFinished);
        refresher.start();
        refresher.refreshNow();
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(refreshed.first().first().toBool(), false);
        QCOMPARE(refresher.period(), std::optional<std::chrono::milliseconds>(300s));
    }
};

// As the program starts: only the attribute before the application exists; the plugin registers
// its callback scheme when it is loaded.
int main(int argc, char *argv[])
{
    // The plugin takes the program's own code from the program that loads it; this one has the
    // program's other sheets, whose header the sign-in sheet shares.
    [[maybe_unused]] volatile auto sheetHeader = &SheetHeader::addTrailingWidget;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestWebParts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_web_parts.moc"
