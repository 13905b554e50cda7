#pragma once

// What the session state asks of the web side of signing in. The silent token refresher and the
// shared web profile implement these; the application delegate hands them to AuthStore.

// Keeps the session token fresh while a session exists.
class SessionRefresher {
public:
    virtual ~SessionRefresher() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The web views' stored state (cookies, HTTP cache, local storage) that a sign-in leaves behind.
class WebSessionData {
public:
    virtual ~WebSessionData() = default;
    // Removes everything; may complete later, nothing waits for it.
    virtual void clearAll() = 0;
    // The same when no session has ended: a sign-in page that is open keeps what the user has
    // entered in it, since its data is then a sign-in in progress, not a session's leftovers.
    virtual void clearAllButOpenSignIn() { clearAll(); }
};
