/*
 * Builds the backend client's errors and turns caught ones into text. The named constructors each
 * fix a kind, with status 0 where no HTTP status applies, and the private state feeds two
 * wordings: defaultText() keeps the whole text, while describe() shortens a detailed HTTP error.
 * The overloads taking an exception_ptr rethrow it to find its type, and let no exception of that
 * rethrow out.
 */
#include "backend/server_error.h"

#include <QTextBoundaryFinder>

namespace {

constexpr int detailLength = 160;

// The first `count` extended grapheme clusters of `text`, so a cut never splits a character.
QString firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // A text with fewer clusters than `count` runs out of boundaries here and comes back
        // whole: "abc" with 160 ends on the fourth step.
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

} // namespace

ServerError::ServerError(Kind kind, int status, QString text)
    : m_kind(kind)
    , m_status(status)
    , m_text(std::move(text))
{
    // Must follow the initialisers, because describe() reads the kind, status and text back from
    // this object.
    m_what = describe(*this).toUtf8();
}

ServerError ServerError::http(int status)
{
    return ServerError(Kind::Http, status, {});
}

ServerError ServerError::httpDetail(int status, QString body)
{
    return ServerError(Kind::HttpDetail, status, std::move(body));
}

ServerError ServerError::decoding(QString diagnostic)
{
    return ServerError(Kind::Decoding, 0, std::move(diagnostic));
}

ServerError ServerError::transport(QString description)
{
    return ServerError(Kind::Transport, 0, std::move(description));
}

ServerError ServerError::decoderError(QString message)
{
    return ServerError(Kind::DecoderError, 0, std::move(message));
}

QString ServerError::defaultText() const
{
    switch (m_kind) {
    case Kind::Http:
        return QStringLiteral("http(%1)").arg(m_status);
    case Kind::HttpDetail:
        // Both values go into one arg() call, so a "%1" inside the reply body is not taken for a
        // placeholder.
        return QStringLiteral("httpDetail(%1, \"%2\")").arg(QString::number(m_status), m_text);
    case Kind::Decoding:
        return QStringLiteral("decoding");
    case Kind::Transport:
        return m_text.isEmpty() ? QStringLiteral("transport") : m_text;
    case Kind::DecoderError:
        return m_text;
    }
    return {};
}

QString describe(const ServerError &error)
{
    // Status 503 with body "Busy" gives "HTTP 503 Busy" here, but httpDetail(503, "Busy") from
    // defaultText().
    if (error.kind() == ServerError::Kind::HttpDetail)
        return QStringLiteral("HTTP ") + QString::number(error.status()) + QLatin1Char(' ')
            + firstCharacters(error.text(), detailLength);
    return error.defaultText();
}

QString describe(const std::exception &error)
{
    if (const auto *server = dynamic_cast<const ServerError *>(&error))
        return describe(*server);
    return QString::fromUtf8(error.what());
}

QString describe(const std::exception_ptr &error)
{
    try {
        // Rethrowing a null pointer is undefined, so null skips to the fallback text, as does an
        // exception not derived from std::exception.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describe(e);
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QString defaultText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ServerError &e) {
        // Caught ahead of std::exception, its base, which would otherwise take it and lose the
        // defaultText() wording.
        return e.defaultText();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

bool isUnauthorized(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ServerError &e) {
        // The kind is tested too, so only errors carrying an HTTP status can match; null gives
        // false.
        return (e.kind() == ServerError::Kind::Http || e.kind() == ServerError::Kind::HttpDetail) && e.status() == 401;
    } catch (...) {
    }
    return false;
}
