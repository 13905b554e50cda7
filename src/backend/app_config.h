#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where the program's outside services live. Each address is a build setting that an environment
// variable of the same name overrides (development and tests); it must be https, or plain http to a
// loopback address. Read once, on first use.
namespace AppConfig {

// The backend base URL: scheme, host and port only, no path and no trailing slash
// (QUORUMDESK_SERVER_URL). Invalid settings give an empty URL; see configurationError().
QUrl v2ServerURL();

// The site's origin for the sign-in and documentation pages (QUORUMDESK_SITE_URL); the backend base
// URL when the setting is empty.
QUrl siteURL();

// A page of the site: `path` ("docs/", "contact.html") resolved against the site's origin.
QUrl sitePage(const QString &path);

// The support mailbox (the build setting QUORUMDESK_SUPPORT_EMAIL).
QString supportEmail();

// The update feed (QUORUMDESK_UPDATE_FEED_URL); empty when there is none.
QUrl updateFeedURL();

// A text naming the setting that is unusable, or nullopt when every address is usable. The app
// refuses to start with this text.
std::optional<QString> configurationError();

// Checks one address setting's value; nullopt when usable, else why not. Exposed for tests.
std::optional<QString> checkAddress(const QString &settingName, const QString &value, bool originOnly);

} // namespace AppConfig
