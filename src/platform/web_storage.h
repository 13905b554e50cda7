#pragma once

#include <QString>

// The sign-in's browser session on disk, for code that does not load the web engine. The base
// folder holds one storage folder per browser session ("session-" and 32 hex digits) and a file
// naming the current one; only folders of that form are ever removed.
namespace WebStorage {

// The program's base folder, in the application data folder.
QString defaultBaseFolder();

bool isSessionFolderName(const QString &name);
QString newSessionFolderName();

// The folder name the base folder's pointer file names; empty when there is none or it is malformed.
QString currentSessionFolder(const QString &baseFolder);
void setCurrentSessionFolder(const QString &baseFolder, const QString &folderName);

// Points the base folder at a fresh session and removes the current one's folder. Only for when no
// web engine in this process has the folder open.
void discardCurrentSession(const QString &baseFolder);

} // namespace WebStorage
