// The panel as the application builds it presents the add-identity, settings and Claude login
// sheets from their flags, over the panel and window-modal, each built on the panel's shared
// stores and talking to the same backend; the account and Claude rows and the tour's request raise
// them.

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "core/preferences.h"
#include "core/signal_hub.h"
#include "devserver/dev_server.h"
#include "platform/keychain.h"
#include "platform/url_opener.h"
#include "settings/claude_login_sheet.h"
#include "settings/claude_login_store.h"
#include "settings/settings_sheet.h"
#include "shell/account_row_view.h"
#include "shell/add_identity_sheet.h"
#include "shell/app_delegate.h"
#include "shell/claude_row_view.h"
#include "shell/floating_panel.h"
#include "shell/menu_content_view.h"
#include "shell/menu_view_state.h"
#include "support/app_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

MenuContentView *menuOf(AppDelegate &delegate)
{
    return delegate.panel() ? qobject_cast<MenuContentView *>(delegate.panel()->content()) : nullptr;
}

} // namespace

class TestMenuPanelSheets : public QObject {
    Q_OBJECT

    DevServer m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen(0));
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.menupanelsheets"));
    }

    void cleanup()
    {
        ProcessRefresher::shared().stop();
        QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
        UrlOpener::setHandlerForTesting({});
    }

    void sheetsFromTheirFlags()
    {
        QList<QUrl> opened;
        UrlOpener::setHandlerForTesting([&](const QUrl &url) {
            opened << url;
            return true;
        });
        AppFixture f;
        f.auth.setJWT(m_server.issueToken(QStringLiteral("ann@example.com")));
        AppDelegate delegate(f.options(m_server));
        delegate.togglePanel();
        QVERIFY(QTest::qWaitForWindowExposed(delegate.panel()));
        MenuContentView *menu = menuOf(delegate);
        QVERIFY(menu);

        // Settings, from the account row: loads the account from the panel's backend.
        QTest::mouseClick(menu->accountRow()->settingsButton(), Qt::LeftButton);
        QTRY_VERIFY(delegate.panel()->findChild<SettingsSheet *>());
        QPointer<SettingsSheet> settings = delegate.panel()->findChild<SettingsSheet *>();
        QTRY_VERIFY(settings->isVisible());
        QCOMPARE(settings->windowModality(), Qt::WindowModal);
        QTRY_VERIFY(settings->me());
        QCOMPARE(settings->me()->email, QStringLiteral("ann@example.com"));
        settings->closeButton()->click();
        QVERIFY(!menu->state().showingSettings());
        QTRY_VERIFY(!settings);

        // The Claude login sheet, from the Claude row, on the shared store.
        QTest::mouseClick(menu->claudeRow()->connectButton(), Qt::LeftButton);
        QTRY_VERIFY(delegate.panel()->findChild<ClaudeLoginSheet *>());
        QPointer<ClaudeLoginSheet> claude = delegate.panel()->findChild<ClaudeLoginSheet *>();
        QTRY_VERIFY(claude->isVisible());
        QTest::mouseClick(claude->startButton(), Qt::LeftButton);
        QTRY_VERIFY(delegate.claudeLogin().status() && delegate.claudeLogin().status()->url);
        QTRY_VERIFY(claude->urlRow()->isVisible());
        claude->cancelButton()->click();
        QTRY_VERIFY(!claude);
        QVERIFY(!menu->state().showingClaudeLogin());

        // The add-identity sheet, from the tour's request, once the panel exists.
        emit SignalHub::shared().welcomeOpenAddIdentity();
        QTRY_VERIFY(delegate.panel()->findChild<AddIdentitySheet *>());
        QPointer<AddIdentitySheet> add = delegate.panel()->findChild<AddIdentitySheet *>();
        QTRY_VERIFY(add->isVisible());
        add->labelField()->setText(QStringLiteral("Work"));
        QSignalSpy created(add.data(), &AddIdentitySheet::createFinished);
        add->connectButton()->click();
        QVERIFY(created.wait());
        QCOMPARE(add->stage(), AddIdentitySheet::Stage::WaitingForGoogle);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().path(), QStringLiteral("/dev/oauth/start"));
        add->closeButton()->click();
        QTRY_VERIFY(!add);
        QVERIFY(!menu->state().showingAddIdentity());
    }
};

QTEST_MAIN(TestMenuPanelSheets)
#include "tst_menu_panel_sheets.moc"
