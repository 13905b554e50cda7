#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>

#include <chrono>

namespace DBusCall {

// Sends a method call and yields its reply, or an error message (a time-out is one too). The reply
// is caught by a callback registered with the call before it is sent: awaiting the call's
// QDBusPendingCall instead was seen to miss a fast error reply now and then, leaving the caller
// waiting for ever.
QCoro::Task<QDBusMessage> call(QDBusConnection connection, QDBusMessage message, std::chrono::milliseconds timeout);

} // namespace DBusCall
