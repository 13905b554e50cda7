#include "platform/update_checker.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

#include <memory>

namespace {

bool isVersion(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return pattern.match(text).hasMatch();
}

// Compares two runs of digits as numbers of any length.
int compareNumbers(QStringView a, QStringView b)
{
    auto trim = [](QStringView s) {
        while (s.size() > 1 && s.front() == QLatin1Char('0'))
            s = s.mid(1);
        return s;
    };
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

UpdateFeed UpdateFeed::read(Json::Reader &reader)
{
    UpdateFeed feed;
    feed.version = reader.string(QStringLiteral("version"));
    const QString url = reader.string(QStringLiteral("url"));
    feed.notes = reader.optString(QStringLiteral("notes"));
    if (!reader.ok())
        return feed;
    if (!isVersion(feed.version))
        reader.fail(QStringLiteral("version"), QStringLiteral("\"%1\" is not a version number").arg(feed.version));
    feed.url = QUrl(url, QUrl::StrictMode);
    // The page goes to the browser on the user's click, so only an encrypted address will do, even
    // where the feed itself comes from this computer.
    if (reader.ok() && (!feed.url.isValid() || feed.url.scheme() != QLatin1String("https") || feed.url.host().isEmpty()))
        reader.fail(QStringLiteral("url"), QStringLiteral("not an https address"));
    return feed;
}

UpdateChecker::UpdateChecker(QUrl feedUrl, QString currentVersion, QObject *parent)
    : QObject(parent)
    , m_feedUrl(std::move(feedUrl))
    , m_currentVersion(std::move(currentVersion))
    , m_network(new QNetworkAccessManager(this))
{
}

UpdateChecker::~UpdateChecker() = default;

std::optional<int> UpdateChecker::compareVersions(const QString &a, const QString &b)
{
    if (!isVersion(a) || !isVersion(b))
        return std::nullopt;
    const QList<QStringView> left = QStringView(a).split(QLatin1Char('.'));
    const QList<QStringView> right = QStringView(b).split(QLatin1Char('.'));
    const QStringView zero = u"0";
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int c = compareNumbers(i < left.size() ? left[i] : zero, i < right.size() ? right[i] : zero);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

QCoro::Task<UpdateCheck> UpdateChecker::check()
{
    UpdateCheck result;
    if (m_feedUrl.isEmpty()) {
        result.error = QStringLiteral("This build of Quorumdesk has no update feed.");
        co_return result;
    }
    // Nothing of this object is touched after the wait: it may be gone by then.
    const QString current = m_currentVersion;
    QNetworkRequest request(m_feedUrl);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    QPointer<QNetworkReply> reply = m_network->get(request);
    co_await reply.get();
    if (!reply) {
        result.error = QStringLiteral("The update check was cancelled.");
        co_return result;
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply.data(), [](QNetworkReply *r) { r->deleteLater(); });

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        result.error = reply->errorString();
        co_return result;
    }
    if (status.toInt() < 200 || status.toInt() > 299) {
        result.error = QStringLiteral("The update feed answered HTTP %1.").arg(status.toInt());
        co_return result;
    }
    Result<UpdateFeed> feed = Json::decode<UpdateFeed>(reply->readAll(), &UpdateFeed::read);
    if (!feed) {
        result.error = QStringLiteral("The update feed could not be read (%1).").arg(feed.error().text);
        co_return result;
    }
    result.feed = std::move(*feed);
    const std::optional<int> order = compareVersions(result.feed->version, current);
    if (!order) {
        result.error = QStringLiteral("This build's version \"%1\" is not a version number.").arg(current);
        co_return result;
    }
    result.outcome = *order > 0 ? UpdateCheck::Outcome::UpdateAvailable : UpdateCheck::Outcome::UpToDate;
    co_return result;
}
