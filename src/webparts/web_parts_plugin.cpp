#include "webparts/web_parts_plugin.h"

#include "platform/web_storage.h"
#include "web/sign_in_sheet.h"
#include "web/web_profile.h"

#include "ui/brand.h"

#include <QApplication>
#include <QTimer>

namespace {

// Pages with a dark look of their own show it when the program's palette is dark. The engine
// reads its switches once, when it starts; a switch the user set already is left alone.
void preferDarkPagesWhenDark()
{
    if (!isDarkPalette(QApplication::palette()))
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--blink-settings"))
        return;
    // 0 asks pages for their dark scheme.
    flags += flags.isEmpty() ? "" : " ";
    flags += "--blink-settings=preferredColorScheme=0";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace

WebPartsPlugin::WebPartsPlugin()
    : m_baseFolder(WebStorage::defaultBaseFolder())
{
    // The engine starts with the first profile, so this is still early enough.
    WebProfile::registerCallbackScheme();
    preferDarkPagesWhenDark();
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
