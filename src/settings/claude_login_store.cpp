#include "settings/claude_login_store.h"

#include "backend/attempt.h"
#include "core/precise_delay.h"
#include "platform/url_opener.h"

#include <QCoroTimer>
#include <QUrl>

#include <utility>

ClaudeLoginStore::ClaudeLoginStore(ServerClient::Options options, QObject *parent)
    : QObject(parent)
    , m_server(new ServerClient(std::move(options), this))
{
}

ClaudeLoginStore::~ClaudeLoginStore() = default;

QCoro::Task<> ClaudeLoginStore::refresh()
{
    const auto alive = aliveGuard(this);
    const auto reply = co_await attempt(m_server->claudeStatus());
    if (!alive)
        co_return;
    if (publish(reply))
        setLastError(std::nullopt);
}

QCoro::Task<> ClaudeLoginStore::startLogin()
{
    const auto alive = aliveGuard(this);
    setLastError(std::nullopt);
    const auto reply = co_await attempt(m_server->claudeStartLogin());
    if (!alive || !publish(reply))
        co_return;
    // Also when the reply already says no login runs: the loop then stops after its first answer.
    startPolling();
}

QCoro::Task<> ClaudeLoginStore::submitCode(QString code)
{
    const auto alive = aliveGuard(this);
    setLastError(std::nullopt);
    const auto sent = co_await attempt(m_server->claudeSubmitCode(std::move(code)));
    if (!alive)
        co_return;
    if (!sent)
        setLastError(sent.error().text);
}

QCoro::Task<> ClaudeLoginStore::cancel()
{
    const auto alive = aliveGuard(this);
    stopPolling();
    // The refresh below shows where the login stands, whatever became of the cancel request.
    (void)co_await attempt(m_server->claudeCancelLogin());
    if (!alive)
        co_return;
    co_await refresh();
}

void ClaudeLoginStore::openURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return;
    // A refusal has nowhere to show: the user can still copy the address from the sheet.
    (void)UrlOpener::open(url);
}

void ClaudeLoginStore::startPolling()
{
    const quint64 generation = ++m_pollGeneration;
    m_polling = true;
    pollLoop(generation, m_pollInterval);
}

void ClaudeLoginStore::stopPolling()
{
    ++m_pollGeneration;
    m_polling = false;
}

QCoro::Task<> ClaudeLoginStore::pollLoop(quint64 generation, std::chrono::milliseconds interval)
{
    // The loop holds the store only weakly: it ends at its next step once the store is gone, and a
    // loop that was stopped or replaced ends without asking again and drops a reply still on its way,
    // so it never overwrites what the newer operation published.
    const auto alive = aliveGuard(this);
    const auto current = [&alive, generation] { return alive && alive->m_pollGeneration == generation; };
    for (;;) {
        co_await preciseDelay(interval);
        if (!current())
            co_return;
        const auto reply = co_await attempt(m_server->claudeStatus());
        if (!current())
            co_return;
        if (!publish(reply) || !reply->inFlight)
            break;
    }
    m_polling = false;
}

bool ClaudeLoginStore::publish(const Result<ClaudeStatus> &reply)
{
    if (!reply) {
        setLastError(reply.error().text);
        return false;
    }
    setStatus(*reply);
    return true;
}

void ClaudeLoginStore::setStatus(const ClaudeStatus &status)
{
    if (m_status && m_status->toJson() == status.toJson())
        return;
    m_status = status;
    emit statusChanged();
}

void ClaudeLoginStore::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}
