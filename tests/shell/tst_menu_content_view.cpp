// The menu view: its header line, the permission states with their cards, what runs when it comes
// on screen, the sheets presented from their flags and the account row.
// Sheets here are stand-in dialogs; the real ones are presented in the panel test.

#include "common/test_deadline.h"
#include "platform/keychain.h"
#include "shell/account_row_view.h"
#include "shell/booking_pills_view.h"
#include "shell/menu_style.h"
#include "shell/menu_view_state.h"
#include "shell/permission_card.h"
#include "support/menu_fixture.h"
#include "ui/brand.h"
#include "ui/elided_label.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Status = CalendarAccess::Status;
using Identities = QList<IdentityDTO>;

Q_DECLARE_METATYPE(MenuFixture::Access)

namespace {

IdentityDTO identity(const QString &slug, const QString &label)
{
    IdentityDTO i;
    i.slug = slug;
    i.label = label;
    return i;
}

// Stand-in sheets: plain dialogs named after their flag, remembered as they are built.
struct SheetLog {
    QStringList built;
    QList<QPointer<QDialog>> dialogs;

    SheetPresenter::Factory factory(const QString &name)
    {
        return [this, name](QWidget *parent) -> QDialog * {
            auto *dialog = new QDialog(parent);
            dialog->setObjectName(name);
            built << name;
            dialogs << dialog;
            return dialog;
        };
    }

    MenuContentView::Sheets sheets()
    {
        MenuContentView::Sheets s;
        s.calendars = factory(QStringLiteral("calendars"));
        s.signIn = factory(QStringLiteral("signIn"));
        s.settings = factory(QStringLiteral("settings"));
        // No Claude login and no add-identity sheet: those do not exist yet.
        return s;
    }

    QDialog *last() const { return dialogs.isEmpty() ? nullptr : dialogs.last().data(); }
};

bool requested(const DevServer &server, const QString &path)
{
    return std::any_of(server.requests().cbegin(), server.requests().cend(),
                       [&](const DevRequest &r) { return r.path == path; });
}

void showAndSettle(QWidget &view)
{
    QSignalSpy finished(&view, SIGNAL(onScreenFinished()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(finished.wait(TestDeadline::ms()) || finished.size() > 0);
}

} // namespace

class TestMenuContentView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.menucontentview"));
        qputenv("QUORUMDESK_SERVER_URL", "https://backend.example.test");
    }

    void cleanup() { QCoro::waitFor(Keychain::remove(AuthStore::jwtKey)); }

    void headerSubtitle_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<Identities>("identities");
        QTest::addColumn<QString>("selected"); // empty: none chosen
        QTest::addColumn<QString>("subtitle");

        const Identities two{identity("ann", "Ann"), identity("bob", "Bob")};
        QTest::newRow("unknown") << Status::Unknown << two << "" << "Not connected";
        QTest::newRow("not determined") << Status::NotDetermined << two << "" << "Not connected";
        QTest::newRow("denied") << Status::Denied << two << "bob" << "Access denied";
        QTest::newRow("restricted") << Status::Restricted << Identities{} << "" << "Access denied";
        QTest::newRow("authorised, no identity") << Status::Authorized << Identities{} << "" << "Calendar connected";
        QTest::newRow("authorised, a choice but no identity")
            << Status::Authorized << Identities{} << "bob" << "Calendar connected";
        QTest::newRow("none chosen: the first") << Status::Authorized << two << "" << "Ann \u00B7 synced";
        QTest::newRow("the chosen one") << Status::Authorized << two << "bob" << "Bob \u00B7 synced";
        QTest::newRow("chosen one gone: the first") << Status::Authorized << two << "carol" << "Ann \u00B7 synced";
        QTest::newRow("slugs are case-sensitive") << Status::Authorized << two << "Bob" << "Ann \u00B7 synced";
    }

    void headerSubtitle()
    {
        QFETCH(Status, status);
        QFETCH(Identities, identities);
        QFETCH(QString, selected);
        QFETCH(QString, subtitle);
        QCOMPARE(MenuContentView::headerSubtitle(status, identities,
                                                 selected.isEmpty() ? std::nullopt : std::optional(selected)),
                 subtitle);
    }

    void permissionStates_data()
    {
        QTest::addColumn<MenuFixture::Access>("access");
        QTest::addColumn<bool>("rootMissing");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("subtitle");

        QTest::newRow("not determined") << MenuFixture::Access::NotAsked << false << "grant" << "Not connected";
        QTest::newRow("denied") << MenuFixture::Access::Denied << false << "denied" << "Access denied";
        QTest::newRow("restricted") << MenuFixture::Access::Granted << true << "denied" << "Access denied";
        QTest::newRow("authorised") << MenuFixture::Access::Granted << false << "sections" << "Calendar connected";
    }

    void permissionStates()
    {
        QFETCH(MenuFixture::Access, access);
        QFETCH(bool, rootMissing);
        QFETCH(QString, block);
        QFETCH(QString, subtitle);

        MenuFixture f(access);
        if (rootMissing)
            QVERIFY(QDir(f.dir.filePath(QStringLiteral("calendars"))).removeRecursively());
        MenuContentView &view = f.makeView();

        // Before the permission is read: the checking line and nothing else.
        QCOMPARE(view.checkingLabel()->text(), QStringLiteral("Checking calendar access\u2026"));
        QVERIFY(!view.checkingLabel()->isHidden());
        QVERIFY(view.grantCard()->isHidden() && view.deniedCard()->isHidden() && view.sections()->isHidden());
        QCOMPARE(view.header()->subtitleLabel()->text(), QStringLiteral("Not connected"));

        showAndSettle(view);
        QVERIFY(view.checkingLabel()->isHidden());
        QCOMPARE(view.grantCard()->isVisible(), block == QLatin1String("grant"));
        QCOMPARE(view.deniedCard()->isVisible(), block == QLatin1String("denied"));
        QCOMPARE(view.sections()->isVisible(), block == QLatin1String("sections"));
        QCOMPARE(view.header()->subtitleLabel()->text(), subtitle);
        QCOMPARE(view.width(), 320);
    }

    void cardTexts()
    {
        PermissionCard grant(PermissionCard::Kind::Grant);
        QCOMPARE(grant.titleLabel()->text(), QStringLiteral("Calendar access needed"));
        QCOMPARE(grant.detailLabel()->text(),
                 QStringLiteral("Quorumdesk reads your calendars to compute free/\u2060busy. Nothing leaves your computer."));
        QCOMPARE(grant.button()->text(), QStringLiteral("Grant Calendar Access"));
        PermissionCard denied(PermissionCard::Kind::Denied);
        QCOMPARE(denied.titleLabel()->text(), QStringLiteral("Calendar access denied"));
        QCOMPARE(denied.titleLabel()->palette().color(QPalette::WindowText), brandDeepTeal());
        QCOMPARE(denied.button()->text(), QStringLiteral("Open the calendar access dialog"));
    }

    void grantThenDenyThenGrantAgain()
    {
        MenuFixture f(MenuFixture::Access::NotAsked);
        MenuContentView &view = f.makeView();
        showAndSettle(view);
        QVERIFY(view.grantCard()->isVisible());

        // Refused in the dialog: the denied card takes the grant card's place; no sync runs.
        f.promptAnswer = false;
        f.server.clearRequests();
        QTest::mouseClick(view.grantCard()->button(), Qt::LeftButton);
        QTRY_COMPARE(f.access->status(), Status::Denied);
        QCOMPARE(f.prompts, 1);
        QVERIFY(view.deniedCard()->isVisible());
        QVERIFY(!view.grantCard()->isVisible());
        QCOMPARE(view.header()->subtitleLabel()->text(), QStringLiteral("Access denied"));

        // The denied card asks the dialog again; a grant shows the sections and starts the loops.
        f.promptAnswer = true;
        QTest::mouseClick(view.deniedCard()->button(), Qt::LeftButton);
        QTRY_COMPARE(f.access->status(), Status::Authorized);
        QCOMPARE(f.prompts, 2);
        QVERIFY(view.sections()->isVisible());
        QVERIFY(!view.deniedCard()->isVisible());
        QTRY_VERIFY(requested(f.server, QStringLiteral("/api/sync")));
    }

    void onScreenRunsEachTime()
    {
        MenuFixture f(MenuFixture::Access::Granted);
        MenuContentView &view = f.makeView();
        QVERIFY(!requested(f.server, QStringLiteral("/api/identities")));
        showAndSettle(view);
        // Access is granted: the loops start (a cycle at once) and the identities are loaded.
        QVERIFY(requested(f.server, QStringLiteral("/api/identities")));
        QTRY_VERIFY(requested(f.server, QStringLiteral("/api/sync")));

        view.hide();
        f.server.clearRequests();
        showAndSettle(view);
        QVERIFY(requested(f.server, QStringLiteral("/api/identities")));
    }

    void sheetsFromFlags()
    {
        MenuFixture f(MenuFixture::Access::Granted);
        f.signIn(); // no sign-in sheet raised by a refused request meanwhile
        SheetLog log;
        MenuContentView &view = f.makeView(log.sheets());

        // Raised while the view is off screen: presented when it comes on screen.
        view.state().setShowingCalendars(true);
        QTest::qWait(20);
        QVERIFY(log.built.isEmpty());
        showAndSettle(view);
        QTRY_COMPARE(log.built, QStringList{QStringLiteral("calendars")});
        QPointer<QDialog> calendars = log.last();
        QTRY_VERIFY(calendars->isVisible());
        QCOMPARE(calendars->windowModality(), Qt::WindowModal);
        QCOMPARE(calendars->parentWidget(), view.window());
        QCOMPARE(view.sheets().currentName(), QStringLiteral("calendars"));

        // One at a time: the sign-in sheet waits until the picker is done.
        f.auth.setShowingSignIn(true);
        QTest::qWait(20);
        QCOMPARE(log.built.size(), 1);
        calendars->reject();
        QVERIFY(!view.state().showingCalendars());
        QTRY_COMPARE(log.built.size(), 2);
        QCOMPARE(log.built.last(), QStringLiteral("signIn"));
        QTRY_VERIFY(!calendars); // a finished sheet is not kept

        // Finishing the sign-in sheet lowers the session store's flag.
        log.last()->accept();
        QVERIFY(!f.auth.showingSignIn());
        QTest::qWait(20);
        QCOMPARE(log.built.size(), 2);

        // Lowering a flag from elsewhere takes its sheet away.
        view.state().setShowingSettings(true);
        QTRY_COMPARE(log.built.size(), 3);
        QPointer<QDialog> settings = log.last();
        QTRY_VERIFY(settings->isVisible());
        view.state().setShowingSettings(false);
        QTRY_VERIFY(!settings);
        QCOMPARE(view.sheets().current(), nullptr);
    }

    void sheetHidesAndReturnsWithThePanel()
    {
        MenuFixture f(MenuFixture::Access::Granted);
        f.signIn();
        SheetLog log;
        MenuContentView &view = f.makeView(log.sheets());
        showAndSettle(view);
        view.state().setShowingCalendars(true);
        QTRY_VERIFY(log.last() && log.last()->isVisible());
        QPointer<QDialog> sheet = log.last();

        view.hide();
        QVERIFY(!sheet->isVisible());
        QVERIFY(view.state().showingCalendars());
        showAndSettle(view);
        QTRY_VERIFY(sheet && sheet->isVisible());
        QCOMPARE(log.built.size(), 1); // the same sheet, not a new one
    }

    void sheetsThatDoNotExistYet()
    {
        MenuFixture f(MenuFixture::Access::Granted);
        f.signIn();
        SheetLog log;
        MenuContentView &view = f.makeView(log.sheets());
        showAndSettle(view);

        view.state().setShowingAddIdentity(true);
        view.state().setShowingClaudeLogin(true);
        QTRY_VERIFY(!view.state().showingAddIdentity());
        QTRY_VERIFY(!view.state().showingClaudeLogin());
        QVERIFY(log.built.isEmpty());
        // Their ways in are not offered.
        QVERIFY(view.bookingPills()->addButton()->isHidden());
        QVERIFY(!view.bookingPills()->freshInstallPrompt()->isEnabled());
    }

    void accountRow_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("detail");
        QTest::newRow("signed out") << false << "" << "signed out";
        QTest::newRow("signed in") << true << "ann@example.com" << "ann@example.com";
        QTest::newRow("signed in, no e-mail") << true << "" << "signed in";
    }

    void accountRow()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, email);
        QFETCH(QString, detail);
        QCOMPARE(AccountRowView::accountDetail(signedIn, email.isEmpty() ? std::nullopt : std::optional(email)), detail);
    }

    void signInFromTheAccountRow()
    {
        AuthStore auth;
        MenuViewState state;
        AccountRowView row(auth, state);
        QCOMPARE(row.detailLabel()->text(), QStringLiteral("signed out"));
        QVERIFY(!row.signInButton()->isHidden());

        QSignalSpy raised(&auth, &AuthStore::showingSignInChanged);
        QTest::mouseClick(row.signInButton(), Qt::LeftButton);
        QVERIFY(auth.showingSignIn());
        QCOMPARE(raised.size(), 1);
        // An already raised sheet is not asked for again.
        QTest::mouseClick(row.signInButton(), Qt::LeftButton);
        QCOMPARE(raised.size(), 1);

        // Signed in: the e-mail; "Sign in" gives way to "Settings".
        auth.setJWT(QStringLiteral("not-a-jwt"));
        QCOMPARE(row.detailLabel()->text(), QStringLiteral("signed in"));
        QVERIFY(row.signInButton()->isHidden());
        QVERIFY(!row.settingsButton()->isHidden());
        auth.setEmail(QStringLiteral("a.very.long.address.of.someone@subdomain.example.com"));
        QCOMPARE(row.detailLabel()->text(), QStringLiteral("a.very.long.address.of.someone@subdomain.example.com"));

        // A long address is cut in the middle, on one line.
        row.resize(160, row.heightForWidth(160));
        const QStringList lines = row.detailLabel()->linesAt(100);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QLatin1Char('a')));
        QVERIFY(lines.first().endsWith(QStringLiteral("com")));
        QVERIFY(lines.first().contains(QChar(0x2026)));
    }
};

QTEST_MAIN(TestMenuContentView)

#include "tst_menu_content_view.moc"
