/*
 * Runs the helper program in a cycle, one process at a time. The timer starts refresh, which
 * launches the helper; its end reaches helperFinished, which checks the output, and finish
 * installs the token and arms the timer again. m_process names the helper whose signals still
 * count, and m_running decides whether the cycle goes on.
 */
#include "backend/process_refresher.h"

#include "backend/auth_store.h"
#include "backend/web_parts_loader.h"
#include "platform/web_storage.h"

#include <QProcess>

#include <algorithm>

ProcessRefresher &ProcessRefresher::shared()
{
    static ProcessRefresher *instance = new ProcessRefresher(AuthStore::shared());
    return *instance;
}

ProcessRefresher::ProcessRefresher(AuthStore &auth, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_profileFolder(WebStorage::defaultBaseFolder())
{
    // Single shot, because the next wait depends on how the run ends; finish picks it.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ProcessRefresher::refresh);
    m_deadline.setSingleShot(true);
    // A helper that hangs is ended, and so counts as failed.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_process)
            m_process->kill();
    });
}

ProcessRefresher::~ProcessRefresher()
{
    stop();
}

bool ProcessRefresher::isWellFormedToken(const QByteArray &token)
{
    if (token.isEmpty() || token.size() > maxTokenLength)
        return false;
    // Accepts '!' (0x21) to '~' (0x7e). Bytes from 0x80 up fail whether char is signed or not:
    // they are either negative or above the limit.
    return std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

std::optional<std::chrono::milliseconds> ProcessRefresher::period() const
{
    if (!m_timer.isActive())
        return std::nullopt;
    return m_timer.intervalAsDuration();
}

void ProcessRefresher::start()
{
    m_running = true;
    // While a helper runs the timer stays off; finish arms it afterwards.
    if (!m_process)
        m_timer.start(m_timing.refreshInterval);
}

void ProcessRefresher::stop()
{
    m_running = false;
    m_timer.stop();
    m_deadline.stop();
    if (QProcess *process = m_process) {
        m_process = nullptr;
        // What it would still say belongs to an ended session; it goes once it has exited.
        process->disconnect(this);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->kill();
    }
}

void ProcessRefresher::refresh()
{
    if (!m_running || m_process)
        return;
    m_timer.stop();
    const QString helper = m_helperPath.isEmpty() ? WebPartsLoader::locate(WebPartsLoader::helperFileName) : m_helperPath;
    if (helper.isEmpty()) {
        qWarning("The session refresh helper (%s) is missing.", qPrintable(WebPartsLoader::helperFileName));
        finish(std::nullopt);
        return;
    }

    auto *process = new QProcess(this);
    // Set before start(), which may report a failure at once; helperFinished ignores a process
    // that is not the current one.
    m_process = process;
    // The engine's own console output is of no use to the user.
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        helperFinished(process, status == QProcess::NormalExit && exitCode == 0);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only this error is handled, as no finished signal follows it. A crash also emits
        // finished, and is dealt with there.
        if (error == QProcess::FailedToStart)
            helperFinished(process, false);
    });
    // Armed before start(), so that a failure reported from inside it stops the deadline again.
    m_deadline.start(m_timing.helperTimeout);
    process->start(helper, {QStringLiteral("--refresh"), QStringLiteral("--profile-folder"), m_profileFolder});
}

void ProcessRefresher::helperFinished(QProcess *process, bool exitedNormally)
{
    if (process != m_process)
        return;
    m_process = nullptr;
    m_deadline.stop();
    process->deleteLater();

    std::optional<QString> token;
    // Allows 16384 token bytes plus one newline, and is checked before the output is copied.
    if (exitedNormally && process->bytesAvailable() <= maxTokenLength + 1) {
        QByteArray output = process->readAllStandardOutput();
        // Just one newline is removed; a second one, or a '\r', makes the token malformed.
        if (output.endsWith('\n'))
            output.chop(1);
        if (isWellFormedToken(output))
            token = QString::fromLatin1(output);
    }
    finish(token);
}

void ProcessRefresher::finish(const std::optional<QString> &token)
{
    if (!m_running)
        return;
    if (token)
        m_auth.setJWT(*token);
    // Armed before the signal, so a slot that calls stop() has the last word. By default the wait
    // is 3000 s after a token and 300 s without.
    m_timer.start(token ? m_timing.refreshInterval : m_timing.retryInterval);
    emit refreshFinished(token.has_value());
}
