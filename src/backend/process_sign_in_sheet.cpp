#include "backend/process_sign_in_sheet.h"

#include "backend/auth_store.h"
#include "backend/web_parts_loader.h"
#include "platform/web_storage.h"

#include <QApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QList>

#include <algorithm>

namespace {

QList<QPointer<ProcessSignInSheet>> &openSheets()
{
    static QList<QPointer<ProcessSignInSheet>> sheets;
    return sheets;
}

} // namespace

ProcessSignInSheet::ProcessSignInSheet(AuthStore &auth, QWidget *parent)
    : QDialog(parent)
    , m_auth(auth)
    , m_profileFolder(WebStorage::defaultBaseFolder())
{
    setWindowTitle(QStringLiteral("Sign in to Quorumdesk"));
    // Sized as the helper's sheet, so that its presenter places it where that one goes; never drawn.
    setMinimumSize(SignInExchange::minimumSize);
    resize(SignInExchange::size);
    setAttribute(Qt::WA_DontShowOnScreen);
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, [this] { fail("the sign-in helper stopped answering"); });
    openSheets().append(this);
}

ProcessSignInSheet::~ProcessSignInSheet()
{
    openSheets().removeAll(this);
    openSheets().removeAll(nullptr);
    letHelperGo();
}

bool ProcessSignInSheet::clearSessionDataOfOpenSheets()
{
    bool sent = false;
    for (const QPointer<ProcessSignInSheet> &sheet : std::as_const(openSheets())) {
        if (sheet && sheet->m_process) {
            sheet->send(SignInExchange::clearCommand);
            sent = true;
        }
    }
    return sent;
}

bool ProcessSignInSheet::isAnyHelperRunning()
{
    for (const QPointer<ProcessSignInSheet> &sheet : std::as_const(openSheets())) {
        if (sheet && sheet->m_process)
            return true;
    }
    return false;
}

void ProcessSignInSheet::setCommentMode(const SignInExchange::CommentMode &mode)
{
    if (mode == m_commentMode)
        return;
    m_commentMode = mode;
    send(SignInExchange::commentsLine(mode));
}

void ProcessSignInSheet::addPin(const SignInExchange::Pin &pin)
{
    if (std::any_of(m_pins.cbegin(), m_pins.cend(), [&pin](const SignInExchange::Pin &known) { return known.n == pin.n; }))
        return;
    m_pins.append(pin);
    send(SignInExchange::pinLine(pin));
}

void ProcessSignInSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_process)
        send(SignInExchange::showCommand(pos()));
    else if (!m_signedIn)
        startHelper();
}

void ProcessSignInSheet::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // The sheet goes away with the panel and comes back with it.
    if (m_process)
        send(SignInExchange::hideCommand);
}

void ProcessSignInSheet::done(int result)
{
    // A sheet closed from this side (its flag lowered) takes the helper's sheet with it.
    letHelperGo();
    QDialog::done(result);
}

void ProcessSignInSheet::startHelper()
{
    const QString helper = m_helperPath.isEmpty() ? WebPartsLoader::locate(WebPartsLoader::helperFileName) : m_helperPath;
    if (helper.isEmpty()) {
        qWarning("The sign-in helper (%s) is missing.", qPrintable(WebPartsLoader::helperFileName));
        QMetaObject::invokeMethod(this, [this] { fail(nullptr); }, Qt::QueuedConnection);
        return;
    }
    QStringList arguments{QStringLiteral("--sign-in"), QStringLiteral("--profile-folder"), m_profileFolder,
                          QStringLiteral("--position"),
                          QStringLiteral("%1,%2").arg(pos().x()).arg(pos().y())};
    // The helper's sheet looks as this program's sheets do, whatever palette the program runs with.
    QByteArray palette;
    QDataStream stream(&palette, QIODevice::WriteOnly);
    stream << QApplication::palette();
    arguments << QStringLiteral("--palette") << QString::fromLatin1(palette.toBase64());
    if (QGuiApplication::platformName() == QLatin1String("xcb") && parentWidget())
        arguments << QStringLiteral("--transient-for") << QString::number(parentWidget()->window()->winId());

    auto *process = new QProcess(this);
    m_process = process;
    // The engine's own console output is of no use to the user.
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, &ProcessSignInSheet::readOutput);
    connect(process, &QProcess::finished, this, &ProcessSignInSheet::helperFinished);
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Told from inside start() at times: the sheet closes once its showing is over.
        if (error == QProcess::FailedToStart)
            QMetaObject::invokeMethod(this, [this] { fail("the sign-in helper did not start"); }, Qt::QueuedConnection);
    });
    m_silence.start(m_timing.silenceLimit);
    process->start(helper, arguments);
    // Written once the helper runs; it starts with comment mode off.
    if (m_commentMode != SignInExchange::CommentMode())
        send(SignInExchange::commentsLine(m_commentMode));
    for (const SignInExchange::Pin &pin : std::as_const(m_pins))
        send(SignInExchange::pinLine(pin));
}

void ProcessSignInSheet::send(const QByteArray &line)
{
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->write(line + '\n');
}

void ProcessSignInSheet::readOutput()
{
    QProcess *process = m_process;
    while (process && process->canReadLine()) {
        QByteArray line = process->readLine(SignInExchange::maxLineLength);
        if (!line.endsWith('\n')) {
            fail("the sign-in helper said something unreadable");
            return;
        }
        line.chop(1);
        m_silence.start(m_timing.silenceLimit);
        if (line == SignInExchange::heartbeatLine)
            continue;
        if (const std::optional<SignInExchange::CommentMode> mode = SignInExchange::readCommentsLine(line)) {
            m_commentMode = *mode;
            emit commentModeReported(*mode);
            continue;
        }
        if (const std::optional<SignInExchange::Pin> pin = SignInExchange::readPinLine(line)) {
            if (std::none_of(m_pins.cbegin(), m_pins.cend(), [&](const SignInExchange::Pin &known) { return known.n == pin->n; }))
                m_pins.append(*pin);
            emit pinReported(*pin);
            continue;
        }
        const std::optional<SignInExchange::Session> session = SignInExchange::readSessionLine(line);
        if (!session || !m_auth.signIn(session->token, session->email)) {
            fail("the sign-in helper said something unreadable");
            return;
        }
        m_signedIn = true;
        m_auth.setShowingSignIn(false);
        // The helper closes its sheet and stores the browser session on its own.
        accept();
        return;
    }
    if (process && process->bytesAvailable() > SignInExchange::maxLineLength)
        fail("the sign-in helper said something unreadable");
}

void ProcessSignInSheet::helperFinished(int exitCode, QProcess::ExitStatus status)
{
    // A session line still waiting is read first.
    readOutput();
    if (!m_process)
        return;
    if (status == QProcess::NormalExit && exitCode == SignInExchange::cancelledExit) {
        letHelperGo();
        reject();
        return;
    }
    fail("the sign-in helper ended without a session");
}

void ProcessSignInSheet::fail(const char *why)
{
    if (why)
        qWarning("The sign-in did not finish: %s.", why);
    letHelperGo();
    emit failed();
    if (!m_signedIn)
        reject();
}

void ProcessSignInSheet::letHelperGo()
{
    m_silence.stop();
    QProcess *process = m_process;
    if (!process)
        return;
    m_process = nullptr;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // The end of its input closes the helper's sheet; it then stores its browser session and
    // exits. One that does not is ended. It outlives this sheet until then.
    process->setParent(nullptr);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(m_timing.exitGrace, process, &QProcess::kill);
    process->closeWriteChannel();
}
