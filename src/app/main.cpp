#include "shell/app_delegate.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorumdesk"));
    QApplication::setApplicationName(QStringLiteral("Quorumdesk"));
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    delegate.start();
    return app.exec();
}
