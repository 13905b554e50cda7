#include "webparts/web_parts_plugin.h"

#include "platform/web_storage.h"
#include "web/sign_in_sheet.h"
#include "web/web_profile.h"

#include <QCoreApplication>
#include <QTimer>

WebPartsPlugin::WebPartsPlugin()
    : m_baseFolder(WebStorage::defaultBaseFolder())
{
    // The engine starts with the first profile, so this is still early enough.
    WebProfile::registerCallbackScheme();
    // Pages go before their profile, and both before the engine shuts down with the application.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WebPartsPlugin::releaseAll);
}

WebPartsPlugin::~WebPartsPlugin()
{
    releaseAll();
}

QDialog *WebPartsPlugin::createSignInSheet(AuthStore &auth, QWidget *parent)
{
    auto *sheet = new SignInSheet(auth, profile(), parent);
    m_sheets.append(sheet);
    // Queued: the sheet's pages are gone by then.
    connect(sheet, &QObject::destroyed, this, &WebPartsPlugin::releaseProfileWhenUnused, Qt::QueuedConnection);
    return sheet;
}

void WebPartsPlugin::clearSessionData()
{
    if (m_profile)
        m_profile->clearAll();
    else
        WebStorage::discardCurrentSession(m_baseFolder);
}

WebProfile &WebPartsPlugin::profile()
{
    if (!m_profile)
        m_profile = std::make_unique<WebProfile>(m_baseFolder);
    return *m_profile;
}

void WebPartsPlugin::releaseProfileWhenUnused()
{
    m_sheets.removeAll(nullptr);
    if (m_sheets.isEmpty())
        m_profile.reset();
}

void WebPartsPlugin::releaseAll()
{
    const QList<QPointer<QDialog>> sheets = std::exchange(m_sheets, {});
    for (const QPointer<QDialog> &sheet : sheets)
        delete sheet.data();
    m_profile.reset();
}
