// The smallest Qt tray program, the yardstick of the start-up benchmark (start_time.sh): a tray
// icon, or a small window where there is no tray, and the same start-up probe as the program.

#include "ui/startup_probe.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    StartupProbe::installIfAsked();
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    const QIcon icon(pixmap);
    QSystemTrayIcon tray(icon);
    QLabel window(QStringLiteral("Tray baseline"));
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray.show();
    } else {
        window.resize(320, 200);
        window.show();
    }
    return app.exec();
}
