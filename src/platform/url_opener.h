#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The one way the program hands a URL to another program (browser, mail client). Only https, http
// to a loopback address and mailto: are opened; anything else, from the backend or elsewhere, is
// refused with a text the caller can show.
namespace UrlOpener {

bool isAllowed(const QUrl &url);

// nullopt when the URL was handed over; otherwise the reason it was not.
std::optional<QString> open(const QUrl &url);

// Replaces the desktop hand-over (tests record the URLs instead of starting a browser). An empty
// function restores the desktop.
void setHandlerForTesting(std::function<bool(const QUrl &)> handler);

} // namespace UrlOpener
