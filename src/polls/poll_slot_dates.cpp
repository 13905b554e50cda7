/*
 * Turns slot texts into instants and labels; both label functions go through isoToDate and show
 * the text itself when it yields nothing.
 */
#include "polls/poll_slot_dates.h"

#include "core/iso_date.h"
#include "eventtypes/slot_label.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

std::optional<QDateTime> isoToDate(const QString &text)
{
    // The date kit also takes an offset without its colon; the slot form does not.
    static const QRegularExpression internetDateTime(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})$)"));
    // Checks the shape only: a month of 13 passes here and is left to the parser.
    if (!internetDateTime.match(text).hasMatch())
        return std::nullopt;
    if (auto withFraction = IsoDate::parse(text, IsoDate::Fraction::Required, IsoDate::Zone::UtcOrOffset))
        return withFraction;
    return IsoDate::parse(text, IsoDate::Fraction::Forbidden, IsoDate::Zone::UtcOrOffset);
}

QString shortSlotLabel(const QString &slot)
{
    const std::optional<QDateTime> date = isoToDate(slot);
    if (!date)
        return slot;
    // Converted before formatting, so the day can shift: a slot at 23:30Z on 3/4 is labelled 3/5
    // for a user at +01:00.
    const QDateTime local = date->toLocalTime();
    const QLocale locale;
    return locale.toString(local, QStringLiteral("ddd M/d")) + QLatin1Char('\n')
           + locale.toString(local, QStringLiteral("h:mm AP"));
}

QString slotTextLabel(const QString &slot)
{
    const std::optional<QDateTime> date = isoToDate(slot);
    return date ? slotLabel(*date) : slot;
}
