/*
 * Prepares the process, refuses to start on unusable settings, then hands control to the delegate
 * and the event loop.
 */
#include "backend/app_config.h"
#include "core/console_log.h"
#include "shell/app_delegate.h"
#include "ui/startup_probe.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    ConsoleLog::quietUnlessDebugging();
    // No web engine here: the web helper shows every web page (see src/webparts).
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorumdesk"));
    QApplication::setApplicationName(QStringLiteral("Quorumdesk"));
    // Closing the last window leaves the event loop running, so the program ends only on an
    // explicit quit.
    QApplication::setQuitOnLastWindowClosed(false);

    if (const std::optional<QString> error = AppConfig::configurationError()) {
        QTextStream(stderr) << "Quorumdesk cannot start: " << *error << Qt::endl;
        return 2;
    }

    StartupProbe::installIfAsked();
    // Declared after app, so it is destroyed first, while the QApplication still exists.
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
