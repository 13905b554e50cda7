#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// The one way the program hands a URL to another program (browser, mail client). Only https, http
// to a loopback address and mailto: are opened; anything else, from the backend or elsewhere, is
// refused with a text the caller can show.
namespace UrlOpener {

bool isAllowed(const QUrl &url);

// The desktop's opener: nullopt when it opened the link, else the reason it did not.
using Answer = std::function<void(const std::optional<QString> &)>;

// nullopt when the URL was handed over; otherwise the reason it was not. The desktop's opener
// (xdg-open) only tells later whether a program took the link: when `answered` is given, it is
// called with that outcome once the opener has finished, unless `context` is gone by then.
std::optional<QString> open(const QUrl &url, QObject *context = nullptr, Answer answered = {});

// Replaces the desktop hand-over (tests record the URLs instead of starting a browser). An empty
// function restores the desktop.
void setHandlerForTesting(std::function<bool(const QUrl &)> handler);

} // namespace UrlOpener
