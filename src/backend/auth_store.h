#pragma once

#include "backend/session_hooks.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// Who is signed in: the session token, the user's e-mail for display, and the flag that asks the
// interface to show the sign-in sheet. The token reaches the backend only through its keychain
// item, which the backend client reads for every request.
class AuthStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY jwtChanged)
    Q_PROPERTY(QString email READ emailText NOTIFY emailChanged)
    Q_PROPERTY(bool showingSignIn READ showingSignIn WRITE setShowingSignIn NOTIFY showingSignInChanged)
public:
    static inline const QString jwtKey = QStringLiteral("clerk_session_jwt");
    static inline const QString emailKey = QStringLiteral("clerk_session_email");

    // The one session of the process.
    static AuthStore &shared();

    // Only shared() and tests make one.
    explicit AuthStore(QObject *parent = nullptr);

    // Reads the stored session from the keychain. A setJWT or signOut that happens while the
    // keychain is being read wins over what was stored.
    QCoro::Task<> restore();

    const std::optional<QString> &jwt() const { return m_jwt; }
    bool isSignedIn() const { return m_jwt.has_value(); }
    const std::optional<QString> &email() const { return m_email; }
    QString emailText() const { return m_email.value_or(QString()); }
    bool showingSignIn() const { return m_showingSignIn; }
    // Changes with every session change (a sign-in, a sign-out, a session restored from the
    // keychain): a reply to a request built under another generation says nothing about the
    // session of now.
    quint64 generation() const { return m_generation; }

    // Installs a new session token; the first token of a session starts the refresher. A text
    // that is no token (see isValidToken) is refused: false, and nothing changes.
    bool setJWT(const QString &token);
    // Installs what the sign-in page handed over: the token as setJWT does, and the e-mail, which
    // wins over the one read from the token and is stored too. False when the token is refused.
    bool signIn(const QString &token, const std::optional<QString> &email);
    // Ends the session: forgets token and e-mail, deletes both keychain items, stops the refresher
    // and clears the web views' stored data (without a session to end, an open sign-in page keeps
    // its own). showingSignIn is left as it is.
    void signOut();
    void setEmail(const std::optional<QString> &email);
    void setShowingSignIn(bool showing);

    void setRefresher(SessionRefresher *refresher) { m_refresher = refresher; }
    void setWebSessionData(WebSessionData *webData) { m_webData = webData; }

    // The "email" claim of the token's payload, else "primary_email_address"; the signature and
    // expiry are not looked at.
    static std::optional<QString> emailFromJWT(const QString &token);

    // Whether a text may be used as a session token: not empty, visible ASCII only (no white
    // space, no control characters), so it can never add to or break a request header.
    static bool isValidToken(const QString &token);

signals:
    void jwtChanged();
    // A session began (setJWT while signed out); a session read back from the keychain is none.
    void sessionStarted();
    void emailChanged();
    void showingSignInChanged();

private:
    void setJwtValue(const std::optional<QString> &jwt);

    std::optional<QString> m_jwt;
    std::optional<QString> m_email;
    bool m_showingSignIn = false;
    // Counts setJWT and signOut calls, so a slow restore never undoes a newer session.
    quint64 m_generation = 0;
    SessionRefresher *m_refresher = nullptr;
    WebSessionData *m_webData = nullptr;
};
