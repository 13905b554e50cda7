// The panel's last three rows: the account and Claude rows' texts and buttons for every state,
// where their buttons lead, and what each Help item does (the pages and mail through the URL
// helper, the update check, the tour items, and the comment log shown by a file manager on the
// session bus, or its folder opened when there is none).

#include "backend/app_config.h"
#include "common/test_deadline.h"
#include "core/build_config.h"
#include "devserver/dev_claude.h"
#include "feedback/feedback_controller.h"
#include "platform/file_manager.h"
#include "platform/keychain.h"
#include "platform/url_opener.h"
#include "shell/account_row_view.h"
#include "shell/claude_row_view.h"
#include "shell/help_row_view.h"
#include "shell/menu_view_state.h"
#include "shell/update_controller.h"
#include "shell/updater.h"
#include "support/menu_fixture.h"
#include "support/test_file_manager.h"
#include "ui/elided_label.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

namespace {

const QString statusPath = QStringLiteral("/api/admin/claude/status");

int requestsTo(const DevServer &server, const QString &path)
{
    int count = 0;
    for (const DevRequest &request : server.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

// Records what would have been handed to the browser or mail program.
struct OpenedUrls {
    QList<QUrl> urls;
    OpenedUrls()
    {
        UrlOpener::setHandlerForTesting([this](const QUrl &url) {
            urls << url;
            return true;
        });
    }
    ~OpenedUrls() { UrlOpener::setHandlerForTesting({}); }
};

} // namespace

class TestMenuLowerRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.menulowerrows"));
        QStandardPaths::setTestModeEnabled(true);
    }
    void cleanup()
    {
        QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
        FileManager::setFolderOpenerForTesting({});
    }

    // The account and Claude rows for every state: texts, symbol colour and the buttons on offer.
    void rowsPerState_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("accountDetail");
        QTest::addColumn<QString>("claude"); // "absent", "connected", "not connected"
        QTest::addColumn<QString>("claudeDetail");
        QTest::addColumn<QString>("claudeButton");

        QTest::newRow("signed in with e-mail, Claude connected")
            << true << "ann@example.com" << "ann@example.com" << "connected" << "connected" << "Reconnect";
        QTest::newRow("signed in without e-mail, Claude not connected")
            << true << "" << "signed in" << "not connected" << "not connected" << "Connect\u2026";
        QTest::newRow("signed out, Claude status absent")
            << false << "" << "signed out" << "absent" << "not connected" << "Connect\u2026";
    }
    void rowsPerState()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, email);
        QFETCH(QString, accountDetail);
        QFETCH(QString, claude);
        QFETCH(QString, claudeDetail);
        QFETCH(QString, claudeButton);

        MenuFixture f;
        if (signedIn) {
            f.signIn();
            f.auth.setEmail(email.isEmpty() ? std::nullopt : std::optional(email));
        }
        if (claude != QLatin1String("absent")) {
            DevClaude::of(f.server).setCredentialsPresent(claude == QLatin1String("connected"));
            QCoro::waitFor(f.claudeLogin->refresh());
            QVERIFY(f.claudeLogin->status());
        }
        MenuContentView &view = f.makeView();

        AccountRowView *account = view.accountRow();
        QCOMPARE(account->detailLabel()->text(), accountDetail);
        QCOMPARE(account->settingsButton()->isHidden(), !signedIn);
        QCOMPARE(account->signInButton()->isHidden(), signedIn);

        ClaudeRowView *row = view.claudeRow();
        QCOMPARE(row->detailLabel()->text(), claudeDetail);
        QCOMPARE(row->connectButton()->text(), claudeButton);
        QCOMPARE(row->showsConnected(), claude == QLatin1String("connected"));

        // A new status redraws the row at once.
        if (signedIn) {
            DevClaude::of(f.server).setCredentialsPresent(claude != QLatin1String("connected"));
            QCoro::waitFor(f.claudeLogin->refresh());
            QCOMPARE(row->showsConnected(), claude != QLatin1String("connected"));
        }
    }

    // "Settings" raises the settings sheet's flag; the Claude button raises the login sheet's flag
    // and asks for the status again on every tap.
    void rowButtonsRaiseTheirSheets()
    {
        MenuFixture f;
        f.signIn();
        MenuContentView &view = f.makeView();
        QTest::mouseClick(view.accountRow()->settingsButton(), Qt::LeftButton);
        QVERIFY(view.state().showingSettings());

        const int before = requestsTo(f.server, statusPath);
        QTest::mouseClick(view.claudeRow()->connectButton(), Qt::LeftButton);
        QVERIFY(view.state().showingClaudeLogin());
        QTRY_COMPARE(requestsTo(f.server, statusPath), before + 1);
        QTest::mouseClick(view.claudeRow()->connectButton(), Qt::LeftButton);
        QTRY_COMPARE(requestsTo(f.server, statusPath), before + 2);
    }

    // Coming on screen asks for the Claude status after the identities.
    void onScreenRefreshesTheClaudeStatus()
    {
        MenuFixture f;
        f.signIn();
        DevClaude::of(f.server).setCredentialsPresent(true);
        MenuContentView &view = f.makeView();
        QSignalSpy finished(&view, &MenuContentView::onScreenFinished);
        view.show();
        QVERIFY(finished.wait(TestDeadline::ms()));
        QVERIFY(view.claudeRow()->showsConnected());
        // The status is asked for after the identities (the sync cycle's own requests interleave).
        qsizetype identities = -1;
        qsizetype status = -1;
        for (qsizetype i = 0; i < f.server.requests().size(); ++i) {
            const DevRequest &request = f.server.requests().at(i);
            if (request.method == "GET" && request.path == QLatin1String("/api/identities") && identities < 0)
                identities = i;
            if (request.path == statusPath)
                status = i;
        }
        QVERIFY(identities >= 0);
        QVERIFY(status > identities);
    }

    void helpMenuItems()
    {
        HelpRowView row;
        QCOMPARE(row.menuButton()->text(), QStringLiteral("Open\u2026"));
        QCOMPARE(row.menuButton()->popupMode(), QToolButton::InstantPopup);
        QStringList items;
        for (QAction *action : row.menu()->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(items, (QStringList{QStringLiteral("Check for updates\u2026"), QStringLiteral("-"),
                                     QStringLiteral("Show welcome tour"), QStringLiteral("Restart tour from the beginning"),
                                     QStringLiteral("-"), QStringLiteral("Documentation"), QStringLiteral("Send feedback"),
                                     QStringLiteral("Report a bug"), QStringLiteral("-"),
                                     QStringLiteral("Reveal comments in the file manager")}));
        // No tour window yet: its items are hidden.
        QVERIFY(!row.action(QStringLiteral("Show welcome tour"))->isVisible());
        QVERIFY(!row.action(QStringLiteral("Restart tour from the beginning"))->isVisible());
    }

    void helpPages_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QUrl>("url");
        QUrl site = AppConfig::siteURL();
        QUrl docs = site;
        docs.setPath(QStringLiteral("/docs/"));
        QUrl contact = site;
        contact.setPath(QStringLiteral("/contact.html"));
        QTest::newRow("documentation") << "Documentation" << docs;
        QTest::newRow("feedback") << "Send feedback" << contact;
        QTest::newRow("bug report")
            << "Report a bug"
            << QUrl(QStringLiteral("mailto:%1?subject=Quorumdesk%20bug%20report").arg(QString::fromUtf8(BuildConfig::supportEmail)));
    }
    void helpPages()
    {
        QFETCH(QString, item);
        QFETCH(QUrl, url);
        OpenedUrls opened;
        HelpRowView row;
        row.action(item)->trigger();
        QCOMPARE(opened.urls, QList<QUrl>{url});
        if (url.scheme() == QLatin1String("mailto")) {
            QCOMPARE(url.path(), QStringLiteral("support@quorumdesk.app"));
            QCOMPARE(QUrlQuery(opened.urls.first()).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                     QStringLiteral("Quorumdesk bug report"));
        }
    }

    void tourItemsOnceThereIsATour()
    {
        HelpRowView row;
        QStringList calls;
        row.setTourActions([&] { calls << QStringLiteral("show"); }, [&] { calls << QStringLiteral("restart"); });
        QVERIFY(row.action(QStringLiteral("Show welcome tour"))->isVisible());
        row.action(QStringLiteral("Show welcome tour"))->trigger();
        row.action(QStringLiteral("Restart tour from the beginning"))->trigger();
        QCOMPARE(calls, (QStringList{QStringLiteral("show"), QStringLiteral("restart")}));
    }

    // The user's update check answers in a dialog, also without an update feed.
    void checkForUpdates()
    {
        HelpRowView row;
        UpdateController &controller = Updater::shared().controller();
        QSignalSpy finished(&controller, &UpdateController::checkFinished);
        row.action(QStringLiteral("Check for updates\u2026"))->trigger();
        QVERIFY(finished.size() == 1 || finished.wait());
        QTRY_VERIFY(controller.dialog());
        controller.dialog()->close();
    }

    // A file manager on the bus is asked to show the log file, which need not exist; its folder is
    // made when missing.
    void revealCommentsInTheFileManager()
    {
        TestFileManager fileManager;
        QVERIFY(fileManager.registered());
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quorumdesk");
        QDir(folder).removeRecursively();
        QList<QUrl> folders;
        FileManager::setFolderOpenerForTesting([&](const QUrl &url) {
            folders << url;
            return true;
        });

        HelpRowView row;
        QSignalSpy revealed(&row, &HelpRowView::commentsRevealed);
        row.action(QStringLiteral("Reveal comments in the file manager"))->trigger();
        QVERIFY(revealed.wait(TestDeadline::ms()));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/feedback.jsonl")));
        QCOMPARE(fileManager.calls().size(), 1);
        QCOMPARE(fileManager.calls().first().uris,
                 QStringList{QUrl::fromLocalFile(folder + QStringLiteral("/feedback.jsonl")).toString()});
        QVERIFY(folders.isEmpty());
    }

    // The file revealed is the comment store's own log, wherever that store keeps it.
    void revealShowsTheCommentStoresLog()
    {
        TestFileManager fileManager;
        QVERIFY(fileManager.registered());
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("comments"));
        FeedbackController comments(folder, {});
        HelpRowView row(comments);
        QSignalSpy revealed(&row, &HelpRowView::commentsRevealed);
        row.action(QStringLiteral("Reveal comments in the file manager"))->trigger();
        QVERIFY(revealed.wait(TestDeadline::ms()));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(fileManager.calls().size(), 1);
        QCOMPARE(fileManager.calls().first().uris, QStringList{QUrl::fromLocalFile(comments.logFilePath()).toString()});
        QCOMPARE(comments.logFilePath(), folder + QStringLiteral("/feedback.jsonl"));
    }

    // Without a file manager on the bus, the folder is opened instead.
    void revealFallsBackToTheFolder()
    {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quorumdesk");
        QList<QUrl> folders;
        FileManager::setFolderOpenerForTesting([&](const QUrl &url) {
            folders << url;
            return true;
        });
        HelpRowView row;
        QSignalSpy revealed(&row, &HelpRowView::commentsRevealed);
        row.action(QStringLiteral("Reveal comments in the file manager"))->trigger();
        QVERIFY(revealed.wait(TestDeadline::ms()));
        QCOMPARE(folders, QList<QUrl>{QUrl::fromLocalFile(folder)});
    }
};

QTEST_MAIN(TestMenuLowerRows)
#include "tst_menu_lower_rows.moc"
