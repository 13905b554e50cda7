#include "shell/app_delegate.h"

#include "backend/auth_refresher.h"
#include "backend/auth_store.h"
#include "backend/profile_session_data.h"
#include "ui/symbols.h"

#include <QApplication>
#include <QCoroTask>
#include <QPalette>
#include <QSystemTrayIcon>

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::start()
{
    m_statusItem = new QSystemTrayIcon(this);
    const QColor ink = QApplication::palette().color(QPalette::WindowText);
    m_statusItem->setIcon(Symbols::icon(QStringLiteral("calendar.badge.clock"), ink));
    m_statusItem->setToolTip(QStringLiteral("Quorumdesk"));
    m_statusItem->show();

    AuthStore &auth = AuthStore::shared();
    auth.setRefresher(&AuthRefresher::shared());
    auth.setWebSessionData(&ProfileSessionData::shared());

    // The launch task runs on from the event loop; nothing waits for it here.
    [](AuthStore *auth) -> QCoro::Task<> {
        co_await auth->restore();
        if (auth->isSignedIn())
            AuthRefresher::shared().start();
        else if (!auth->showingSignIn())
            auth->setShowingSignIn(true);
    }(&auth);
}
