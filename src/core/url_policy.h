#pragma once

#include <QString>
#include <QUrl>

// Which addresses the program may talk to or hand to other programs.
namespace UrlPolicy {

// "localhost", 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString &host);

// https with a host, or http to a loopback address: the rule for every backend and site address.
bool isSecureOrLoopback(const QUrl &url);

} // namespace UrlPolicy
