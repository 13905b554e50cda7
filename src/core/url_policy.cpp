/*
 * Decides whether a URL may be used by its scheme and host: https passes with any host, http only
 * with a loopback one. Hosts are compared as text; no name is looked up.
 */
#include "core/url_policy.h"

#include <QStringList>

namespace UrlPolicy {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    // QUrl gives IPv6 hosts in their compressed form.
    if (bare == QLatin1String("::1"))
        return true;
    // Four numeric parts are required, so a name like "127.example.com" and the short form "127.1"
    // are both refused.
    const QStringList octets = bare.split(QLatin1Char('.'));
    if (octets.size() != 4)
        return false;
    for (const QString &octet : octets) {
        bool ok = false;
        const int value = octet.toInt(&ok);
        if (!ok || octet.isEmpty() || octet.size() > 3 || value < 0 || value > 255)
            return false;
    }
    return octets.first() == QLatin1String("127");
}

bool isSecureOrLoopback(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace UrlPolicy
