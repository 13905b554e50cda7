// The web parts as the program uses them: the helper program found through the folder variable, the
// sign-in sheet shown by it (with every way it can end, against stand-in helpers), a sign-in
// through the real helper, and the silent refresh run by it on the browser session on disk.

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "backend/process_sign_in_sheet.h"
#include "backend/support/web_session_fixture.h"
#include "backend/web_parts_loader.h"
#include "backend/web_parts_session_data.h"
#include "common/test_deadline.h"
#include "devserver/dev_server.h"
#include "platform/keychain.h"
#include "platform/web_storage.h"

#include <QApplication>
#include <QDialog>
#include <QDataStream>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A stand-in helper program in `folder` that runs `script` (sh) there.
QString standIn(const QTemporaryDir &folder, const QString &script)
{
    const QString path = folder.filePath(QStringLiteral("helper.sh"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\ncd " + QFile::encodeName(folder.path()) + "\n" + script.toUtf8() + "\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Whether a process runs on the browser profile in `folder`: a sheet's helper lives on for a
// moment after its sheet has closed, while it stores the browser session there.
bool helperRunsOn(const QString &folder)
{
    const QByteArray wanted = "--profile-folder" + QByteArray(1, '\0') + QFile::encodeName(folder) + '\0';
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted))
            return true;
    }
    return false;
}

} // namespace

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
        QCOMPARE(WebPartsLoader::locate(WebPartsLoader::helperFileName),
                 QDir(folder).absoluteFilePath(WebPartsLoader::helperFileName));
        QVERIFY(WebPartsLoader::locate(QStringLiteral("no-such-part")).isEmpty());
    }

    // Without an open sign-in sheet a sign-out clears the stored browser session on disk.
    void signOutClearsOnDisk()
    {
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

    // The whole road through the real helper: a browser that has signed in on the site before (the
    // site then hands over the session at once), the sheet shown by the helper, the session
    // installed, the sheet closed; then the helper refreshing that session from disk.
    void signsInThroughTheHelperAndRefreshesInIt()
    {
        QTemporaryDir base;
        {
            auto profile = std::make_unique<WebProfile>(base.path());
            QVERIFY(WebTest::signInBrowser(*profile, m_server, QStringLiteral("ann@example.com")));
            profile.reset();
            QTest::qWait(1000); // the engine finishes writing the cookies into the folder
        }
        AuthStore auth;
        auth.setShowingSignIn(true);
        QWidget host;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *sheet = new ProcessSignInSheet(auth, &host);
        sheet->setProfileFolder(base.path());
        QSignalSpy finished(sheet, &QDialog::finished);
        sheet->open();
        QVERIFY(sheet->isHelperRunning());
        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        const std::optional<QString> signedIn = auth.jwt();
        QVERIFY(signedIn && m_server.isIssuedToken(*signedIn));
        QCOMPARE(auth.email(), QStringLiteral("ann@example.com"));
        QCOMPARE(QCoro::waitFor(Keychain::read(AuthStore::jwtKey)), signedIn);
        QVERIFY(!auth.showingSignIn());
        delete sheet;
        // The refresh reads the session the sheet's helper has stored.
        QTRY_VERIFY_WITH_TIMEOUT(!helperRunsOn(base.path()), TestDeadline::ms());

        ProcessRefresher refresher(auth);
        refresher.setProfileFolder(base.path());
        QSignalSpy refreshed(&refresher, &ProcessRefresher::refreshFinished);
        refresher.start();
        QCOMPARE(refresher.period(), std::optional<std::chrono::milliseconds>(3000s));
        refresher.refreshNow();
        QVERIFY(refresher.isRefreshing());
        QVERIFY(refreshed.wait(TestDeadline::ms()));
        QCOMPARE(refreshed.first().first().toBool(), true);
        QVERIFY(auth.jwt() != signedIn);
        QVERIFY(m_server.isIssuedToken(*auth.jwt()));
        QCOMPARE(refresher.period(), std::optional<std::chrono::milliseconds>(3000s));
        refresher.stop();
    }

    // The real helper lays the comment layer on its sheet: it takes comment mode from the
    // program and answers with its own.
    void theHelpersSheetSharesCommentMode()
    {
        QTemporaryDir base;
        AuthStore auth;
        auth.setShowingSignIn(true);
        QWidget host;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *sheet = new ProcessSignInSheet(auth, &host);
        sheet->setProfileFolder(base.path());
        QSignalSpy reported(sheet, &ProcessSignInSheet::commentModeReported);
        sheet->setCommentMode({true, 3});
        sheet->open();
        QVERIFY(reported.wait(TestDeadline::ms()));
        QCOMPARE(reported.last().first().value<SignInExchange::CommentMode>(), (SignInExchange::CommentMode{true, 3}));
        sheet->setCommentMode({false, 3});
        QVERIFY(reported.wait(TestDeadline::ms()));
        QCOMPARE(reported.last().first().value<SignInExchange::CommentMode>(), (SignInExchange::CommentMode{false, 3}));
        QSignalSpy finished(sheet, &QDialog::finished);
        sheet->reject();
        QCOMPARE(finished.size(), 1);
        delete sheet;
        QTRY_VERIFY_WITH_TIMEOUT(!helperRunsOn(base.path()), TestDeadline::ms());
    }

    // Every way the helper's sheet can end, with stand-in helpers: a session handed over (taken
    // at once, before the helper has exited), Cancel, and helpers that fail in each way, which
    // count as a failed sign-in and never leave the sheet waiting.
    void howTheHelperEnds_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("outcome"); // signed in, cancelled, failed
        QTest::newRow("session") << "echo alive; printf '%s\\n' '{\"jwt\":\"h.tok.en\",\"email\":\"two\\nlines@x.io\"}'; exec sleep 600"
                                 << "signed in";
        QTest::newRow("session without e-mail") << "echo '{\"jwt\":\"h.tok.en\"}'; exit 0" << "signed in";
        QTest::newRow("cancelled") << "echo alive; exit 1" << "cancelled";
        QTest::newRow("dies") << "echo alive; kill -9 $$" << "failed";
        QTest::newRow("hangs") << "echo alive; exec sleep 600" << "failed";
        QTest::newRow("says nothing") << "exec sleep 600" << "failed";
        QTest::newRow("exits without a session") << "exit 0" << "failed";
        QTest::newRow("wrong call") << "exit 2" << "failed";
        QTest::newRow("unreadable line") << "echo 'not a session'; exec sleep 600" << "failed";
        QTest::newRow("no token") << "echo '{\"jwt\":\"two words\"}'; exec sleep 600" << "failed";
        QTest::newRow("endless line") << "head -c 200000 /dev/zero | tr '\\0' a; exec sleep 600" << "failed";
        QTest::newRow("missing") << "" << "failed";
    }

    void howTheHelperEnds()
    {
        QFETCH(QString, script);
        QFETCH(QString, outcome);
        QTemporaryDir folder;
        AuthStore auth;
        auth.setJWT(QStringLiteral("kept"));
        auth.setShowingSignIn(true);
        QWidget host;
        host.show();
        auto *sheet = new ProcessSignInSheet(auth, &host);
        QPointer<ProcessSignInSheet> guard(sheet);
        ProcessSignInSheet::Timing timing;
        timing.silenceLimit = 2s;
        timing.exitGrace = 200ms;
        sheet->setTiming(timing);
        sheet->setHelperPath(script.isEmpty() ? folder.filePath(QStringLiteral("missing"))
                                              : standIn(folder, QStringLiteral("echo $$ > pid; ") + script));
        QSignalSpy finished(sheet, &QDialog::finished);
        QSignalSpy failed(sheet, &ProcessSignInSheet::failed);
        if (outcome == QLatin1String("failed"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The sign-in (helper|did not)")));
        sheet->open();
        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(outcome == QLatin1String("signed in") ? QDialog::Accepted
                                                                                              : QDialog::Rejected));
        QCOMPARE(failed.size(), outcome == QLatin1String("failed") ? 1 : 0);
        if (outcome == QLatin1String("signed in")) {
            QCOMPARE(auth.jwt(), QStringLiteral("h.tok.en"));
            QVERIFY(!auth.showingSignIn());
            if (script.contains(QLatin1String("lines")))
                QCOMPARE(auth.email(), QStringLiteral("two\nlines@x.io"));
        } else {
            QCOMPARE(auth.jwt(), QStringLiteral("kept"));
        }
        // No helper outlives its sheet for long: one let go ends or is ended.
        delete sheet;
        if (!script.isEmpty()) {
            QFile pidFile(folder.filePath(QStringLiteral("pid")));
            QVERIFY(pidFile.open(QIODevice::ReadOnly));
            const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(pidFile.readAll().trimmed());
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(proc), TestDeadline::ms());
        }
    }

    // What the program tells the helper: where the sheet goes and in which palette (never a
    // session), comment mode and the pins placed on earlier sheets, then to hide and show it with the panel, to clear the browser
    // session on a sign-out, and, by ending its input, to close it when the sheet's flag is
    // lowered here. Comment mode changed on the helper's sheet comes back.
    void whatTheHelperIsTold()
    {
        QTemporaryDir folder;
        AuthStore auth;
        auth.setJWT(QStringLiteral("secret.tok.en"));
        QWidget host;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *sheet = new ProcessSignInSheet(auth, &host);
        sheet->setProfileFolder(folder.path());
        sheet->setHelperPath(standIn(
            folder, QStringLiteral("printf '%s\\n' \"$@\" > args; echo alive; echo 'comments 0 5'; "
                                   "echo 'pin {\"n\":5,\"text\":\"five\",\"x\":7,\"y\":8}'; cat > input; exit 1")));
        QSignalSpy finished(sheet, &QDialog::finished);
        QSignalSpy commentMode(sheet, &ProcessSignInSheet::commentModeReported);
        QSignalSpy pinReported(sheet, &ProcessSignInSheet::pinReported);
        sheet->setCommentMode({true, 4});
        const SignInExchange::Pin four{4, 10, 20, QStringLiteral("four")};
        sheet->addPin(four);
        sheet->move(130, 70);
        sheet->open();
        QTRY_VERIFY(QFileInfo(folder.filePath(QStringLiteral("args"))).size() > 0);
        QFile argsFile(folder.filePath(QStringLiteral("args")));
        QVERIFY(argsFile.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(argsFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const auto after = [&](const QString &option) {
            const qsizetype at = args.indexOf(option);
            return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
        };
        QVERIFY(args.contains(QStringLiteral("--sign-in")));
        QCOMPARE(after(QStringLiteral("--profile-folder")), folder.path());
        QCOMPARE(after(QStringLiteral("--position")), QStringLiteral("130,70"));
        QByteArray paletteBytes = QByteArray::fromBase64(after(QStringLiteral("--palette")).toLatin1());
        QDataStream paletteStream(&paletteBytes, QIODevice::ReadOnly);
        QPalette palette;
        paletteStream >> palette;
        QCOMPARE(palette, QApplication::palette());
        for (const QString &arg : args)
            QVERIFY(!arg.contains(QLatin1String("secret")));

        QTRY_COMPARE_WITH_TIMEOUT(commentMode.size(), 1, TestDeadline::ms());
        QCOMPARE(commentMode.first().first().value<SignInExchange::CommentMode>(), (SignInExchange::CommentMode{false, 5}));
        QCOMPARE(sheet->commentMode(), (SignInExchange::CommentMode{false, 5}));
        QTRY_COMPARE_WITH_TIMEOUT(pinReported.size(), 1, 10000);
        const SignInExchange::Pin five{5, 7, 8, QStringLiteral("five")};
        QCOMPARE(pinReported.first().first().value<SignInExchange::Pin>(), five);
        sheet->addPin(five); // the helper has it already
        sheet->setCommentMode({false, 5}); // the helper has it already
        sheet->setCommentMode({true, 5});
        sheet->hide();
        sheet->move(140, 80);
        sheet->show();
        QVERIFY(ProcessSignInSheet::isAnyHelperRunning());
        QVERIFY(ProcessSignInSheet::clearSessionDataOfOpenSheets());
        sheet->reject();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QVERIFY(!sheet->isHelperRunning());
        QVERIFY(!ProcessSignInSheet::clearSessionDataOfOpenSheets());
        QVERIFY(!ProcessSignInSheet::isAnyHelperRunning());
        delete sheet;
        const auto input = [&] {
            QFile file(folder.filePath(QStringLiteral("input")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_COMPARE(input(), QByteArray("comments 1 4\n" + SignInExchange::pinLine(four) + "\ncomments 1 5\nhide\nshow 140 80\nclear\n"));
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
        QVERIFY(refreshed.wait(TestDeadline::ms()));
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
        QVERIFY(refreshed.wait(TestDeadline::ms()));
        QCOMPARE(refreshed.first().first().toBool(), false);
        QCOMPARE(refresher.period(), std::optional<std::chrono::milliseconds>(300s));
    }
};

// As the program starts: nothing of the web engine before the application exists; the callback
// scheme is registered for the browser the test signs in with.
int main(int argc, char *argv[])
{
    WebProfile::prepareBeforeApplication();
    QApplication app(argc, argv);
    TestWebParts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_web_parts.moc"
