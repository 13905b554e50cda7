// The Claude login sheet against the development backend: its lines for every state word, the
// login's stages from "Start" to connected with a wrong code on the way, what Return does in each
// state, and Cancel or Esc, which close the sheet only once the backend has been asked to cancel.

#include "backend/support/server_test_support.h"
#include "platform/url_opener.h"
#include "settings/claude_login_sheet.h"
#include "settings/claude_login_store.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/selectable_elided_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<ClaudeStatus>)

namespace {

const QString cancelPath = QStringLiteral("/api/admin/claude/cancel");
const QString submitPath = QStringLiteral("/api/admin/claude/submit-code");

int requestsTo(const DevServer &server, const QString &path)
{
    int count = 0;
    for (const DevRequest &request : server.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

ClaudeStatus status(const QString &word, bool credentialsPresent = false)
{
    ClaudeStatus s;
    s.status = word;
    s.credentialsPresent = credentialsPresent;
    return s;
}

// A sheet on screen over the store, with its first refresh answered.
struct SheetFixture {
    BackendFixture b;
    std::unique_ptr<ClaudeLoginStore> store;
    std::unique_ptr<ClaudeLoginSheet> sheet;

    SheetFixture()
    {
        b.signIn();
        store = std::make_unique<ClaudeLoginStore>(b.options());
        store->setPollInterval(10ms);
        sheet = std::make_unique<ClaudeLoginSheet>(*store);
    }

    void show()
    {
        sheet->show();
        QTRY_VERIFY(store->status().has_value());
    }
};

} // namespace

class TestClaudeLoginSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.claudeloginsheet"));
    }
    void init() { TestSupport::clearKeychain(); }
    void cleanup() { UrlOpener::setHandlerForTesting({}); }

    void humanStatus_data()
    {
        QTest::addColumn<std::optional<ClaudeStatus>>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("connected");

        QTest::newRow("no status yet") << std::optional<ClaudeStatus>() << QStringLiteral("\u2014") << false;
        QTest::newRow("idle") << std::optional(status(QStringLiteral("idle"))) << QStringLiteral("Ready") << false;
        QTest::newRow("starting") << std::optional(status(QStringLiteral("starting")))
                                  << QStringLiteral("Launching Claude\u2026") << false;
        QTest::newRow("awaiting_url") << std::optional(status(QStringLiteral("awaiting_url")))
                                      << QStringLiteral("Launching Claude\u2026") << false;
        QTest::newRow("awaiting_code") << std::optional(status(QStringLiteral("awaiting_code")))
                                       << QStringLiteral("Waiting for you to paste the code") << false;
        QTest::newRow("completing") << std::optional(status(QStringLiteral("completing")))
                                    << QStringLiteral("Finishing up\u2026") << false;
        QTest::newRow("success") << std::optional(status(QStringLiteral("success"))) << QStringLiteral("Connected")
                                 << true;
        QTest::newRow("error") << std::optional(status(QStringLiteral("error"))) << QStringLiteral("Failed") << false;
        QTest::newRow("cancelled") << std::optional(status(QStringLiteral("cancelled")))
                                   << QStringLiteral("Cancelled") << false;
        QTest::newRow("a word outside the table, shown as it is")
            << std::optional(status(QStringLiteral("rebooting"))) << QStringLiteral("rebooting") << false;
        QTest::newRow("words are matched exactly") << std::optional(status(QStringLiteral("Idle")))
                                                   << QStringLiteral("Idle") << false;
        QTest::newRow("credentials without success")
            << std::optional(status(QStringLiteral("idle"), true)) << QStringLiteral("Ready") << true;
    }
    void humanStatus()
    {
        QFETCH(std::optional<ClaudeStatus>, status);
        QFETCH(QString, label);
        QFETCH(bool, connected);
        QCOMPARE(ClaudeLoginSheet::humanStatus(status), label);
        QCOMPARE(ClaudeLoginSheet::isConnected(status), connected);
    }

    // Before the first reply: "Start", no address, and "Submit" stays off whatever is typed.
    void beforeAnyStatus()
    {
        BackendFixture b;
        ClaudeLoginStore store(b.options());
        ClaudeLoginSheet sheet(store);
        QVERIFY(!sheet.startButton()->isHidden());
        QVERIFY(sheet.progressRow()->isHidden());
        QVERIFY(!sheet.waitingForUrlLabel()->isHidden());
        QVERIFY(sheet.urlRow()->isHidden());
        sheet.codeField()->setText(QStringLiteral("a code"));
        QVERIFY(!sheet.submitButton()->isEnabled());
        QVERIFY(!sheet.submitButton()->isDefault());
        QVERIFY(sheet.successRow()->isHidden());
        QVERIFY(sheet.statusErrorLabel()->isHidden());
        QVERIFY(sheet.storeErrorLabel()->isHidden());
    }

    // Start, the address, a wrong code, then the right one: every stage as the sheet shows it.
    void loginStagesWithAWrongCode()
    {
        SheetFixture f;
        QList<QUrl> opened;
        UrlOpener::setHandlerForTesting([&](const QUrl &url) {
            opened << url;
            return true;
        });
        ClaudeLoginSheet &sheet = *f.sheet;
        f.show();
        QCOMPARE(f.store->status()->status, QStringLiteral("idle"));
        QVERIFY(sheet.startButton()->isVisible());

        QTest::mouseClick(sheet.startButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet.urlRow()->isVisible());
        QVERIFY(sheet.startButton()->isHidden());
        QVERIFY(sheet.progressRow()->isVisible());
        QCOMPARE(sheet.progressLabel()->text(), QStringLiteral("Waiting for you to paste the code"));
        QVERIFY(sheet.waitingForUrlLabel()->isHidden());
        const QString address = *f.store->status()->url;
        QCOMPARE(sheet.urlLabel()->fullText(), address);
        QVERIFY(sheet.urlLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Shortened on screen, copied whole: copying is the way when no browser opens.
        sheet.urlLabel()->resize(120, sheet.urlLabel()->height());
        QVERIFY(sheet.urlLabel()->text() != address);
        sheet.urlLabel()->setSelection(0, int(sheet.urlLabel()->text().size()));
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(sheet.urlLabel(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), address);

        QTest::mouseClick(sheet.openButton(), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(address)});

        // Nothing typed: "Submit" is off and Return does nothing.
        QVERIFY(!sheet.submitButton()->isEnabled());
        QVERIFY(!sheet.submitButton()->isDefault());

        // A wrong code: the backend's message and the request's failure, both in red; the code stays.
        sheet.codeField()->setText(QStringLiteral("not-the-code"));
        QVERIFY(sheet.submitButton()->isEnabled());
        QVERIFY(sheet.submitButton()->isDefault());
        QTest::keyClick(sheet.codeField(), Qt::Key_Return);
        QTRY_VERIFY(sheet.storeErrorLabel()->isVisible());
        QTRY_VERIFY(!sheet.isSubmitting());
        QCOMPARE(requestsTo(f.b.server, submitPath), 1);
        QVERIFY(sheet.storeErrorLabel()->text().startsWith(QStringLiteral("HTTP 400 ")));
        QCOMPARE(sheet.storeErrorLabel()->color(), errorTextColor(sheet.palette()));
        QCOMPARE(sheet.codeField()->text(), QStringLiteral("not-the-code"));
        QCOMPARE(sheet.submitButton()->text(), QStringLiteral("Submit"));
        QVERIFY(sheet.submitButton()->isEnabled());
        QCoro::waitFor(f.store->refresh());
        QVERIFY(sheet.statusErrorLabel()->isVisible());
        QCOMPARE(sheet.statusErrorLabel()->text(), DevClaude::wrongCodeMessage);

        // The right code: the login completes and the sheet says so; Return now means "Done".
        sheet.codeField()->setText(DevClaude::acceptedCode);
        QTest::mouseClick(sheet.submitButton(), Qt::LeftButton);
        QCOMPARE(sheet.submitButton()->text(), QStringLiteral("Submitting\u2026"));
        QVERIFY(!sheet.submitButton()->isEnabled());
        QTRY_VERIFY(sheet.successRow()->isVisible());
        QTRY_VERIFY(!sheet.isSubmitting());
        QVERIFY(sheet.statusErrorLabel()->isHidden());
        QVERIFY(sheet.storeErrorLabel()->isHidden());
        QVERIFY(sheet.doneButton()->isDefault());
        QVERIFY(!sheet.submitButton()->isDefault());
        QCOMPARE(sheet.progressLabel()->text(), QStringLiteral("Connected"));

        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        // "Done" cancels nothing.
        QCOMPARE(requestsTo(f.b.server, cancelPath), 0);
    }

    // Cancel and Esc both ask the backend to cancel and close the sheet only once that and the
    // refresh after it have been answered.
    void cancelClosesAfterTheBackendAnswers_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Esc") << true;
    }
    void cancelClosesAfterTheBackendAnswers()
    {
        QFETCH(bool, escape);
        SheetFixture f;
        ClaudeLoginSheet &sheet = *f.sheet;
        f.show();
        QTest::mouseClick(sheet.startButton(), Qt::LeftButton);
        QTRY_VERIFY(f.store->isPolling());

        QSignalSpy finished(&sheet, &QDialog::finished);
        if (escape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
        // Still up while the backend is being asked.
        QVERIFY(sheet.isVisible());
        QCOMPARE(finished.size(), 0);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QCOMPARE(requestsTo(f.b.server, cancelPath), 1);
        QVERIFY(!f.store->isPolling());
        QCOMPARE(f.store->status()->status, QStringLiteral("cancelled"));
        // The last request before closing was the refresh after the cancel.
        QCOMPARE(f.b.lastRequest().path, QStringLiteral("/api/admin/claude/status"));
    }

    // A connection made earlier shows the success row even in another state, and hides errors.
    void credentialsShowConnectedAndHideErrors()
    {
        SheetFixture f;
        f.b.claude().setCredentialsPresent(true);
        f.show();
        QVERIFY(f.sheet->successRow()->isVisible());
        QVERIFY(f.sheet->startButton()->isVisible()); // state word "idle"
        // A failure while connected is kept by the store but not shown.
        f.b.server.revokeTokens(QStringLiteral("ann@example.com"));
        QCoro::waitFor(f.store->refresh());
        QVERIFY(f.store->lastError());
        QVERIFY(f.sheet->storeErrorLabel()->isHidden());
    }
};

QTEST_MAIN(TestClaudeLoginSheet)
#include "tst_claude_login_sheet.moc"
