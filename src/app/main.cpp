#include "backend/app_config.h"
#include "platform/web_profile.h"
#include "shell/app_delegate.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    WebProfile::prepareBeforeApplication();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorumdesk"));
    QApplication::setApplicationName(QStringLiteral("Quorumdesk"));
    QApplication::setQuitOnLastWindowClosed(false);

    if (const std::optional<QString> error = AppConfig::configurationError()) {
        QTextStream(stderr) << "Quorumdesk cannot start: " << *error << Qt::endl;
        return 2;
    }

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
