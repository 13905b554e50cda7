// The session refresh helper: loads the site's sign-in page on the program's browser profile, asks
// it for a fresh session token, writes the token as one line to its standard output and exits: 0
// with a token, 1 without one, 2 on a wrong call. The program runs it on each refresh, so that the
// web engine's memory is given back as soon as the refresh is done.

#include "backend/app_config.h"
#include "core/console_log.h"
#include "platform/web_storage.h"
#include "web/auth_refresher.h"
#include "web/web_profile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QWebEnginePage>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

// Longer than loading the page and waiting for the answer; the program's own deadline is longer still.
constexpr auto helperDeadline = 110s;

} // namespace

int main(int argc, char *argv[])
{
    ConsoleLog::quietUnlessDebugging();
    // No window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WebProfile::prepareBeforeApplication();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quorumdesk"));
    QGuiApplication::setApplicationName(QStringLiteral("Quorumdesk"));

    QCommandLineParser parser;
    const QCommandLineOption refreshOption(QStringLiteral("refresh"), QStringLiteral("Refresh the session token."));
    const QCommandLineOption folderOption(QStringLiteral("profile-folder"),
                                          QStringLiteral("The browser profile's base folder."), QStringLiteral("folder"));
    parser.addOptions({refreshOption, folderOption});
    parser.process(app);
    if (!parser.isSet(refreshOption) || AppConfig::configurationError())
        return 2;
    const QString folder = parser.isSet(folderOption) ? parser.value(folderOption) : WebStorage::defaultBaseFolder();

    int exitCode = 1;
    {
        WebProfile profile(folder);
        AuthRefresher refresher(
            [&exitCode](const QString &token) {
                QFile out;
                if (out.open(stdout, QIODevice::WriteOnly) && out.write(token.toLatin1() + '\n') > 0 && out.flush())
                    exitCode = 0;
            },
            profile);
        // The first tick asks as soon as the page has loaded; later ticks come only while it loads.
        AuthRefresher::Timing timing;
        timing.refreshInterval = 1s;
        refresher.setTiming(timing);
        QObject::connect(&refresher, &AuthRefresher::refreshFinished, &app, [] { QCoreApplication::exit(); });
        refresher.start();
        QObject::connect(refresher.page(), &QWebEnginePage::loadFinished, &app, [](bool ok) {
            if (!ok)
                QCoreApplication::exit();
        });
        QTimer::singleShot(helperDeadline, &app, [] { QCoreApplication::exit(); });
        app.exec();
        // The refresher and its page go before the profile.
    }
    return exitCode;
}
