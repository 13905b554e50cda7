#include "backend/web_parts_loader.h"

#include "core/build_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
