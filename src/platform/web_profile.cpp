#include "platform/web_profile.h"

#include "core/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

const QString profileName = QStringLiteral("Quorumdesk");
// Names the storage folder of the current browser session.
const QString currentFileName = QStringLiteral("current");
constexpr auto folderRemovalDelay = std::chrono::seconds(2);

// Only folders of this form are ever removed from the base folder.
bool isStorageFolderName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^session-[0-9a-f]{32}$"));
    return pattern.match(name).hasMatch();
}

QString newStorageFolderName()
{
    return QStringLiteral("session-") + QUuid::createUuid().toString(QUuid::Id128);
}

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
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QWebEngineUrlScheme scheme(callbackScheme);
    // Any host or none: the page decides the address; only the query is read.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebProfile &WebProfile::shared()
{
    static WebProfile *instance = new WebProfile(AppPaths::dataFolder() + QStringLiteral("/WebEngine"));
    return *instance;
}

WebProfile::WebProfile(const QString &baseFolder, QObject *parent)
    : QObject(parent)
    , m_base(QDir::cleanPath(baseFolder))
{
    QDir().mkpath(m_base);
    QString name;
    QFile current(m_base + QLatin1Char('/') + currentFileName);
    if (current.open(QIODevice::ReadOnly))
        name = QString::fromUtf8(current.readAll()).trimmed();
    if (!isStorageFolderName(name))
        name = newStorageFolderName();
    m_current = makeGeneration(name);
    // Folders of sessions cleared in an earlier run whose pages were still open at exit.
    removeStaleFolders();
}

WebProfile::~WebProfile() = default;

WebProfile::Generation WebProfile::makeGeneration(const QString &folderName)
{
    Generation generation;
    generation.folder = m_base + QLatin1Char('/') + folderName;
    QDir().mkpath(generation.folder);

    QSaveFile pointer(m_base + QLatin1Char('/') + currentFileName);
    if (pointer.open(QIODevice::WriteOnly)) {
        pointer.write(folderName.toUtf8());
        pointer.commit();
    }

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
    m_current = makeGeneration(newStorageFolderName());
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
        if (entry != keep && isStorageFolderName(entry))
            QDir(m_base + QLatin1Char('/') + entry).removeRecursively();
    }
}
