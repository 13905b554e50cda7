/*
 * Turns the address settings into checked URLs. The first accessor call that needs them runs
 * settings(), which takes each value from the environment or the build, passes it through
 * checkAddress and keeps the result for the whole run. One bad address leaves all the URLs empty,
 * so configurationError() should be consulted before the addresses are used.
 */
#include "backend/app_config.h"

#include "core/build_config.h"
#include "core/url_policy.h"

namespace AppConfig {

namespace {

// An empty variable counts as unset and gives the built-in value. One holding only spaces does
// override it and is trimmed to empty, which for the update feed means no feed.
QString settingValue(const char *name, const char *built)
{
    const QByteArray fromEnvironment = qgetenv(name);
    return QString::fromUtf8(fromEnvironment.isEmpty() ? QByteArray(built) : fromEnvironment).trimmed();
}

// The origin of a usable address (scheme, host and port), without a trailing slash.
QUrl originOf(const QString &value)
{
    QUrl url(value, QUrl::StrictMode);
    // checkAddress lets a lone "/" through as the path; clearing it here drops that trailing
    // slash.
    url.setPath(QString());
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

// Either error is set and the three URLs are empty, or error is unset and server and site are
// filled; updateFeed may be empty even then.
struct Settings {
    QUrl server;
    QUrl site;
    QUrl updateFeed;
    std::optional<QString> error;
};

const Settings &settings()
{
    static const Settings s = [] {
        Settings out;
        const QString server = settingValue("QUORUMDESK_SERVER_URL", BuildConfig::serverUrl);
        const QString site = settingValue("QUORUMDESK_SITE_URL", BuildConfig::siteUrl);
        const QString feed = settingValue("QUORUMDESK_UPDATE_FEED_URL", BuildConfig::updateFeedUrl);
        out.error = checkAddress(QStringLiteral("QUORUMDESK_SERVER_URL"), server, true);
        if (!out.error && !site.isEmpty())
            out.error = checkAddress(QStringLiteral("QUORUMDESK_SITE_URL"), site, true);
        // The feed address may have a path and query, so originOnly is false.
        if (!out.error && !feed.isEmpty())
            out.error = checkAddress(QStringLiteral("QUORUMDESK_UPDATE_FEED_URL"), feed, false);
        if (out.error)
            return out;
        out.server = originOf(server);
        out.site = site.isEmpty() ? out.server : originOf(site);
        out.updateFeed = feed.isEmpty() ? QUrl() : QUrl(feed, QUrl::StrictMode);
        return out;
    }();
    return s;
}

} // namespace

// An empty value is an error here, so callers skip the check for a setting that may be left out.
std::optional<QString> checkAddress(const QString &settingName, const QString &value, bool originOnly)
{
    const QUrl url(value, QUrl::StrictMode);
    if (value.isEmpty() || !url.isValid() || url.host().isEmpty())
        return QStringLiteral("The setting %1 (\"%2\") is not an absolute URL.").arg(settingName, value);
    if (!UrlPolicy::isSecureOrLoopback(url))
        return QStringLiteral("The setting %1 (\"%2\") must be an https URL, or an http URL to this computer "
                              "(localhost or 127.0.0.1).")
            .arg(settingName, value);
    // Unlike the other messages, this one leaves out the value, since it would print the password.
    if (!url.userInfo().isEmpty())
        return QStringLiteral("The setting %1 must not carry a user name or password.").arg(settingName);
    if (originOnly && ((!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment()))
        return QStringLiteral("The setting %1 (\"%2\") must be a scheme and host only, without a path.")
            .arg(settingName, value);
    return std::nullopt;
}

QUrl v2ServerURL()
{
    return settings().server;
}

QUrl siteURL()
{
    return settings().site;
}

QUrl sitePage(const QString &path)
{
    QUrl base = siteURL();
    if (base.isEmpty())
        return {};
    // The stored origin has no path; with "/" as the base, "docs/" resolves to "/docs/".
    base.setPath(QStringLiteral("/"));
    return base.resolved(QUrl(path));
}

QString supportEmail()
{
    return QString::fromUtf8(BuildConfig::supportEmail);
}

QUrl updateFeedURL()
{
    return settings().updateFeed;
}

std::optional<QString> configurationError()
{
    return settings().error;
}

} // namespace AppConfig
