#include "platform/url_opener.h"

#include "core/url_policy.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace UrlOpener {

namespace {
std::function<bool(const QUrl &)> &handler()
{
    static std::function<bool(const QUrl &)> instance;
    return instance;
}

QString noProgram()
{
    return QStringLiteral("No program on this computer could open the link.");
}
} // namespace

bool isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return !url.path().isEmpty();
    return UrlPolicy::isSecureOrLoopback(url);
}

std::optional<QString> open(const QUrl &url, QObject *context, Answer answered)
{
    if (!isAllowed(url))
        return QStringLiteral("Quorumdesk only opens secure web links and e-mail addresses; this link was not opened.");
    if (handler())
        return handler()(url) ? std::nullopt : std::optional<QString>(noProgram());

    // Run rather than handed to QDesktopServices, which only tells that the opener started: a
    // desktop without a browser has an xdg-open that starts and then fails.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return noProgram();
    // No parent: quitting the program must not end an opener that still waits for the browser it
    // started.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QPointer<QObject> receiver(context);
    const auto answer = [receiver, answered = std::move(answered)](const std::optional<QString> &outcome) {
        if (receiver && answered)
            answered(outcome);
    };
    QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0 ? std::nullopt : std::optional<QString>(noProgram()));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        // Other errors are followed by `finished`.
        if (error != QProcess::FailedToStart)
            return;
        answer(noProgram());
        process->deleteLater();
    });
    process->start();
    return std::nullopt;
}

void setHandlerForTesting(std::function<bool(const QUrl &)> h)
{
    handler() = std::move(h);
}

} // namespace UrlOpener
