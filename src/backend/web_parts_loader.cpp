#include "backend/web_parts_loader.h"

#include "backend/web_parts.h"
#include "core/build_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace {

WebParts *loadedParts = nullptr;

} // namespace

QStringList WebPartsLoader::searchFolders()
{
    QStringList folders;
    const QString override = qEnvironmentVariable(folderVariable);
    if (!override.isEmpty())
        folders.append(override);
    const QString executableFolder = QCoreApplication::applicationDirPath();
    folders.append(executableFolder);
    folders.append(QDir::cleanPath(executableFolder + QLatin1Char('/') + QLatin1String(BuildConfig::webPartsFolder)));
    return folders;
}

QString WebPartsLoader::locate(const QString &fileName)
{
    const QStringList folders = searchFolders();
    for (const QString &folder : folders) {
        const QFileInfo file(folder + QLatin1Char('/') + fileName);
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

Result<WebParts *> WebPartsLoader::load()
{
    if (loadedParts)
        return loadedParts;
    const QString path = locate(pluginFileName);
    if (path.isEmpty())
        return Result<WebParts *>::failure(QStringLiteral("The sign-in component (%1) is missing.").arg(pluginFileName));
    // Never unloaded: the web engine cannot be shut down and started again in one process.
    auto *loader = new QPluginLoader(path, qApp);
    // A symbol the program lacks fails the load here rather than at the first call.
    loader->setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    auto *parts = qobject_cast<WebParts *>(loader->instance());
    if (!parts) {
        const QString reason = loader->errorString();
        delete loader;
        return Result<WebParts *>::failure(QStringLiteral("The sign-in component did not load: %1").arg(reason));
    }
    loadedParts = parts;
    return parts;
}

WebParts *WebPartsLoader::loaded()
{
    return loadedParts;
}
