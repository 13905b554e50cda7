#include "eventtypes/slot_label.h"

#include <QRegularExpression>

#include <algorithm>

QDateTime startOfWeek(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return day.addDays(1 - day.dayOfWeek()).startOfDay();
}

namespace {

// The long date pattern with its year and the separators that only joined the year removed, and
// the full weekday and month names shortened: "dddd, MMMM d, yyyy" → "ddd, MMM d",
// "dddd, d. MMMM yyyy" → "ddd, d. MMM",
// "yyyy年M月d日dddd" → "M月d日ddd", "dddd, d MMMM yyyy 'г'." → "ddd, d MMM".
QString dateWithoutYear(QString pattern)
{
    // Quoted literals that stand beside the year ("'de' yyyy", "yyyy'年'") go with it.
    static const QRegularExpression year(
        QStringLiteral("(\\s*'[^']*'\\s*)?[\\s,./-]*y+[\u5e74\ub144]?[\\s,./-]*('[^']*'\\.?)?"));
    const QRegularExpressionMatch match = year.match(pattern);
    if (match.hasMatch()) {
        const bool atStart = match.capturedStart() == 0;
        const bool atEnd = match.capturedEnd() == pattern.size();
        QString joint;
        // A year between two parts leaves one space (or the separator after it) in its place.
        if (!atStart && !atEnd) {
            const QString gap = match.captured().trimmed();
            joint = gap.endsWith(QLatin1Char(',')) ? QStringLiteral(", ") : QStringLiteral(" ");
        }
        pattern.replace(match.capturedStart(), match.capturedLength(), joint);
    }
    pattern.replace(QStringLiteral("dddd"), QStringLiteral("ddd"));
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

} // namespace

QString timeWithoutSeconds(const QString &shortTimeFormat)
{
    // Seconds ("s", "ss") and their fraction ("ss.zzz") go with the separator before them; quoted
    // literals stay as they are.
    QString pattern;
    for (qsizetype i = 0; i < shortTimeFormat.size();) {
        const QChar c = shortTimeFormat.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype close = shortTimeFormat.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype end = close < 0 ? shortTimeFormat.size() : close + 1;
            pattern += shortTimeFormat.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('s')) {
            while (!pattern.isEmpty() && QStringLiteral(":.,\u2236 ").contains(pattern.back()))
                pattern.chop(1);
            while (i < shortTimeFormat.size() && QStringLiteral("sz.,").contains(shortTimeFormat.at(i)))
                ++i;
        } else {
            pattern += c;
            ++i;
        }
    }
    pattern = pattern.trimmed();
    if (!pattern.contains(QLatin1Char('h'), Qt::CaseInsensitive))
        return QStringLiteral("HH:mm");
    return pattern;
}

QString slotLabelPattern(const QLocale &locale)
{
    return dateWithoutYear(locale.dateFormat(QLocale::LongFormat)) + QStringLiteral(", ")
        + timeWithoutSeconds(locale.timeFormat(QLocale::ShortFormat));
}

QString slotLabel(const QDateTime &date, const QLocale &locale)
{
    return locale.toString(date.toLocalTime(), slotLabelPattern(locale));
}

double slotLengthSeconds(qint64 minutes)
{
    constexpr qint64 weekMinutes = 7 * 24 * 60;
    return double(std::clamp(minutes, -weekMinutes, weekMinutes) * 60);
}
