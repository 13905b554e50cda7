#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// The system keyring (Secret Service) holding the session: generic passwords of one service (the
// application id + ".auth"), keyed by account name. Stateless; failures are not reported beyond the
// results below, and a keyring that does not answer within the time-out counts as a failure.
//
// Calls run one at a time in the order they were made, so a delete that follows a write is never
// overtaken by it. Call from the GUI thread.
namespace Keychain {

inline constexpr auto timeout = std::chrono::seconds(10);

QString service();

// Points every call at another service, so tests that run side by side never share items.
void setServiceForTesting(const QString &service);

// The item's text, or nullopt when there is none, it is not UTF-8, or the keyring failed.
QCoro::Task<std::optional<QString>> read(QString key);
// True when the value is stored (a second write replaces the first in place).
QCoro::Task<bool> write(QString key, QString value);
// True when no such item remains (deleting a missing item succeeds).
QCoro::Task<bool> remove(QString key);

} // namespace Keychain
