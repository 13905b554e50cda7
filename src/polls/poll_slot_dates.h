#pragma once

#include "eventtypes/slot_label.h" // slotLengthSeconds

#include <QDateTime>
#include <QString>

#include <optional>

// Slot texts of poll data turned into dates and labels. A slot is the ISO 8601 text of its start,
// normally with fractional seconds in UTC; the poll views compare slots as text and parse them only
// to draw, label or close on them.

// The instant of a slot text: first the internet date-time with a fraction, then without one; the
// zone is "Z" or a signed "hh:mm" offset. Anything looser (no zone, a space for the "T", a date
// alone, "+0100", ",5") gives nothing.
std::optional<QDateTime> isoToDate(const QString &text);

// Two lines for a column header, in the user's time zone: "Tue 3/4" above "3:30 PM". The patterns
// are fixed; only the words follow the locale. A text that does not parse is returned unchanged.
QString shortSlotLabel(const QString &slot);

// The label of a slot text as the tally, the footer and the sheets show it: the week grid's slot
// label of its instant, or the text itself when it does not parse.
QString slotTextLabel(const QString &slot);
