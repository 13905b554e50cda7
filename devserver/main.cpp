#include "devserver/dev_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorumdesk-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quorumdesk development backend (in-memory, loopback only)"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.process(app);

    DevServer server;
    server.setVerbose(true);
    if (!server.listen(quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "quorumdesk-devserver: cannot listen on 127.0.0.1:" << parser.value(portOption)
                            << Qt::endl;
        return 1;
    }
    // The run script reads this line to learn the address.
    QTextStream(stdout) << "listening " << server.baseUrl().toString() << Qt::endl;
    return app.exec();
}
