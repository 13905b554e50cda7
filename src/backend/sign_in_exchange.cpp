/*
 * Turns sessions, comment mode, pins and sheet positions into single text lines and back. Each
 * writer has a reader that must change with it, since the two run in different processes. Readers
 * answer nullopt for a line they cannot accept, so a caller can try one after another on the same
 * line. No state is kept between calls, and the line feed is left to the caller.
 */
#include "backend/sign_in_exchange.h"

#include "backend/auth_store.h"
#include "core/json.h"


QByteArray SignInExchange::sessionLine(const Session &session)
{
    // Compact JSON escapes every line feed, so the session is one line whatever the e-mail holds.
    return Json::Writer().set(QStringLiteral("jwt"), session.token).setOptional(QStringLiteral("email"), session.email).toBytes();
}

std::optional<SignInExchange::Session> SignInExchange::readSessionLine(const QByteArray &line)
{
    const Result<Session> session = Json::decode<Session>(line, [](Json::Reader &reader) {
        return Session{reader.string(QStringLiteral("jwt")), reader.optString(QStringLiteral("email"))};
    });
    // The order matters: the token may only be looked at once decoding has succeeded. A
    // well-formed object whose token AuthStore refuses counts as no session.
    if (!session || !AuthStore::isValidToken(session->token))
        return std::nullopt;
    return *session;
}

QByteArray SignInExchange::commentsLine(const CommentMode &mode)
{
    return QByteArrayLiteral("comments ") + (mode.active ? '1' : '0') + ' ' + QByteArray::number(mode.counter);
}

std::optional<SignInExchange::CommentMode> SignInExchange::readCommentsLine(const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    // Splitting keeps empty pieces, so a doubled blank gives four words and is refused. "comments
    // 1 7" reads as active with counter 7.
    if (words.size() != 3 || words[0] != "comments" || (words[1] != "0" && words[1] != "1"))
        return std::nullopt;
    bool ok = false;
    const int counter = words[2].toInt(&ok);
    // Zero is valid here: nothing has been pinned yet.
    if (!ok || counter < 0)
        return std::nullopt;
    return CommentMode{words[1] == "1", counter};
}

QByteArray SignInExchange::pinLine(const Pin &pin)
{
    // Compact JSON escapes every line feed of the text.
    return QByteArrayLiteral("pin ")
        + Json::Writer()
              .set(QStringLiteral("n"), pin.n)
              .set(QStringLiteral("x"), pin.x)
              .set(QStringLiteral("y"), pin.y)
              .set(QStringLiteral("text"), pin.text)
              .toBytes();
}

std::optional<SignInExchange::Pin> SignInExchange::readPinLine(const QByteArray &line)
{
    if (!line.startsWith("pin "))
        return std::nullopt;
    // Skips the four bytes of "pin ", leaving just the JSON object.
    const Result<Pin> pin = Json::decode<Pin>(line.mid(4), [](Json::Reader &reader) {
        return Pin{int(reader.integer(QStringLiteral("n"))), reader.number(QStringLiteral("x")),
                   reader.number(QStringLiteral("y")), reader.string(QStringLiteral("text"))};
    });
    // Unlike the counter, a pin's own number starts at 1.
    if (!pin || pin->n <= 0)
        return std::nullopt;
    return *pin;
}

QByteArray SignInExchange::showCommand(const QPoint &topLeft)
{
    return QByteArrayLiteral("show ") + QByteArray::number(topLeft.x()) + ' ' + QByteArray::number(topLeft.y());
}

std::optional<QPoint> SignInExchange::readShowCommand(const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 3 || words[0] != "show")
        return std::nullopt;
    bool xOk = false;
    bool yOk = false;
    const int x = words[1].toInt(&xOk);
    const int y = words[2].toInt(&yOk);
    // Negative coordinates pass: "show -20 40" gives QPoint(-20, 40).
    if (!xOk || !yOk)
        return std::nullopt;
    return QPoint(x, y);
}
