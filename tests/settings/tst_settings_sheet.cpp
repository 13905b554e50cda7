// The settings sheet against the development backend: loading the account, saving and removing
// the Anthropic key (and the colours of their outcomes), the export through the save dialog into a
// file that holds exactly what the backend sent, deleting the account after the confirmation, signing
// out, and the about box.

#include "backend/support/server_test_support.h"
#include "common/desktop_palettes.h"
#include "common/key_in_event_loop.h"
#include "common/test_deadline.h"
#include "core/build_config.h"
#include "platform/url_opener.h"
#include "settings/settings_sheet.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/selectable_elided_label.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString email = QStringLiteral("ann@example.com");
const QString keyPath = QStringLiteral("/api/user/anthropic-key");
// Where the tests put routes of their own.
const QString canned = QStringLiteral("/t");

struct CountingWebData : WebSessionData {
    int cleared = 0;
    void clearAll() override { ++cleared; }
};

int requestsTo(const DevServer &server, const QByteArray &method, const QString &path)
{
    int count = 0;
    for (const DevRequest &request : server.requests())
        count += request.method == method && request.path == path ? 1 : 0;
    return count;
}

DevResponse meReply(bool hasKey, const std::optional<QString> &name = std::nullopt)
{
    QJsonObject me{{QStringLiteral("id"), 7},
                   {QStringLiteral("email"), email},
                   {QStringLiteral("hasAnthropicKey"), hasKey},
                   {QStringLiteral("createdAt"), QStringLiteral("2026-01-02T03:04:05.000Z")}};
    if (name)
        me.insert(QStringLiteral("name"), *name);
    return DevResponse::json(200, me);
}

// As the user typing a path into the save dialog's name field.
void chooseFile(QFileDialog *dialog, const QString &path)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
}

// A signed-in user and a sheet on screen whose first load has been answered.
struct SheetFixture {
    BackendFixture b;
    CountingWebData webData;
    std::unique_ptr<SettingsSheet> sheet;

    explicit SheetFixture(const QString &prefix = {})
    {
        b.signIn(email);
        b.auth.setWebSessionData(&webData);
        sheet = std::make_unique<SettingsSheet>(b.auth, b.options(prefix));
    }
    ~SheetFixture() { b.auth.setWebSessionData(nullptr); }

    void show()
    {
        QSignalSpy loaded(sheet.get(), &SettingsSheet::loadFinished);
        sheet->show();
        QVERIFY(loaded.wait(TestDeadline::ms()));
    }

    void keyAction(QPushButton *button)
    {
        QSignalSpy finished(sheet.get(), &SettingsSheet::keyFinished);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(finished.wait(TestDeadline::ms()));
    }
};

} // namespace

class TestSettingsSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.settingssheet")); }
    void init() { TestSupport::clearKeychain(); }
    void cleanup() { UrlOpener::setHandlerForTesting({}); }

    void loadShowsTheAccount()
    {
        SheetFixture f;
        // Before the reply: the loading line and no boxes.
        f.sheet->show();
        QVERIFY(f.sheet->isLoading());
        QVERIFY(f.sheet->loadingRow()->isVisible());
        QVERIFY(f.sheet->accountBox()->isHidden());
        QSignalSpy loaded(f.sheet.get(), &SettingsSheet::loadFinished);
        QVERIFY(loaded.wait(TestDeadline::ms()));

        QVERIFY(f.sheet->loadingRow()->isHidden());
        QVERIFY(f.sheet->loadErrorLabel()->isHidden());
        for (QGroupBox *box : {f.sheet->accountBox(), f.sheet->keyBox(), f.sheet->dataBox(), f.sheet->aboutBox()})
            QVERIFY(box->isVisible());
        QCOMPARE(f.sheet->accountBox()->title(), QStringLiteral("Account"));
        QCOMPARE(f.sheet->keyBox()->title(), QStringLiteral("Anthropic API key (for AI features)"));
        QCOMPARE(f.sheet->dataBox()->title(), QStringLiteral("Your data"));
        QCOMPARE(f.sheet->aboutBox()->title(), QStringLiteral("About"));
        QCOMPARE(f.sheet->emailValue()->fullText(), email);
        QCOMPARE(f.sheet->nameValue()->fullText(), QStringLiteral("(none)"));
        QCOMPARE(f.sheet->keyHelpLabel()->text(), SettingsSheet::keyHelpText(false));
        QVERIFY(f.sheet->keyHelpLabel()->text().contains(QStringLiteral("console.anthropic.com")));
        QCOMPARE(f.sheet->keyField()->placeholderText(), QStringLiteral("sk-ant-\u2026"));
        QVERIFY(!f.sheet->removeKeyButton()->isVisible());
        QVERIFY(f.sheet->keyStatusLabel()->isHidden());
    }

    void nameRow_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent") << std::optional<QString>() << QStringLiteral("(none)");
        QTest::newRow("empty") << std::optional<QString>(QString()) << QString();
        QTest::newRow("given") << std::optional<QString>(QStringLiteral("Ann <b>Lee</b>"))
                               << QStringLiteral("Ann <b>Lee</b>");
    }
    void nameRow()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, shown);
        SheetFixture f(canned);
        f.b.addCanned("GET", canned + QStringLiteral("/api/user/me"), meReply(false, name));
        f.show();
        QCOMPARE(f.sheet->nameValue()->fullText(), shown);
        QCOMPARE(f.sheet->nameValue()->textFormat(), Qt::PlainText);
    }

    // A failed load shows its text in red and no boxes; nothing else happens.
    void failedLoad()
    {
        SheetFixture f(canned);
        f.b.addCanned("GET", canned + QStringLiteral("/api/user/me"), DevResponse::text(503, QStringLiteral("busy")));
        f.show();
        QCOMPARE(f.sheet->loadErrorLabel()->text(), QStringLiteral("http(503)"));
        QVERIFY(f.sheet->loadErrorLabel()->isVisible());
        QCOMPARE(f.sheet->loadErrorLabel()->palette().color(QPalette::WindowText), errorTextColor(f.sheet->palette()));
        QVERIFY(f.sheet->accountBox()->isHidden());
        QVERIFY(f.sheet->loadingRow()->isHidden());
    }

    // The key is sent trimmed of spaces and tabs only; the field empties; the box follows the new
    // state; removing it goes back. Success lines are green.
    void saveAndRemoveTheKey()
    {
        SheetFixture f;
        f.show();
        SettingsSheet &sheet = *f.sheet;
        QCOMPARE(sheet.keyField()->echoMode(), QLineEdit::Password);
        QVERIFY(!sheet.saveKeyButton()->isEnabled());
        sheet.keyField()->setText(QStringLiteral(" \t \u00A0"));
        QVERIFY(!sheet.saveKeyButton()->isEnabled());
        sheet.keyField()->setText(QStringLiteral("  sk-ant-secret\t "));
        QVERIFY(sheet.saveKeyButton()->isEnabled());

        f.keyAction(sheet.saveKeyButton());
        const DevRequest &put = f.b.server.requests().at(f.b.server.requests().size() - 2);
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(QJsonDocument::fromJson(put.body).object(),
                 (QJsonObject{{QStringLiteral("key"), QStringLiteral("sk-ant-secret")}}));
        QCOMPARE(f.b.account().find(email)->anthropicKey, std::optional<QString>(QStringLiteral("sk-ant-secret")));
        // The reload came after the save.
        QCOMPARE(f.b.lastRequest().path, QStringLiteral("/api/user/me"));
        QVERIFY(sheet.keyField()->text().isEmpty());
        QCOMPARE(sheet.keyStatusLabel()->text(), QStringLiteral("Saved."));
        QCOMPARE(sheet.keyStatusLabel()->color(), brandGreen());
        QVERIFY(sheet.keyStatusLabel()->isVisible());
        QCOMPARE(sheet.keyHelpLabel()->text(), SettingsSheet::keyHelpText(true));
        QCOMPARE(sheet.keyField()->placeholderText(),
                 QString(QStringLiteral("sk-ant-\u2026 (already set \u2014 leave blank to keep)")));
        QVERIFY(sheet.removeKeyButton()->isVisible());
        QVERIFY(sheet.removeKeyButton()->isEnabled());
        QVERIFY(!sheet.isSavingKey());

        // The field's text stays through a removal.
        sheet.keyField()->setText(QStringLiteral("typed"));
        f.keyAction(sheet.removeKeyButton());
        QCOMPARE(requestsTo(f.b.server, "DELETE", keyPath), 1);
        QCOMPARE(f.b.account().find(email)->anthropicKey, std::nullopt);
        QCOMPARE(sheet.keyStatusLabel()->text(), QStringLiteral("Removed."));
        QCOMPARE(sheet.keyStatusLabel()->color(), brandGreen());
        QCOMPARE(sheet.keyHelpLabel()->text(), SettingsSheet::keyHelpText(false));
        QVERIFY(!sheet.removeKeyButton()->isVisible());
        QCOMPARE(sheet.keyField()->text(), QStringLiteral("typed"));
    }

    // While a key request runs, neither key button can start another.
    void keyButtonsWaitForTheRequest()
    {
        SheetFixture f;
        f.b.account().user(email).anthropicKey = QStringLiteral("old");
        f.show();
        f.sheet->keyField()->setText(QStringLiteral("sk-ant-new"));
        QSignalSpy finished(f.sheet.get(), &SettingsSheet::keyFinished);
        QTest::mouseClick(f.sheet->saveKeyButton(), Qt::LeftButton);
        QVERIFY(f.sheet->isSavingKey());
        QVERIFY(!f.sheet->saveKeyButton()->isEnabled());
        QVERIFY(!f.sheet->removeKeyButton()->isEnabled());
        QVERIFY(finished.wait(TestDeadline::ms()));
        QVERIFY(!f.sheet->isSavingKey());
    }

    // Failed key requests: the prefixed text in the error colour, the typed key kept.
    void failedKeyRequests_data()
    {
        QTest::addColumn<bool>("removal");
        QTest::addColumn<QString>("text");
        QTest::newRow("save") << false << QStringLiteral("Save failed: HTTP 500 vault offline");
        QTest::newRow("remove") << true << QStringLiteral("Remove failed: HTTP 500 vault offline");
    }
    void failedKeyRequests()
    {
        QFETCH(bool, removal);
        QFETCH(QString, text);
        SheetFixture f(canned);
        f.b.addCanned("GET", canned + QStringLiteral("/api/user/me"), meReply(true));
        f.b.addCanned(removal ? "DELETE" : "PUT", canned + keyPath,
                      DevResponse::text(500, QStringLiteral("vault offline")));
        f.show();
        f.sheet->keyField()->setText(QStringLiteral("sk-ant-typed"));
        f.keyAction(removal ? f.sheet->removeKeyButton() : f.sheet->saveKeyButton());
        QCOMPARE(f.sheet->keyStatus(), std::optional<QString>(text));
        QCOMPARE(f.sheet->keyStatusLabel()->text(), text);
        QCOMPARE(f.sheet->keyStatusLabel()->color(), errorTextColor(f.sheet->palette()));
        QCOMPARE(f.sheet->keyField()->text(), QStringLiteral("sk-ant-typed"));
        QVERIFY(f.sheet->saveKeyButton()->isEnabled());
        QVERIFY(f.sheet->removeKeyButton()->isVisible());
        QVERIFY(f.sheet->removeKeyButton()->isEnabled());
        // No reload after a failure.
        QCOMPARE(requestsTo(f.b.server, "GET", canned + QStringLiteral("/api/user/me")), 1);
    }

    // The export: the save dialog proposes the file name, and the file then holds exactly the
    // bytes the backend sent, replacing what was there.
    void exportWritesTheBackendsBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mine.json"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older export that is longer than the new one ........................................");
        old.close();
        const QByteArray bytes = QByteArray("{\"user\":{\"email\":\"ann@example.com\"},\"note\":\"caf\xc3\xa9\"}\n");

        SheetFixture f(canned);
        f.b.addCanned("GET", canned + QStringLiteral("/api/user/me"), meReply(false));
        DevResponse exported = DevResponse::empty(200);
        exported.body = bytes;
        exported.contentType = "application/json";
        f.b.addCanned("GET", canned + QStringLiteral("/api/user/export"), exported);
        f.show();

        QSignalSpy finished(f.sheet.get(), &SettingsSheet::exportFinished);
        QTest::mouseClick(f.sheet->exportButton(), Qt::LeftButton);
        QCOMPARE(f.sheet->exportButton()->text(), QStringLiteral("Exporting\u2026"));
        QVERIFY(!f.sheet->exportButton()->isEnabled());
        QTRY_VERIFY(f.sheet->saveDialog() && f.sheet->saveDialog()->isVisible());
        QFileDialog *dialog = f.sheet->saveDialog();
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("json"));
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), SettingsSheet::exportFileName);
        // Still exporting while the dialog waits for the user.
        QVERIFY(f.sheet->isExporting());

        chooseFile(dialog, path);
        // The dialog's own question before replacing a file is the desktop's, not ours.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        TestSupport::pressInEventLoop(dialog, Qt::Key_Return);
        QVERIFY(finished.wait());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), bytes);
        QCOMPARE(f.sheet->exportError(), std::nullopt);
        QVERIFY(f.sheet->exportErrorLabel()->isHidden());
        QCOMPARE(f.sheet->exportButton()->text(), QStringLiteral("Export"));
        QVERIFY(f.sheet->exportButton()->isEnabled());
    }

    // The real export route: the file is the backend's JSON for this user.
    void exportFromTheBackend()
    {
        QTemporaryDir dir;
        SheetFixture f;
        f.show();
        QSignalSpy finished(f.sheet.get(), &SettingsSheet::exportFinished);
        QTest::mouseClick(f.sheet->exportButton(), Qt::LeftButton);
        QTRY_VERIFY(f.sheet->saveDialog() && f.sheet->saveDialog()->isVisible());
        // Typed without a suffix: the dialog's default suffix completes it.
        chooseFile(f.sheet->saveDialog(), dir.filePath(QStringLiteral("backup")));
        TestSupport::pressInEventLoop(f.sheet->saveDialog(), Qt::Key_Return);
        QVERIFY(finished.wait());
        QFile written(dir.filePath(QStringLiteral("backup.json")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QJsonObject exported = QJsonDocument::fromJson(written.readAll()).object();
        QCOMPARE(exported.value(QStringLiteral("user")).toObject().value(QStringLiteral("email")).toString(), email);
        QCOMPARE(f.sheet->exportButton()->text(), QStringLiteral("Export"));
    }

    // Return on the proposed name, in the folder the user went to, saves under that name; and the
    // next export opens a dialog of its own.
    void returnOnTheProposedNameSavesIt()
    {
        QTemporaryDir dir;
        SheetFixture f;
        f.show();
        for (int round = 0; round < 2; ++round) {
            QSignalSpy finished(f.sheet.get(), &SettingsSheet::exportFinished);
            QTest::mouseClick(f.sheet->exportButton(), Qt::LeftButton);
            QTRY_VERIFY(f.sheet->saveDialog() && f.sheet->saveDialog()->isVisible());
            QFileDialog *dialog = f.sheet->saveDialog();
            dialog->setDirectory(dir.path());
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            TestSupport::pressInEventLoop(dialog, Qt::Key_Return);
            QVERIFY(finished.wait());
            QVERIFY(QFileInfo(dir.filePath(SettingsSheet::exportFileName)).size() > 0);
            QCOMPARE(f.sheet->exportButton()->text(), QStringLiteral("Export"));
            QVERIFY(f.sheet->exportButton()->isEnabled());
            QTRY_VERIFY(!f.sheet->saveDialog());
            QVERIFY(QFile::remove(dir.filePath(SettingsSheet::exportFileName)));
        }
    }

    void cancelledSaveDialogWritesNothing()
    {
        QTemporaryDir dir;
        SheetFixture f;
        f.show();
        QSignalSpy finished(f.sheet.get(), &SettingsSheet::exportFinished);
        QTest::mouseClick(f.sheet->exportButton(), Qt::LeftButton);
        QTRY_VERIFY(f.sheet->saveDialog() && f.sheet->saveDialog()->isVisible());
        f.sheet->saveDialog()->setDirectory(dir.path());
        TestSupport::pressInEventLoop(f.sheet->saveDialog(), Qt::Key_Escape);
        QVERIFY(finished.wait());
        QVERIFY(QDir(dir.path()).isEmpty());
        QCOMPARE(f.sheet->exportError(), std::nullopt);
        QCOMPARE(f.sheet->exportButton()->text(), QStringLiteral("Export"));
        QVERIFY(f.sheet->exportButton()->isEnabled());
    }

    // A failed export never opens the save dialog.
    void failedExport()
    {
        SheetFixture f(canned);
        f.b.addCanned("GET", canned + QStringLiteral("/api/user/me"), meReply(false));
        f.b.addCanned("GET", canned + QStringLiteral("/api/user/export"), DevResponse::text(502, QString()));
        f.show();
        QSignalSpy finished(f.sheet.get(), &SettingsSheet::exportFinished);
        QTest::mouseClick(f.sheet->exportButton(), Qt::LeftButton);
        QVERIFY(finished.wait());
        QVERIFY(!f.sheet->saveDialog());
        QVERIFY(!f.sheet->findChild<QFileDialog *>());
        QCOMPARE(f.sheet->exportErrorLabel()->text(), QStringLiteral("http(502)"));
        QCOMPARE(f.sheet->exportErrorLabel()->color(), errorTextColor(f.sheet->palette()));
        QVERIFY(f.sheet->exportErrorLabel()->isVisible());
    }

    // A write that cannot be made is reported and leaves no file in its place.
    void failedWriteIsReported()
    {
        QTemporaryDir dir;
        const Result<void> intoAFolder = SettingsSheet::writeExport(dir.path(), "{}");
        QVERIFY(!intoAFolder);
        QVERIFY(!intoAFolder.error().text.isEmpty());
        QVERIFY(QFileInfo(dir.path()).isDir());
        const Result<void> written = SettingsSheet::writeExport(dir.filePath(QStringLiteral("x.json")), "{}");
        QVERIFY(written);
    }

    void cancelledDeletionSendsNothing()
    {
        SheetFixture f;
        f.show();
        QTest::mouseClick(f.sheet->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(f.sheet->deleteConfirmation() && f.sheet->deleteConfirmation()->isVisible());
        QMessageBox *confirmation = f.sheet->deleteConfirmation();
        QCOMPARE(confirmation->text(), QStringLiteral("Delete your Quorumdesk account?"));
        QCOMPARE(confirmation->informativeText(),
                 QStringLiteral("This can't be undone. All your identities, event types, polls, bookings, and cached "
                                "calendar data will be permanently removed. Continue?"));
        QPushButton *cancel = nullptr;
        for (QAbstractButton *button : confirmation->buttons()) {
            if (button->text() == QStringLiteral("Cancel"))
                cancel = qobject_cast<QPushButton *>(button);
        }
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!f.sheet->deleteConfirmation());
        QTest::qWait(50);
        QCOMPARE(requestsTo(f.b.server, "DELETE", QStringLiteral("/api/user")), 0);
        QVERIFY(f.sheet->isVisible());
        QVERIFY(f.b.auth.isSignedIn());
    }

    // Confirmed: the account goes, the session ends, the web profile is emptied, the sheet closes.
    void deletionSignsOut()
    {
        SheetFixture f;
        f.show();
        QSignalSpy finished(f.sheet.get(), &QDialog::finished);
        QTest::mouseClick(f.sheet->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(f.sheet->deleteConfirmation() && f.sheet->deleteConfirmation()->isVisible());
        QPushButton *confirm = f.sheet->deleteConfirmation()->findChild<QPushButton *>(QStringLiteral("deleteEverything"));
        QVERIFY(confirm);
        QCOMPARE(confirm->text(), QStringLiteral("Delete everything"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(finished.wait());
        QCOMPARE(requestsTo(f.b.server, "DELETE", QStringLiteral("/api/user")), 1);
        QCOMPARE(f.b.account().find(email), nullptr);
        QVERIFY(!f.b.auth.isSignedIn());
        QCOMPARE(f.webData.cleared, 1);
        QVERIFY(!f.sheet->isVisible());
    }

    // While the deletion runs the sheet says so and stays; its end signs out even without the sheet.
    void deletionRunsToItsSignOut()
    {
        SheetFixture f;
        f.show();
        QSignalSpy finished(f.sheet.get(), &QDialog::finished);
        QTest::mouseClick(f.sheet->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(f.sheet->deleteConfirmation() && f.sheet->deleteConfirmation()->isVisible());
        QTest::mouseClick(f.sheet->deleteConfirmation()->findChild<QPushButton *>(QStringLiteral("deleteEverything")),
                          Qt::LeftButton);
        QVERIFY(f.sheet->isDeleting());
        QCOMPARE(f.sheet->deleteButton()->text(), QStringLiteral("Deleting\u2026"));
        QVERIFY(!f.sheet->deleteButton()->isEnabled());
        QVERIFY(!f.sheet->closeButton()->isEnabled());
        QTest::keyClick(f.sheet.get(), Qt::Key_Escape);
        f.sheet->reject();
        QCOMPARE(finished.size(), 0);
        QVERIFY(f.sheet->isVisible());

        // The sheet goes anyway (its window closed): the account is gone, and so is the session.
        f.sheet.reset();
        QTRY_COMPARE(f.b.account().find(email), nullptr);
        QTRY_VERIFY(!f.b.auth.isSignedIn());
        QCOMPARE(f.webData.cleared, 1);
    }

    // A failed deletion keeps the sheet and the session; a second failure replaces the text.
    void failedDeletion()
    {
        SheetFixture f(canned);
        f.b.addCanned("GET", canned + QStringLiteral("/api/user/me"), meReply(false));
        auto attempts = std::make_shared<int>(0);
        f.b.server.addRoute("DELETE", canned + QStringLiteral("/api/user"), [attempts](const DevRequest &, const QStringList &) {
            ++*attempts;
            return DevResponse::text(500, QStringLiteral("attempt %1 failed").arg(*attempts));
        });
        f.show();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QSignalSpy finished(f.sheet.get(), &SettingsSheet::deleteFinished);
            QTest::mouseClick(f.sheet->deleteButton(), Qt::LeftButton);
            QTRY_VERIFY(f.sheet->deleteConfirmation() && f.sheet->deleteConfirmation()->isVisible());
            QTest::mouseClick(f.sheet->deleteConfirmation()->findChild<QPushButton *>(QStringLiteral("deleteEverything")),
                              Qt::LeftButton);
            QVERIFY(finished.wait());
            QCOMPARE(f.sheet->deleteErrorLabel()->text(), QStringLiteral("HTTP 500 attempt %1 failed").arg(attempt));
            QCOMPARE(f.sheet->deleteErrorLabel()->color(), errorTextColor(f.sheet->palette()));
            QVERIFY(f.sheet->isVisible());
            QVERIFY(f.b.auth.isSignedIn());
            QCOMPARE(f.webData.cleared, 0);
        }
    }

    // "Sign out" ends the session at once, with no request and no question, and closes the sheet.
    void signOutButton()
    {
        SheetFixture f;
        f.show();
        const qsizetype requests = f.b.server.requests().size();
        QSignalSpy finished(f.sheet.get(), &QDialog::finished);
        QTest::mouseClick(f.sheet->signOutButton(), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!f.b.auth.isSignedIn());
        QCOMPARE(f.webData.cleared, 1);
        QTest::qWait(50);
        QCOMPARE(f.b.server.requests().size(), requests);
    }

    // Esc and "Close" only close.
    void closeAndEscape()
    {
        SheetFixture f;
        f.show();
        QSignalSpy finished(f.sheet.get(), &QDialog::finished);
        QTest::keyClick(f.sheet.get(), Qt::Key_Escape);
        QCOMPARE(finished.size(), 1);
        f.sheet->show();
        QTest::mouseClick(f.sheet->closeButton(), Qt::LeftButton);
        QCOMPARE(finished.size(), 2);
        QVERIFY(f.b.auth.isSignedIn());
    }

    // The version is the build's; the links go to the site and the support mailbox.
    void aboutBox()
    {
        SheetFixture f;
        f.show();
        QCOMPARE(f.sheet->versionValue()->fullText(), QString::fromUtf8(BuildConfig::version));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(f.sheet->versionValue()->fullText()).hasMatch());
        QCOMPARE(f.sheet->bundleValue()->fullText(), QString::fromUtf8(BuildConfig::appId));

        QList<QUrl> opened;
        UrlOpener::setHandlerForTesting([&](const QUrl &url) {
            opened << url;
            return true;
        });
        static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
        QStringList links;
        for (auto it = href.globalMatch(f.sheet->aboutLinks()->text()); it.hasNext();)
            links << it.next().captured(1);
        QCOMPARE(links.size(), 3);
        for (const QString &link : links)
            emit f.sheet->aboutLinks()->linkActivated(link);
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.at(0).path(), QStringLiteral("/changelog.html"));
        QCOMPARE(opened.at(1).path(), QStringLiteral("/docs/"));
        QCOMPARE(opened.at(2), QUrl(QStringLiteral("mailto:") + QString::fromUtf8(BuildConfig::supportEmail)));

        opened.clear();
        for (auto it = href.globalMatch(f.sheet->keyLink()->text()); it.hasNext();)
            emit f.sheet->keyLink()->linkActivated(it.next().captured(1));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().host(), QStringLiteral("console.anthropic.com"));
    }
    // Every red text reads at 4.5:1 against what is painted behind it, at the sheet's first and
    // smallest sizes, on light and dark desktops: the destructive buttons' titles on the face the
    // style draws (lighter than the palette's button colour), and the "Delete account" title.
    void redTextsReadWhereTheyAreDrawn_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("smallest");
        for (const auto &named : DesktopPalettes::all())
            for (const bool smallest : {false, true})
                QTest::newRow(qPrintable(named.name + (smallest ? QStringLiteral(", smallest") : QString())))
                    << named.palette << smallest;
    }

    void redTextsReadWhereTheyAreDrawn()
    {
        QFETCH(QPalette, palette);
        QFETCH(bool, smallest);
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        QApplication::setPalette(palette);
        SheetFixture f;
        f.show();
        f.sheet->keyField()->setText(QStringLiteral("sk-ant-red"));
        f.keyAction(f.sheet->saveKeyButton());
        if (smallest)
            f.sheet->resize(f.sheet->minimumSize());
        QVERIFY(f.sheet->removeKeyButton()->isVisible());
        QLabel *deleteTitle = nullptr;
        for (QLabel *label : f.sheet->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Delete account"))
                deleteTitle = label;
        QVERIFY(deleteTitle);
        QCoreApplication::processEvents();

        for (QWidget *red : QList<QWidget *>{f.sheet->removeKeyButton(), f.sheet->deleteButton(), deleteTitle}) {
            // Scrolled into view, as the user sees it.
            for (QWidget *up = red->parentWidget(); up; up = up->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(up))
                    scroll->ensureWidgetVisible(red);
            QCoreApplication::processEvents();
            const QImage shown = f.sheet->grab().toImage();
            const QRect area(red->mapTo(f.sheet.get(), QPoint(0, 0)), red->size());
            const bool button = red != deleteTitle;
            const QColor ink = red->palette().color(button ? QPalette::ButtonText : QPalette::WindowText);
            const double ratio = DesktopPalettes::drawnContrast(ink, shown, area & shown.rect(), button);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(red->property("text").toString(), QString::number(ratio))));
        }

        QTest::mouseClick(f.sheet->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(f.sheet->deleteConfirmation() && f.sheet->deleteConfirmation()->isVisible());
        QMessageBox *confirmation = f.sheet->deleteConfirmation();
        auto *confirm = confirmation->findChild<QPushButton *>(QStringLiteral("deleteEverything"));
        QVERIFY(confirm);
        const QImage asked = confirmation->grab().toImage();
        const double ratio = DesktopPalettes::drawnContrast(
            confirm->palette().color(QPalette::ButtonText), asked, QRect(confirm->mapTo(confirmation, QPoint(0, 0)), confirm->size()) & asked.rect(), true);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("Delete everything: %1:1").arg(ratio)));
        QTest::keyClick(confirmation, Qt::Key_Escape);
    }

    // On a dark desktop the links are drawn readable: some pixel of each link row stands at 4.5:1
    // from the sheet behind it. (Light desktops keep the brand teal of the window tint.)
    void linksReadOnDarkDesktops_data()
    {
        QTest::addColumn<QPalette>("palette");
        for (const auto &named : DesktopPalettes::all())
            if (named.dark)
                QTest::newRow(qPrintable(named.name)) << named.palette;
    }

    void linksReadOnDarkDesktops()
    {
        QFETCH(QPalette, palette);
        const QPalette before = QApplication::palette();
        QApplication::setPalette(palette);
        {
            SheetFixture f;
            f.show();
            for (QLabel *links : {f.sheet->keyLink(), f.sheet->aboutLinks()}) {
                const QImage image = links->grab().toImage();
                const QColor behind = links->palette().color(QPalette::Window);
                double best = 1;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        best = std::max(best, DesktopPalettes::contrast(image.pixelColor(x, y), behind));
                QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(links->text()).arg(best)));
            }
        }
        QApplication::setPalette(before);
    }
};

QTEST_MAIN(TestSettingsSheet)
#include "tst_settings_sheet.moc"
