#include "backend/auth_store.h"

#include "core/json.h"
#include "core/result.h"
#include "platform/keychain.h"

AuthStore &AuthStore::shared()
{
    static AuthStore *instance = new AuthStore;
    return *instance;
}

AuthStore::AuthStore(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<> AuthStore::restore()
{
    // The process's own store lives for the whole run, but one a test owns may go while the
    // keychain is being read.
    const auto alive = aliveGuard(this);
    const quint64 generation = m_generation;
    const std::optional<QString> token = co_await Keychain::read(jwtKey);
    if (!alive)
        co_return;
    std::optional<QString> email = token ? emailFromJWT(*token) : std::nullopt;
    if (!email)
        email = co_await Keychain::read(emailKey);
    if (!alive || generation != m_generation)
        co_return;
    // A stored text that is no token is no session.
    const std::optional<QString> usable = token && isValidToken(*token) ? token : std::nullopt;
    if (usable != m_jwt)
        ++m_generation;
    setJwtValue(usable);
    setEmail(token && !usable ? std::nullopt : email);
}

bool AuthStore::isValidToken(const QString &token)
{
    if (token.isEmpty())
        return false;
    for (const QChar ch : token) {
        if (ch.unicode() < 0x21 || ch.unicode() > 0x7E)
            return false;
    }
    return true;
}

bool AuthStore::setJWT(const QString &token)
{
    if (!isValidToken(token))
        return false;
    ++m_generation;
    const bool hadToken = m_jwt.has_value();
    setJwtValue(token);
    // Keychain calls run in order, so these writes land before any later sign-out's deletes.
    Keychain::write(jwtKey, token);
    if (const std::optional<QString> email = emailFromJWT(token)) {
        setEmail(email);
        Keychain::write(emailKey, *email);
    }
    if (!hadToken && m_refresher)
        m_refresher->start();
    if (!hadToken)
        emit sessionStarted();
    return true;
}

bool AuthStore::signIn(const QString &token, const std::optional<QString> &email)
{
    if (!setJWT(token))
        return false;
    if (email) {
        setEmail(email);
        Keychain::write(emailKey, *email);
    }
    return true;
}

void AuthStore::signOut()
{
    // Requests go out without a session and are refused while signed out, and each refusal signs
    // out again: that must not wipe the sign-in page the user is filling in.
    const bool sessionEnds = m_jwt.has_value();
    ++m_generation;
    setJwtValue(std::nullopt);
    setEmail(std::nullopt);
    Keychain::remove(jwtKey);
    Keychain::remove(emailKey);
    if (m_refresher)
        m_refresher->stop();
    if (m_webData) {
        if (sessionEnds)
            m_webData->clearAll();
        else
            m_webData->clearAllButOpenSignIn();
    }
}

void AuthStore::setEmail(const std::optional<QString> &email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
}

void AuthStore::setShowingSignIn(bool showing)
{
    if (showing == m_showingSignIn)
        return;
    m_showingSignIn = showing;
    emit showingSignInChanged();
}

void AuthStore::setJwtValue(const std::optional<QString> &jwt)
{
    if (jwt == m_jwt)
        return;
    m_jwt = jwt;
    emit jwtChanged();
}

std::optional<QString> AuthStore::emailFromJWT(const QString &token)
{
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QString payload = pieces.at(1);
    while (payload.size() % 4 != 0)
        payload.append(QLatin1Char('='));
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));

    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Characters outside Latin-1 turn into '?' above, which the strict decoder refuses.
    if (!decoded)
        return std::nullopt;
    const auto claims = Json::parseObject(*decoded);
    if (!claims)
        return std::nullopt;
    const QJsonValue email = claims->value(QStringLiteral("email"));
    if (email.isString())
        return email.toString();
    const QJsonValue primary = claims->value(QStringLiteral("primary_email_address"));
    if (primary.isString())
        return primary.toString();
    return std::nullopt;
}
