#include "web/auth_refresher.h"

#include "backend/app_config.h"
#include "backend/auth_store.h"
#include "web/sign_in_sheet.h"
#include "web/web_profile.h"

#include "core/result.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineScript>

using namespace std::chrono_literals;

const QString AuthRefresher::tokenScript = QStringLiteral(
    "(async () => {\n"
    "  try {\n"
    "    if (!window.Clerk || !window.Clerk.session) return null;\n"
    "    const t = await window.Clerk.session.getToken({ template: 'quorumdesk-mac' });\n"
    "    return t || null;\n"
    "  } catch (e) {\n"
    "    return null;\n"
    "  }\n"
    "})();");

namespace {

// Hands the page's answer to a script over to the coroutine waiting for it.
class ScriptAnswer : public QObject {
    Q_OBJECT
signals:
    void arrived(const QVariant &value);
};

// Runs a script in the page's own world and waits for its completion value; nullopt when the page
// goes away or no answer comes before the deadline.
QCoro::Task<std::optional<QVariant>> evaluate(QPointer<QWebEnginePage> page, QString script, QDeadlineTimer deadline)
{
    if (!page || deadline.hasExpired())
        co_return std::nullopt;
    ScriptAnswer answer;
    QPointer<ScriptAnswer> receiver(&answer);
    page->runJavaScript(script, QWebEngineScript::MainWorld, [receiver](const QVariant &value) {
        // The engine may answer while the page is being torn down; go on from the event loop.
        if (receiver)
            QMetaObject::invokeMethod(
                receiver, [receiver, value] { if (receiver) emit receiver->arrived(value); }, Qt::QueuedConnection);
    });
    const auto remaining = std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
    co_return co_await qCoro(&answer, &ScriptAnswer::arrived, remaining);
}

// Starts the token script and keeps how its promise settles in a page global under `ticket`:
// evaluating a script does not wait for a promise.
QString startScript(int ticket)
{
    return QStringLiteral(
               "(function () {\n"
               "  var ticket = %1;\n"
               "  var settle = function (value) {\n"
               "    window.__quorumdeskToken = { ticket: ticket, done: true, value: value };\n"
               "  };\n"
               "  window.__quorumdeskToken = { ticket: ticket, done: false };\n"
               "  try {\n"
               "    var answer = %2\n"
               "    Promise.resolve(answer).then(settle, function () { settle(null); });\n"
               "  } catch (e) {\n"
               "    settle(null);\n"
               "  }\n"
               "})();")
        .arg(ticket)
        .arg(AuthRefresher::tokenScript);
}

QString pollScript(int ticket)
{
    return QStringLiteral("(function () {\n"
                          "  var a = window.__quorumdeskToken;\n"
                          "  return (a && a.ticket === %1 && a.done) ? { value: a.value } : null;\n"
                          "})();")
        .arg(ticket);
}

// The token the page settled on: a non-empty text, else nullopt.
QCoro::Task<std::optional<QString>> askForToken(QPointer<QWebEnginePage> page, int ticket, AuthRefresher::Timing timing)
{
    if (!page)
        co_return std::nullopt;
    const QDeadlineTimer deadline(timing.answerTimeout);
    page->runJavaScript(startScript(ticket), QWebEngineScript::MainWorld);
    while (true) {
        co_await QCoro::sleepFor(timing.pollInterval);
        if (!page || deadline.hasExpired())
            co_return std::nullopt;
        const std::optional<QVariant> answer = co_await evaluate(page, pollScript(ticket), deadline);
        if (!answer)
            co_return std::nullopt;
        if (answer->typeId() != QMetaType::QVariantMap)
            continue; // not settled yet
        const QVariant value = answer->toMap().value(QStringLiteral("value"));
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            co_return value.toString();
        co_return std::nullopt;
    }
}

} // namespace

AuthRefresher &AuthRefresher::shared()
{
    static AuthRefresher *instance = new AuthRefresher(AuthStore::shared(), WebProfile::shared());
    return *instance;
}

AuthRefresher::AuthRefresher(AuthStore &auth, WebProfile &profile, QObject *parent)
    : AuthRefresher([&auth](const QString &token) { auth.setJWT(token); }, profile, parent)
{
}

AuthRefresher::AuthRefresher(std::function<void(const QString &)> deliver, WebProfile &profile, QObject *parent)
    : QObject(parent)
    , m_deliver(std::move(deliver))
    , m_profile(profile)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_loadTimer.setSingleShot(true);
    // A load that hangs is ended, and so counts as failed and is tried again on the next tick.
    connect(&m_loadTimer, &QTimer::timeout, this, [this] {
        if (!m_page || m_isLoaded)
            return;
        m_loadFailed = true;
        m_page->triggerAction(QWebEnginePage::Stop);
    });
}

AuthRefresher::~AuthRefresher()
{
    stop();
}

QUrl AuthRefresher::refreshPageURL()
{
    QUrl url = AppConfig::siteURL();
    url.setPath(QStringLiteral("/sign-in"));
    url.setQuery(QStringLiteral("silent=1"));
    return url;
}

std::optional<std::chrono::milliseconds> AuthRefresher::period() const
{
    if (!m_timer.isActive())
        return std::nullopt;
    return m_timer.intervalAsDuration();
}

void AuthRefresher::start()
{
    if (!m_page) {
        m_page = new QWebEnginePage(m_profile.profile(), this);
        m_profile.attach(m_page);
        connect(m_page, &QWebEnginePage::loadFinished, this, &AuthRefresher::pageLoadFinished);
        loadRefreshPage();
    }
    scheduleTimer(m_timing.refreshInterval);
}

void AuthRefresher::stop()
{
    m_timer.stop();
    m_loadTimer.stop();
    if (m_page) {
        m_page->disconnect(this);
        m_page->triggerAction(QWebEnginePage::Stop);
        m_page->deleteLater();
        m_page = nullptr;
    }
    m_isLoaded = false;
    m_pendingRefreshAfterLoad = false;
    m_loadFailed = false;
    m_refreshing = false;
    ++m_run;
}

void AuthRefresher::loadRefreshPage()
{
    if (!m_page)
        return;
    m_loadFailed = false;
    m_page->load(refreshPageURL());
    m_loadTimer.start(m_timing.loadTimeout);
}

void AuthRefresher::scheduleTimer(std::chrono::milliseconds period)
{
    m_timer.start(period);
}

void AuthRefresher::pageLoadFinished(bool ok)
{
    if (!ok) {
        // Nothing on the page can answer; the next tick loads it again.
        m_isLoaded = false;
        m_loadFailed = true;
        return;
    }
    m_loadTimer.stop();
    m_isLoaded = true;
    m_loadFailed = false;
    if (m_pendingRefreshAfterLoad) {
        m_pendingRefreshAfterLoad = false;
        refresh();
    }
}

QCoro::Task<> AuthRefresher::refresh()
{
    if (!m_page)
        co_return;
    if (!m_isLoaded) {
        m_pendingRefreshAfterLoad = true;
        if (m_loadFailed)
            loadRefreshPage();
        co_return;
    }
    // One question at a time: a tick during a refresh (only with shortened timing) waits for the next.
    if (m_refreshing)
        co_return;
    m_refreshing = true;

    const quint64 run = m_run;
    const auto alive = aliveGuard(this);
    std::optional<QString> token = co_await askForToken(m_page, ++m_ticket, m_timing);
    if (!alive || run != m_run)
        co_return; // stopped meanwhile: whatever came back belongs to an ended session
    m_refreshing = false;

    // Only the site's own page may hand over a session (the page may have been led elsewhere
    // while it answered), and only a text fit for a request header is a token.
    const bool fromSite = m_page && AuthWebPage::sameOrigin(m_page->url(), AppConfig::siteURL());
    if (token && (!fromSite || !AuthStore::isValidToken(*token)))
        token.reset();
    if (token) {
        m_deliver(*token);
        scheduleTimer(m_timing.refreshInterval);
    } else {
        scheduleTimer(m_timing.retryInterval);
    }
    emit refreshFinished(token.has_value());
}

#include "auth_refresher.moc"
