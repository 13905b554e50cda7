#pragma once

// Stand-in for the week grid's slot label until the grid lands; removed then.
#include <QDateTime>
#include <QLocale>

inline QString slotLabel(const QDateTime &date)
{
    return QLocale().toString(date.toLocalTime(), QStringLiteral("ddd, MMM d, h:mm AP"));
}
