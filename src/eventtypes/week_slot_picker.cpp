#include "eventtypes/week_slot_picker.h"

#include "calendar/calendar_access.h"

#include <cmath>

namespace {

constexpr qint64 cellMs = WeekSlotPicker::cellSeconds * 1000;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

qint64 ceilDiv(qint64 a, qint64 b)
{
    return -floorDiv(-a, b);
}

// The cells [lo, hi) of a day (first cell starting at `base`) that overlap [from, to).
std::pair<int, int> overlapping(qint64 base, qint64 from, qint64 to)
{
    const qint64 lo = std::max<qint64>(0, floorDiv(from - base, cellMs));
    const qint64 hi = std::min<qint64>(WeekSlotPicker::cellsPerDay, ceilDiv(to - base, cellMs));
    return {int(std::min<qint64>(lo, WeekSlotPicker::cellsPerDay)), int(std::max<qint64>(hi, 0))};
}

// The cells [lo, hi) of a day that lie wholly inside [from, to).
std::pair<int, int> inside(qint64 base, qint64 from, qint64 to)
{
    const qint64 lo = std::max<qint64>(0, ceilDiv(from - base, cellMs));
    const qint64 hi = std::min<qint64>(WeekSlotPicker::cellsPerDay, floorDiv(to - base, cellMs));
    return {int(std::min<qint64>(lo, WeekSlotPicker::cellsPerDay)), int(std::max<qint64>(hi, 0))};
}

bool overlaps(qint64 aFrom, qint64 aTo, qint64 bFrom, qint64 bTo)
{
    return aFrom < bTo && bFrom < aTo;
}

} // namespace

WeekSlotPicker::WeekSlotPicker(SlotSelection &selectedSlots, double slotDuration, bool enabled,
                               QList<ExistingMarker> existingMarkers, CalendarAccess &calendarAccess,
                               CalendarSelectionStore &calendarSelection, QObject *parent)
    : QObject(parent),
      m_selected(selectedSlots),
      m_slotDuration(slotDuration),
      m_enabled(enabled),
      m_markers(std::move(existingMarkers)),
      m_calendarAccess(calendarAccess),
      m_calendarSelection(calendarSelection),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    m_weekStart = startOfWeek(now());
}

void WeekSlotPicker::setSlotDuration(double seconds)
{
    if (seconds == m_slotDuration)
        return;
    m_slotDuration = seconds;
    emit changed();
}

void WeekSlotPicker::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

void WeekSlotPicker::setExistingMarkers(const QList<ExistingMarker> &markers)
{
    if (markers == m_markers)
        return;
    m_markers = markers;
    emit changed();
}

void WeekSlotPicker::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 WeekSlotPicker::slotMs() const
{
    return std::llround(m_slotDuration * 1000.0);
}

QDateTime WeekSlotPicker::dayStart(int day) const
{
    // Calendar days, not 86,400 s steps: a day that is 23 or 25 hours long moves no later day.
    return m_weekStart.toLocalTime().date().addDays(day).startOfDay();
}

QDateTime WeekSlotPicker::cellStart(int day, int index) const
{
    return dayStart(day).addSecs(firstCellSeconds + cellSeconds * index);
}

WeekSlotPicker::CellKind WeekSlotPicker::cellKind(const QDateTime &cellStart) const
{
    return cellKind(cellStart, now());
}

WeekSlotPicker::CellKind WeekSlotPicker::cellKind(const QDateTime &cellStart, const QDateTime &now) const
{
    const qint64 start = cellStart.toMSecsSinceEpoch();
    const qint64 end = start + cellMs;
    if (start < now.toMSecsSinceEpoch())
        return CellKind::Past;
    const qint64 length = slotMs();
    for (const QDateTime &slot : m_selected.starts()) {
        const qint64 s = slot.toMSecsSinceEpoch();
        if (s <= start && end <= s + length)
            return CellKind::Selected;
    }
    if (existingAt(cellStart))
        return CellKind::OnPoll;
    if (busyAt(cellStart))
        return CellKind::Busy;
    return CellKind::Open;
}

const WeekSlotPicker::ExistingMarker *WeekSlotPicker::existingAt(const QDateTime &cellStart) const
{
    const qint64 start = cellStart.toMSecsSinceEpoch();
    const qint64 length = slotMs();
    for (const ExistingMarker &marker : m_markers) {
        const qint64 id = marker.id.toMSecsSinceEpoch();
        if (overlaps(id, id + length, start, start + cellMs))
            return &marker;
    }
    return nullptr;
}

const WeekSlotPicker::BusyEvent *WeekSlotPicker::busyAt(const QDateTime &cellStart) const
{
    const qint64 start = cellStart.toMSecsSinceEpoch();
    for (const BusyEvent &event : m_busy) {
        if (overlaps(event.start.toMSecsSinceEpoch(), event.end.toMSecsSinceEpoch(), start, start + cellMs))
            return &event;
    }
    return nullptr;
}

WeekSlotPicker::WeekCells WeekSlotPicker::cells(const QDateTime &now) const
{
    // Each range is mapped onto the cells it touches, day by day, so the work grows with the
    // number of events plus the number of cells rather than their product.
    WeekCells week;
    std::array<qint64, dayCount> base{};
    for (int d = 0; d < dayCount; ++d) {
        base[size_t(d)] = dayStart(d).toMSecsSinceEpoch() + firstCellSeconds * 1000;
        for (int i = 0; i < cellsPerDay; ++i)
            week.cells[size_t(d * cellsPerDay + i)].startMs = base[size_t(d)] + i * cellMs;
    }
    const qint64 weekFrom = base[0] - firstCellSeconds * 1000;
    const qint64 weekTo = base[dayCount - 1] + cellsPerDay * cellMs;
    const qint64 length = slotMs();

    auto mark = [&](qint64 from, qint64 to, int index, int Cell::*field) {
        if (to <= weekFrom || from >= weekTo)
            return;
        for (int d = 0; d < dayCount; ++d) {
            const auto [lo, hi] = overlapping(base[size_t(d)], from, to);
            for (int i = lo; i < hi; ++i) {
                Cell &cell = week.cells[size_t(d * cellsPerDay + i)];
                if (cell.*field < 0)
                    cell.*field = index;
            }
        }
    };
    for (int k = 0; k < m_markers.size(); ++k) {
        const qint64 id = m_markers[k].id.toMSecsSinceEpoch();
        mark(id, id + length, k, &Cell::marker);
    }
    for (int k = 0; k < m_busy.size(); ++k)
        mark(m_busy[k].start.toMSecsSinceEpoch(), m_busy[k].end.toMSecsSinceEpoch(), k, &Cell::busy);

    std::array<bool, dayCount * cellsPerDay> selected{};
    for (const QDateTime &slot : m_selected.starts()) {
        const qint64 s = slot.toMSecsSinceEpoch();
        if (s + length <= weekFrom || s >= weekTo)
            continue;
        for (int d = 0; d < dayCount; ++d) {
            const auto [lo, hi] = inside(base[size_t(d)], s, s + length);
            for (int i = lo; i < hi; ++i)
                selected[size_t(d * cellsPerDay + i)] = true;
        }
    }

    const qint64 nowMs = now.toMSecsSinceEpoch();
    for (size_t c = 0; c < week.cells.size(); ++c) {
        Cell &cell = week.cells[c];
        if (cell.startMs < nowMs)
            cell.kind = CellKind::Past;
        else if (selected[c])
            cell.kind = CellKind::Selected;
        else if (cell.marker >= 0)
            cell.kind = CellKind::OnPoll;
        else if (cell.busy >= 0)
            cell.kind = CellKind::Busy;
        else
            cell.kind = CellKind::Open;
    }
    return week;
}

void WeekSlotPicker::handleTap(const QDateTime &cellStart)
{
    if (!m_enabled)
        return;
    const qint64 start = cellStart.toMSecsSinceEpoch();
    if (start < now().toMSecsSinceEpoch())
        return;
    if (existingAt(cellStart))
        return;
    const qint64 length = slotMs();
    for (const QDateTime &slot : m_selected.starts()) {
        const qint64 s = slot.toMSecsSinceEpoch();
        if (s <= start && start < s + length) {
            m_selected.remove(QDateTime(slot));
            return;
        }
    }
    const qint64 end = start + length;
    for (const BusyEvent &event : m_busy) {
        if (overlaps(start, end, event.start.toMSecsSinceEpoch(), event.end.toMSecsSinceEpoch()))
            return;
    }
    for (const ExistingMarker &marker : m_markers) {
        const qint64 id = marker.id.toMSecsSinceEpoch();
        if (overlaps(start, end, id, id + length))
            return;
    }
    for (const QDateTime &slot : m_selected.starts()) {
        const qint64 s = slot.toMSecsSinceEpoch();
        if (overlaps(start, end, s, s + length))
            return;
    }
    m_selected.insert(cellStart);
}

void WeekSlotPicker::loadBusy()
{
    BusyEvents::Week week = BusyEvents::load(m_calendarAccess.store(), m_calendarSelection, m_weekStart);
    m_busy = std::move(week.events);
    m_calendarsUsed = week.calendarsUsed;
    emit changed();
}

void WeekSlotPicker::setWeekStart(const QDateTime &weekStart)
{
    if (!weekStart.isValid() || weekStart == m_weekStart)
        return;
    m_weekStart = weekStart;
    loadBusy();
}

void WeekSlotPicker::showPreviousWeek()
{
    // addDays keeps the wall-clock time, so the week stays on Monday 00:00 across clock changes.
    setWeekStart(m_weekStart.addDays(-7));
}

void WeekSlotPicker::showNextWeek()
{
    setWeekStart(m_weekStart.addDays(7));
}

void WeekSlotPicker::showThisWeek()
{
    setWeekStart(startOfWeek(now()));
}
