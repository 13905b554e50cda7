#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// ISO 8601 dates in UTC, the two text forms the program writes, and strict parsers.
namespace IsoDate {

// "2026-03-01T09:30:00.000Z": every date the backend client sends, slot texts.
QString withMilliseconds(const QDateTime &time);
// "2026-03-01T09:30:00Z": blocker start and end, the mirror's source keys and stamps.
QString wholeSeconds(const QDateTime &time);
// The same of an instant in milliseconds since the epoch (no QDateTime to make on the way).
QString wholeSeconds(qint64 msSinceEpoch);
// The same written at the end of `out`, for callers that build many keys in one buffer.
void appendWholeSeconds(QString &out, qint64 msSinceEpoch);

enum class Fraction {
    Required,  // "…:00.123Z" only
    Forbidden, // "…:00Z" only
    Optional,  // either
};

enum class Zone {
    UtcOnly,      // the text must end in "Z"
    UtcOrOffset,  // "Z" or a numeric offset "+02:00" / "-0530"
};

// Parses "yyyy-MM-ddTHH:mm:ss[.f…](Z|±hh:mm)" as the caller's rules allow. A fraction has one to
// nine digits and is cut to milliseconds. Anything else (a space for the "T", a missing zone, an
// impossible date, seconds past 59) gives nullopt. The result is in UTC.
std::optional<QDateTime> parse(const QString &text, Fraction fraction, Zone zone = Zone::UtcOnly);

} // namespace IsoDate
