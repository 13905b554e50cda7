/*
 * Edits a set of slot starts and emits changed() after the edit, so listeners already read the new
 * contents; inserting a present start, removing an absent one or clearing an empty set emits
 * nothing.
 */
#include "eventtypes/slot_selection.h"

#include <algorithm>

void SlotSelection::setStarts(const QSet<QDateTime> &starts)
{
    if (starts == m_starts)
        return;
    m_starts = starts;
    emit changed();
}

void SlotSelection::insert(const QDateTime &start)
{
    if (m_starts.contains(start))
        return;
    m_starts.insert(start);
    emit changed();
}

void SlotSelection::remove(const QDateTime &start)
{
    if (m_starts.remove(start))
        emit changed();
}

void SlotSelection::clear()
{
    if (m_starts.isEmpty())
        return;
    m_starts.clear();
    emit changed();
}

QList<QDateTime> SlotSelection::ascending() const
{
    QList<QDateTime> out(m_starts.cbegin(), m_starts.cend());
    std::sort(out.begin(), out.end());
    return out;
}
