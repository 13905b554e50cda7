#include "core/iso_date.h"

#include <QRegularExpression>

namespace IsoDate {

namespace {

// Writes the instant as "yyyy-MM-ddTHH:mm:ss[.zzz]Z" with integer arithmetic alone. A sync cycle
// writes thousands of these, and a format string through QDateTime costs microseconds each.
// Instants outside years 1-9999 (and invalid ones) go the slow way, which writes them as Qt does
// (Qt has no year 0).
void appendUtcText(QString &out, qint64 ms, bool milliseconds)
{
    static constexpr qint64 msPerDay = 86'400'000;
    // 0001-01-01T00:00:00Z and 10000-01-01T00:00:00Z.
    static constexpr qint64 firstMs = -62'135'596'800'000;
    static constexpr qint64 endMs = 253'402'300'800'000;
    if (ms < firstMs || ms >= endMs) {
        const QString format = milliseconds ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz") : QStringLiteral("yyyy-MM-ddTHH:mm:ss");
        out += QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(format) + QLatin1Char('Z');
        return;
    }

    qint64 days = ms / msPerDay;
    qint64 inDay = ms % msPerDay;
    if (inDay < 0) {
        inDay += msPerDay;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian, as QDate counts).
    const qint64 z = days + 719'468;
    const qint64 era = (z >= 0 ? z : z - 146'096) / 146'097;
    const qint64 doe = z - era * 146'097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));

    const qsizetype at = out.size();
    out.resize(at + (milliseconds ? 24 : 20));
    QChar *p = out.data() + at;
    auto put = [&p](int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            p[i] = QChar(char16_t(u'0' + value % 10));
        p += width;
    };
    put(year, 4);
    *p++ = u'-';
    put(month, 2);
    *p++ = u'-';
    put(day, 2);
    *p++ = u'T';
    put(int(inDay / 3'600'000), 2);
    *p++ = u':';
    put(int(inDay / 60'000 % 60), 2);
    *p++ = u':';
    put(int(inDay / 1000 % 60), 2);
    if (milliseconds) {
        *p++ = u'.';
        put(int(inDay % 1000), 3);
    }
    *p = u'Z';
}

QString utcText(qint64 ms, bool milliseconds)
{
    QString text;
    appendUtcText(text, ms, milliseconds);
    return text;
}

QString utcText(const QDateTime &time, bool milliseconds)
{
    // An invalid time is written as Qt writes it: nothing but the zone letter.
    if (!time.isValid())
        return QStringLiteral("Z");
    return utcText(time.toMSecsSinceEpoch(), milliseconds);
}

} // namespace

QString withMilliseconds(const QDateTime &time)
{
    return utcText(time, true);
}

QString wholeSeconds(const QDateTime &time)
{
    return utcText(time, false);
}

QString wholeSeconds(qint64 msSinceEpoch)
{
    return utcText(msSinceEpoch, false);
}

void appendWholeSeconds(QString &out, qint64 msSinceEpoch)
{
    appendUtcText(out, msSinceEpoch, false);
}

std::optional<QDateTime> parse(const QString &text, Fraction fraction, Zone zone)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|([+-])(\d{2}):?(\d{2}))$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    const bool hasFraction = m.capturedLength(7) > 0;
    if ((fraction == Fraction::Required && !hasFraction) || (fraction == Fraction::Forbidden && hasFraction))
        return std::nullopt;
    const bool utc = m.captured(8) == QLatin1String("Z");
    if (!utc && zone == Zone::UtcOnly)
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    if (hasFraction)
        msec = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    if (!utc) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime result(date, time, Qt::OffsetFromUTC, offsetSeconds);
    return result.toUTC();
}

} // namespace IsoDate
