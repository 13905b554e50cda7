// The web helper: everything that needs the web engine runs here, so that the program never loads
// it and the engine's memory is given back as soon as the work is done.
//
// --refresh: loads the site's sign-in page on the program's browser profile, asks it for a fresh
// session token, writes the token as one line to its standard output and exits: 0 with a token,
// 1 without one, 2 on a wrong call.
//
// --sign-in: shows the sign-in sheet where the program places it and talks to the program as
// SignInExchange describes: the session the page hands over goes to the standard output, and the
// exit code says how the sheet ended.

#include "backend/app_config.h"
#include "backend/sign_in_exchange.h"
#include "core/console_log.h"
#include "feedback/feedback_controller.h"
#include "feedback/feedback_overlay.h"
#include "platform/web_storage.h"
#include "ui/brand_style.h"
#include "ui/type_scale.h"
#include "ui/window_host.h"
#include "web/auth_refresher.h"
#include "web/sign_in_sheet.h"
#include "web/web_profile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Longer than loading the page and waiting for the answer; the program's own deadline is longer still.
constexpr auto refreshDeadline = 110s;

const QString signInFlag = QStringLiteral("--sign-in");

// Writes all of `bytes` and a line feed to the standard output, unbuffered: the program reads
// each line as it comes.
bool writeLine(const QByteArray &bytes)
{
    const QByteArray line = bytes + '\n';
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Never qApp in this file: with QApplication included it is a QApplication cast, and the refresh
// runs on a QGuiApplication.
int runRefresh(const QString &folder)
{
    int exitCode = 1;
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
    QObject::connect(&refresher, &AuthRefresher::refreshFinished, QCoreApplication::instance(), [] { QCoreApplication::exit(); });
    refresher.start();
    QObject::connect(refresher.page(), &QWebEnginePage::loadFinished, QCoreApplication::instance(), [](bool ok) {
        if (!ok)
            QCoreApplication::exit();
    });
    QTimer::singleShot(refreshDeadline, QCoreApplication::instance(), [] { QCoreApplication::exit(); });
    QCoreApplication::exec();
    // The refresher and its page go before the profile.
    return exitCode;
}

// Shows the sheet once its page has loaded: until then the page has no field to take the keys, and
// what the user types into the blank sheet would be lost. A page that takes long is shown loading.
class SheetPresenter : public QObject {
public:
    explicit SheetPresenter(SignInSheet &sheet)
        : m_sheet(sheet)
    {
        connect(sheet.webView(), &QWebEngineView::loadFinished, this, &SheetPresenter::pageReady);
        // The page draws while the sheet is still hidden: a page that has not drawn since it was
        // hidden drops the keys it is given, and the first ones typed as the sheet appears went.
        sheet.webView()->page()->setVisible(true);
        QTimer::singleShot(pageWait, this, &SheetPresenter::pageReady);
    }

    void show(const QPoint &topLeft)
    {
        m_sheet.move(topLeft);
        m_wanted = true;
        if (m_ready)
            present();
    }

    void hide()
    {
        m_wanted = false;
        m_sheet.hide();
    }

private:
    static constexpr auto pageWait = 5s;

    void pageReady()
    {
        if (!std::exchange(m_ready, true) && m_wanted)
            present();
    }

    void present()
    {
        m_sheet.show();
        m_sheet.raise();
        m_sheet.activateWindow();
    }

    SignInSheet &m_sheet;
    bool m_ready = false;
    bool m_wanted = false;
};

// The program's commands, read from the standard input as they come.
class CommandReader : public QObject {
public:
    CommandReader(SignInSheet &sheet, SheetPresenter &presenter, WebProfile &profile,
                  std::function<void(const SignInExchange::CommentMode &)> commentModeTold,
                  std::function<void(const SignInExchange::Pin &)> pinTold)
        : m_sheet(sheet)
        , m_presenter(presenter)
        , m_profile(profile)
        , m_commentModeTold(std::move(commentModeTold))
        , m_pinTold(std::move(pinTold))
        , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &CommandReader::readAvailable);
    }

private:
    void readAvailable()
    {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            return;
        if (n <= 0 || m_buffer.size() + n > SignInExchange::maxLineLength) {
            // The program has gone or let the sheet go.
            m_notifier.setEnabled(false);
            m_sheet.reject();
            return;
        }
        m_buffer.append(chunk, n);
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            run(line);
        }
    }

    void run(const QByteArray &line)
    {
        if (line == SignInExchange::hideCommand) {
            m_presenter.hide();
        } else if (line == SignInExchange::clearCommand) {
            // The page starts again on the fresh profile (AuthWebView).
            m_profile.clearAll();
        } else if (const std::optional<QPoint> topLeft = SignInExchange::readShowCommand(line)) {
            m_presenter.show(*topLeft);
        } else if (const std::optional<SignInExchange::CommentMode> mode = SignInExchange::readCommentsLine(line)) {
            m_commentModeTold(*mode);
        } else if (const std::optional<SignInExchange::Pin> pin = SignInExchange::readPinLine(line)) {
            m_pinTold(*pin);
        }
    }

    SignInSheet &m_sheet;
    SheetPresenter &m_presenter;
    WebProfile &m_profile;
    std::function<void(const SignInExchange::CommentMode &)> m_commentModeTold;
    std::function<void(const SignInExchange::Pin &)> m_pinTold;
    QSocketNotifier m_notifier;
    QByteArray m_buffer;
};

int runSignIn(const QString &folder, const QCommandLineParser &parser, const QCommandLineOption &position,
              const QCommandLineOption &transientFor, const QCommandLineOption &palette)
{
    const std::optional<QPoint> topLeft =
        SignInExchange::readShowCommand("show " + parser.value(position).toLatin1().replace(',', ' '));
    if (!topLeft)
        return SignInExchange::wrongCallExit;
    if (parser.isSet(palette)) {
        QByteArray bytes = QByteArray::fromBase64(parser.value(palette).toLatin1());
        QDataStream stream(&bytes, QIODevice::ReadOnly);
        QPalette given;
        stream >> given;
        if (stream.status() == QDataStream::Ok)
            QApplication::setPalette(given);
    }
    BrandStyle::install();
    WebProfile::preferDarkPagesWhenDark();

    int exitCode = SignInExchange::cancelledExit;
    WebProfile profile(folder);
    {
        SignInSheet sheet(profile);
        applyBrandTint(&sheet);
        TypeScale::applyBase(&sheet);
        QObject::connect(&sheet, &SignInSheet::signedIn, QCoreApplication::instance(),
                         [](const QString &token, const std::optional<QString> &email) {
                             writeLine(SignInExchange::sessionLine({token, email}));
                         });
        // The first ending counts: the program's input may end right after an accepted sign-in.
        bool ended = false;
        QObject::connect(&sheet, &QDialog::finished, QCoreApplication::instance(), [&exitCode, &ended](int result) {
            if (std::exchange(ended, true))
                return;
            exitCode = result == QDialog::Accepted ? SignInExchange::signedInExit : SignInExchange::cancelledExit;
            QCoreApplication::exit();
        });
        // Testers pin comments onto this sheet as onto the program's own. Comment mode is the
        // program's, told on the input; every change of it here goes back, the program's own
        // included, which the program takes as the helper's answer.
        // Its pins go when this process exits: the program keeps them and tells the next helper.
        FeedbackController &comments = FeedbackController::shared();
        const QString windowName = QStringLiteral("SignIn");
        FeedbackOverlay::attach(&sheet, windowName);
        SignInExchange::CommentMode known;
        QHash<int, bool> knownPins;
        // Goes before what the connection below reads.
        QObject scope;
        QObject::connect(&comments, &FeedbackController::changed, &scope,
                         [&comments, &known, &knownPins, &windowName] {
                             for (const FeedbackController::Pin &pin : comments.pins()) {
                                 if (pin.windowName == windowName && !std::exchange(knownPins[pin.n], true))
                                     writeLine(SignInExchange::pinLine({pin.n, pin.x, pin.y, pin.text}));
                             }
                             const SignInExchange::CommentMode mode{comments.isActive(), comments.counter()};
                             if (mode != std::exchange(known, mode))
                                 writeLine(SignInExchange::commentsLine(mode));
                         });
        SheetPresenter presenter(sheet);
        CommandReader commands(
            sheet, presenter, profile, [&comments](const SignInExchange::CommentMode &mode) { comments.adopt(mode.active, mode.counter); },
            [&comments, &knownPins, &windowName](const SignInExchange::Pin &pin) {
                knownPins[pin.n] = true;
                comments.adoptPin(pin.n, pin.x, pin.y, pin.text, windowName);
            });
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, QCoreApplication::instance(), [] { writeLine(SignInExchange::heartbeatLine); });
        heartbeat.start(SignInExchange::heartbeatInterval);
        writeLine(SignInExchange::heartbeatLine);

        if (parser.isSet(transientFor)) {
            // Kept above the program's panel by the window manager, as a sheet of it would be.
            bool ok = false;
            const WId panel = parser.value(transientFor).toULongLong(&ok);
            sheet.winId();
            if (ok && sheet.windowHandle())
                sheet.windowHandle()->setTransientParent(QWindow::fromWinId(panel));
        }
        presenter.show(*topLeft);
        QCoreApplication::exec();
        // The sheet and its pages go before the profile.
    }
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    ConsoleLog::quietUnlessDebugging();
    bool signIn = false;
    for (int i = 1; i < argc; ++i)
        signIn = signIn || QString::fromLocal8Bit(argv[i]) == signInFlag;
    // The refresh shows no window.
    if (!signIn && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WebProfile::prepareBeforeApplication();
    std::unique_ptr<QGuiApplication> app = signIn ? std::make_unique<QApplication>(argc, argv)
                                                  : std::make_unique<QGuiApplication>(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quorumdesk"));
    QGuiApplication::setApplicationName(QStringLiteral("Quorumdesk"));

    QCommandLineParser parser;
    const QCommandLineOption refreshOption(QStringLiteral("refresh"), QStringLiteral("Refresh the session token."));
    const QCommandLineOption signInOption(QStringLiteral("sign-in"), QStringLiteral("Show the sign-in sheet."));
    const QCommandLineOption folderOption(QStringLiteral("profile-folder"),
                                          QStringLiteral("The browser profile's base folder."), QStringLiteral("folder"));
    const QCommandLineOption positionOption(QStringLiteral("position"),
                                            QStringLiteral("Where the sheet's frame goes."), QStringLiteral("x,y"));
    const QCommandLineOption transientOption(QStringLiteral("transient-for"),
                                             QStringLiteral("The window the sheet belongs to."), QStringLiteral("id"));
    const QCommandLineOption paletteOption(QStringLiteral("palette"), QStringLiteral("The program's palette."),
                                           QStringLiteral("base64"));
    parser.addOptions({refreshOption, signInOption, folderOption, positionOption, transientOption, paletteOption});
    parser.process(*app);
    if (parser.isSet(refreshOption) == signIn || AppConfig::configurationError())
        return SignInExchange::wrongCallExit;
    const QString folder = parser.isSet(folderOption) ? parser.value(folderOption) : WebStorage::defaultBaseFolder();
    if (signIn)
        return runSignIn(folder, parser, positionOption, transientOption, paletteOption);
    return runRefresh(folder);
}
