#include "platform/dbus_call.h"

#include <QCoroSignal>
#include <QDBusError>
#include <QObject>

namespace DBusCall {

namespace {

class ReplyCatcher : public QObject {
    Q_OBJECT
public:
    QDBusMessage reply;

signals:
    void done();

public slots:
    void onReply(const QDBusMessage &message)
    {
        reply = message;
        emit done();
    }

    void onError(const QDBusError &error, const QDBusMessage &)
    {
        reply = QDBusMessage::createError(error);
        emit done();
    }
};

} // namespace

QCoro::Task<QDBusMessage> call(QDBusConnection connection, QDBusMessage message, std::chrono::milliseconds timeout)
{
    ReplyCatcher catcher;
    if (!connection.callWithCallback(message, &catcher, SLOT(onReply(QDBusMessage)),
                                     SLOT(onError(QDBusError, QDBusMessage)), int(timeout.count())))
        co_return QDBusMessage::createError(connection.lastError());
    // Both callbacks are queued to this thread, so neither can come before this wait begins.
    co_await qCoro(&catcher, &ReplyCatcher::done);
    co_return catcher.reply;
}

} // namespace DBusCall

#include "dbus_call.moc"
