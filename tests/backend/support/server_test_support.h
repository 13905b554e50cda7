#pragma once

// Shared by the backend client tests: a development backend on loopback, a session store of the
// test's own, and a way to wait for an operation and keep what it threw.

#include "backend/auth_store.h"
#include "backend/server_client.h"
#include "devserver/dev_account.h"
#include "devserver/dev_calendar_sync.h"
#include "devserver/dev_claude.h"
#include "devserver/dev_identities.h"
#include "devserver/dev_polls.h"
#include "devserver/dev_proposals.h"
#include "devserver/dev_server.h"
#include "platform/keychain.h"

#include <QCoroTask>
#include <QTest>

#include <memory>
#include <optional>
#include <type_traits>

// What one operation ended with: its value, the ServerError it threw, or (a test failure) another
// exception's text.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::optional<ServerError> error;
    QString otherException;

    bool ok() const { return value.has_value(); }
    // "ok", or the display text of what was thrown.
    QString text() const { return ok() ? QStringLiteral("ok") : error ? describe(*error) : otherException; }
};

template <>
struct Outcome<void> {
    bool succeeded = false;
    std::optional<ServerError> error;
    QString otherException;

    bool ok() const { return succeeded; }
    QString text() const { return ok() ? QStringLiteral("ok") : error ? describe(*error) : otherException; }
};

namespace TestSupport {

template <class T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.succeeded = true;
        } else {
            outcome.value = co_await std::move(task);
        }
    } catch (const ServerError &e) {
        outcome.error = e;
    } catch (const std::exception &e) {
        outcome.otherException = QStringLiteral("unexpected exception: ") + QString::fromUtf8(e.what());
    }
    co_return outcome;
}

// Runs the operation to its end on a nested event loop (tests only).
template <class T>
Outcome<T> await(QCoro::Task<T> task)
{
    return QCoro::waitFor(capture(std::move(task)));
}

inline void storeToken(const std::optional<QString> &token)
{
    if (token)
        QVERIFY(QCoro::waitFor(Keychain::write(AuthStore::jwtKey, *token)));
    else
        QVERIFY(QCoro::waitFor(Keychain::remove(AuthStore::jwtKey)));
}

inline void clearKeychain()
{
    QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
    QCoro::waitFor(Keychain::remove(AuthStore::emailKey));
}

} // namespace TestSupport

// A development backend listening on a free loopback port, with clients pointed at it that sign
// out a session store of the test's own.
class BackendFixture {
public:
    DevServer server;
    AuthStore auth;

    BackendFixture() { m_listening = server.listen(0); }
    bool listening() const { return m_listening; }

    // `prefix` puts the client's base URL under a path, where a test adds routes of its own with
    // canned replies ("/canned" → "/canned/api/identities").
    ServerClient::Options options(const QString &prefix = {}) const
    {
        ServerClient::Options o;
        o.baseUrl = server.baseUrl();
        if (!prefix.isEmpty())
            o.baseUrl.setPath(prefix);
        o.authStore = const_cast<AuthStore *>(&auth);
        return o;
    }

    std::unique_ptr<ServerClient> client(const QString &prefix = {}) const
    {
        return std::make_unique<ServerClient>(options(prefix));
    }

    // Signs in with a token this backend accepts; the token reaches the keychain before any
    // later request reads it.
    QString signIn(const QString &email = QStringLiteral("ann@example.com"))
    {
        const QString token = server.issueToken(email);
        auth.setJWT(token);
        return token;
    }

    DevCalendarSync &calendar() { return DevCalendarSync::of(server); }
    DevIdentities &identities() { return DevIdentities::of(server); }
    DevPolls &polls() { return DevPolls::of(server); }
    DevProposals &proposals() { return DevProposals::of(server); }
    DevAccount &account() { return DevAccount::of(server); }
    DevClaude &claude() { return DevClaude::of(server); }
    const DevRequest &lastRequest() const { return server.requests().last(); }

    // A route that always gives the same reply.
    void addCanned(const QByteArray &method, const QString &path, DevResponse response)
    {
        server.addRoute(method, path, [response](const DevRequest &, const QStringList &) { return response; });
    }

private:
    bool m_listening = false;
};
