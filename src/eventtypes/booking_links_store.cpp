#include "eventtypes/booking_links_store.h"

#include "backend/app_config.h"
#include "backend/attempt.h"
#include "backend/server_error.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// What a path segment may hold unescaped besides the unreserved characters.
const QByteArray segmentCharacters = "!$&'()*+,;=:@";

} // namespace

BookingLinksStore::BookingLinksStore(ServerClient::Options options, QObject *parent)
    : QObject(parent)
    , m_baseUrl(options.baseUrl)
    , m_server(new ServerClient(std::move(options), this))
{
    m_copyClearTimer.setSingleShot(true);
    // Never early, so the confirmation stays its whole time.
    m_copyClearTimer.setTimerType(Qt::PreciseTimer);
    m_copyClearTimer.setInterval(copyConfirmationDuration);
    connect(&m_copyClearTimer, &QTimer::timeout, this, [this] { setLastCopied(std::nullopt); });
}

BookingLinksStore::~BookingLinksStore() = default;

QCoro::Task<bool> BookingLinksStore::refresh()
{
    const auto alive = aliveGuard(this);
    auto fetched = co_await attempt(m_server->fetchIdentities());
    if (!alive)
        co_return false;
    if (!fetched) {
        setLastError(QStringLiteral("fetch failed: ") + defaultText(fetched.error().exception));
        m_lastErrorUnauthorized = isUnauthorized(fetched.error().exception);
        co_return false;
    }
    m_identities = std::move(*fetched);
    emit identitiesChanged();
    setLastError(std::nullopt);
    co_return true;
}

void BookingLinksStore::copyLink(const IdentityDTO &identity, const EventTypeDTO &eventType)
{
    const QString link = bookingLink(baseUrl(), identity.publicToken, eventType.slug);
    // Replaces whatever the clipboard held with the link as plain text only.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(link, QClipboard::Clipboard);

    setLastCopied(identity.label + QStringLiteral(" \u00B7 ") + eventType.name);
    m_copyClearTimer.start();
}

QString BookingLinksStore::bookingLink(const QUrl &baseUrl, const QString &publicToken, const QString &slug)
{
    QString base = baseUrl.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const auto segment = [](const QString &text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, segmentCharacters));
    };
    return base + QStringLiteral("/book/") + segment(publicToken) + QLatin1Char('/') + segment(slug);
}

void BookingLinksStore::setCopyConfirmationDuration(std::chrono::milliseconds duration)
{
    m_copyClearTimer.setInterval(duration);
}

QUrl BookingLinksStore::baseUrl() const
{
    return m_baseUrl.isEmpty() ? AppConfig::v2ServerURL() : m_baseUrl;
}

void BookingLinksStore::dropUnauthorizedError()
{
    if (m_lastErrorUnauthorized)
        setLastError(std::nullopt);
}

void BookingLinksStore::setLastError(const std::optional<QString> &error)
{
    m_lastErrorUnauthorized = false;
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void BookingLinksStore::setLastCopied(const std::optional<QString> &copied)
{
    if (m_lastCopied == copied)
        return;
    m_lastCopied = copied;
    emit lastCopiedChanged();
}
