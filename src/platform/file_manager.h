#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

// Shows a file in the desktop's file manager: asks the file manager on the session bus
// (org.freedesktop.FileManager1.ShowItems) to open a window with the file selected. When no file
// manager answers, the folder that holds the file is opened instead with the desktop's handler for
// folders. The file need not exist.
namespace FileManager {

inline constexpr const char *service = "org.freedesktop.FileManager1";
inline constexpr const char *path = "/org/freedesktop/FileManager1";
inline constexpr const char *interface = "org.freedesktop.FileManager1";
// A file manager that is started by the bus may take a while to answer.
inline constexpr std::chrono::milliseconds callTimeout{10000};

enum class Revealed {
    InFileManager, // the file manager took the request
    FolderOpened,  // no file manager answered; the folder was handed to the desktop
    Nothing,       // neither worked
};

QCoro::Task<Revealed> revealFile(QString filePath);

// Replaces the desktop's opening of the folder (tests record it instead). An empty function
// restores the desktop.
void setFolderOpenerForTesting(std::function<bool(const QUrl &)> opener);

} // namespace FileManager
