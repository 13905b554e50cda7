#include "backend/web_parts_loader.h"

#include "backend/web_parts.h"
#include "core/build_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPluginLoader>

// Qt's own setter of the program-wide shared context; the web engine declares it the same way to
// make that context when it starts after the application.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

WebParts *loadedParts = nullptr;

// The web engine draws through OpenGL contexts shared with one context of the whole program. Asked
// for before the application exists, Qt would make it at start-up and load the OpenGL driver into
// every run, most of which never show a web page; it is made here instead, before the engine is in
// the process, and kept to the end.
void shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        // The engine then draws in software.
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
}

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
    shareOpenGLContexts();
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
