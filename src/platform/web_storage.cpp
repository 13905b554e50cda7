/*
 * Keeps the current browser session as a folder name in a pointer file, the only record shared
 * between calls. Reading checks the name's form; discarding reads the old name, writes a fresh
 * one, then deletes the old folder.
 */
#include "platform/web_storage.h"

#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

namespace {

const QString currentFileName = QStringLiteral("current");

} // namespace

QString WebStorage::defaultBaseFolder()
{
    return AppPaths::dataFolder() + QStringLiteral("/WebEngine");
}

bool WebStorage::isSessionFolderName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^session-[0-9a-f]{32}$"));
    return pattern.match(name).hasMatch();
}

QString WebStorage::newSessionFolderName()
{
    return QStringLiteral("session-") + QUuid::createUuid().toString(QUuid::Id128);
}

QString WebStorage::currentSessionFolder(const QString &baseFolder)
{
    QFile current(baseFolder + QLatin1Char('/') + currentFileName);
    if (!current.open(QIODevice::ReadOnly))
        return {};
    // A valid name has 40 characters, so 256 bytes leave room for surrounding whitespace. A name
    // like "../x" comes back empty and never reaches the recursive removal.
    const QString name = QString::fromUtf8(current.read(256)).trimmed();
    return isSessionFolderName(name) ? name : QString();
}

void WebStorage::setCurrentSessionFolder(const QString &baseFolder, const QString &folderName)
{
    QDir().mkpath(baseFolder);
    // The file is replaced only on commit, so a failed write keeps the previous name.
    QSaveFile pointer(baseFolder + QLatin1Char('/') + currentFileName);
    if (pointer.open(QIODevice::WriteOnly)) {
        pointer.write(folderName.toUtf8());
        pointer.commit();
    }
}

void WebStorage::discardCurrentSession(const QString &baseFolder)
{
    // Must be read before the pointer is overwritten, which loses the old name.
    const QString old = currentSessionFolder(baseFolder);
    setCurrentSessionFolder(baseFolder, newSessionFolderName());
    if (!old.isEmpty())
        QDir(baseFolder + QLatin1Char('/') + old).removeRecursively();
}
