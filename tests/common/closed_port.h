#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QUrl>

namespace TestSupport {

// An address on this computer where nothing listens: a request there fails at once, as it does
// against a backend that is down.
inline QUrl closedPort(const QString &path = {})
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

} // namespace TestSupport
