#include "shell/app_delegate.h"

#include "backend/auth_store.h"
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

    // Runs on from the event loop; nothing waits for it here.
    AuthStore::shared().restore();
}
