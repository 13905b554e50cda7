/*
 * Turns the signed distance between two instants into a short text: describe() settles the
 * direction, and amount() picks the unit from a count of seconds that must not be negative.
 */
#include "core/relative_time.h"

namespace RelativeTime {

namespace {

QString amount(qint64 seconds)
{
    constexpr qint64 minute = 60;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    if (seconds < minute)
        return QString::number(seconds) + QStringLiteral(" sec");
    if (seconds < hour)
        return QString::number(seconds / minute) + QStringLiteral(" min");
    if (seconds < day)
        return QString::number(seconds / hour) + QStringLiteral(" hr");
    // From here whole days decide: 13 days give "1 wk", 29 give "4 wk", 30 give "1 mo", 364 give
    // "12 mo".
    const qint64 days = seconds / day;
    if (days < 7)
        return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
    if (days < 30)
        return QString::number(days / 7) + QStringLiteral(" wk");
    if (days < 365)
        return QString::number(days / 30) + QStringLiteral(" mo");
    return QString::number(days / 365) + QStringLiteral(" yr");
}

} // namespace

QString describe(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return {};
    // Whole seconds, truncated toward zero, so a moment just past reads "0 sec ago".
    const qint64 elapsed = date.msecsTo(now) / 1000;
    // A date less than a second ahead also truncates to 0 and reads "0 sec ago".
    if (elapsed >= 0)
        return amount(elapsed) + QStringLiteral(" ago");
    return QStringLiteral("in ") + amount(-elapsed);
}

} // namespace RelativeTime
