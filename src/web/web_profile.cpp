#include "web/web_profile.h"

#include "platform/web_storage.h"
#include "ui/brand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

const QString profileName = QStringLiteral("Quorumdesk");
constexpr auto folderRemovalDelay = std::chrono::seconds(2);

// The callback address is read off the navigation inside the sign-in page; any request that still
// gets as far as loading it is refused.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

} // namespace

void WebProfile::prepareBeforeApplication()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        QWebEngineUrlScheme scheme(callbackScheme);
        // Any host or none: the page decides the address; only the query is read.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void WebProfile::preferDarkPagesWhenDark()
{
    if (!isDarkPalette(QGuiApplication::palette()))
        return;
    // A switch the user set already is left alone.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--blink-settings"))
        return;
    // 0 asks pages for their dark scheme.
    flags += flags.isEmpty() ? "" : " ";
    flags += "--blink-settings=preferredColorScheme=0";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

WebProfile &WebProfile::shared()
{
    static WebProfile *instance = new WebProfile(WebStorage::defaultBaseFolder());
    return *instance;
}

WebProfile::WebProfile(const QString &baseFolder, QObject *parent)
    : QObject(parent)
    , m_base(QDir::cleanPath(baseFolder))
{
    QDir().mkpath(m_base);
    QString name = WebStorage::currentSessionFolder(m_base);
    if (name.isEmpty())
        name = WebStorage::newSessionFolderName();
    m_current = makeGeneration(name);
    // Folders of sessions cleared in an earlier run whose pages were still open at exit.
    removeStaleFolders();
}

WebProfile::~WebProfile()
{
    // The engine expects every page gone before its profile; a page still open here (one whose
    // owner outlives the profile) goes first.
    for (Generation *generation : generationsOf(this)) {
        for (const QPointer<QWebEnginePage> &page : std::as_const(generation->pages))
            delete page.data();
        delete generation->profile;
    }
}

QList<WebProfile::Generation *> WebProfile::generationsOf(WebProfile *profile)
{
    QList<Generation *> all{&profile->m_current};
    for (Generation &retired : profile->m_retired)
        all.append(&retired);
    return all;
}

WebProfile::Generation WebProfile::makeGeneration(const QString &folderName)
{
    Generation generation;
    generation.folder = m_base + QLatin1Char('/') + folderName;
    QDir().mkpath(generation.folder);

    WebStorage::setCurrentSessionFolder(m_base, folderName);

    auto *profile = new QWebEngineProfile(profileName, this);
    profile->setPersistentStoragePath(generation.folder);
    profile->setCachePath(generation.folder + QStringLiteral("/Cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    // A link of a scheme the pages do not handle (mailto:, …) goes nowhere rather than straight
    // to whatever program the desktop has for it: addresses leave the program only through its
    // one checked opener.
    profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    profile->installUrlSchemeHandler(callbackScheme, new RefusingSchemeHandler(profile));
    generation.profile = profile;
    return generation;
}

void WebProfile::attach(QWebEnginePage *page)
{
    Generation *owner = nullptr;
    if (page->profile() == m_current.profile) {
        owner = &m_current;
    } else {
        for (Generation &retired : m_retired) {
            if (page->profile() == retired.profile)
                owner = &retired;
        }
    }
    if (!owner)
        return;
    owner->pages.append(page);
    // Queued: the retired profile is let go after the page has finished going.
    connect(page, &QObject::destroyed, this, &WebProfile::releaseRetired, Qt::QueuedConnection);
}

void WebProfile::clearAll()
{
    QWebEngineProfile *old = m_current.profile;
    old->cookieStore()->deleteAllCookies();
    old->clearHttpCache();
    old->clearAllVisitedLinks();
    m_retired.append(m_current);
    m_current = makeGeneration(WebStorage::newSessionFolderName());
    emit cleared();
    // Let a page that is being torn down right now finish first.
    QTimer::singleShot(0, this, &WebProfile::releaseRetired);
}

void WebProfile::releaseRetired()
{
    for (qsizetype i = m_retired.size() - 1; i >= 0; --i) {
        Generation &retired = m_retired[i];
        retired.pages.removeIf([](const QPointer<QWebEnginePage> &page) { return page.isNull(); });
        if (!retired.pages.isEmpty())
            continue;
        const QString folder = retired.folder;
        delete retired.profile;
        m_retired.removeAt(i);
        // The engine still writes a file or two into the folder while the profile shuts down.
        QTimer::singleShot(folderRemovalDelay, this, [this, folder] {
            QDir(folder).removeRecursively();
            emit retiredFolderRemoved(folder);
        });
    }
}

void WebProfile::removeStaleFolders() const
{
    const QString keep = QFileInfo(m_current.folder).fileName();
    const QStringList entries = QDir(m_base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry != keep && WebStorage::isSessionFolderName(entry))
            QDir(m_base + QLatin1Char('/') + entry).removeRecursively();
    }
}
