#include "platform/url_opener.h"

#include "core/url_policy.h"

#include <QDesktopServices>

namespace UrlOpener {

namespace {
std::function<bool(const QUrl &)> &handler()
{
    static std::function<bool(const QUrl &)> instance;
    return instance;
}
} // namespace

bool isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return !url.path().isEmpty();
    return UrlPolicy::isSecureOrLoopback(url);
}

std::optional<QString> open(const QUrl &url)
{
    if (!isAllowed(url))
        return QStringLiteral("Quorumdesk only opens secure web links and e-mail addresses; this link was not opened.");
    const bool opened = handler() ? handler()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        return QStringLiteral("No program on this computer could open the link.");
    return std::nullopt;
}

void setHandlerForTesting(std::function<bool(const QUrl &)> h)
{
    handler() = std::move(h);
}

} // namespace UrlOpener
