#include "platform/file_manager.h"

#include "platform/dbus_call.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace FileManager {

namespace {

std::function<bool(const QUrl &)> &folderOpener()
{
    static std::function<bool(const QUrl &)> instance;
    return instance;
}

bool openFolder(const QUrl &folder)
{
    return folderOpener() ? folderOpener()(folder) : QDesktopServices::openUrl(folder);
}

} // namespace

QCoro::Task<Revealed> revealFile(QString filePath)
{
    const QFileInfo file(filePath);
    const QUrl fileUrl = QUrl::fromLocalFile(file.absoluteFilePath());
    const QUrl folderUrl = QUrl::fromLocalFile(file.absolutePath());

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                              QString::fromLatin1(interface),
                                                              QStringLiteral("ShowItems"));
        message << QStringList{fileUrl.toString(QUrl::FullyEncoded)} << QString();
        const QDBusMessage reply = co_await DBusCall::call(bus, message, callTimeout);
        if (reply.type() == QDBusMessage::ReplyMessage)
            co_return Revealed::InFileManager;
    }
    co_return openFolder(folderUrl) ? Revealed::FolderOpened : Revealed::Nothing;
}

void setFolderOpenerForTesting(std::function<bool(const QUrl &)> opener)
{
    folderOpener() = std::move(opener);
}

} // namespace FileManager
