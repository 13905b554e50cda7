#pragma once

#include "eventtypes/busy_events.h"
#include "eventtypes/slot_label.h"
#include "eventtypes/slot_selection.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class CalendarAccess;
class CalendarSelectionStore;

// The one-week grid of quarter-hour cells on which the user picks meeting slots, without its
// drawing (WeekGridView draws it): the week shown, the busy events of that week, the state of each
// cell and the rules by which a click adds or removes a slot. The proposal window and the poll
// forms each own one.
//
// The grid owns no slots: it reads and edits the caller's SlotSelection. A slot is its start; it
// covers [start, start + slotDuration), the same length for every slot.
//
// Geometry: seven days from Monday (d = 0) to Sunday (d = 6); day d starts at the start of the
// calendar day d days after weekStart. Each day has 52 cells; cell i starts at the start of its
// day + (420 + 15 i) minutes and lasts 900 s: 07:00 … 19:45 on ordinary days, shifted by the
// change on a day when the clocks change. Every range is half-open.
//
// GUI thread only; nothing is deferred.
class WeekSlotPicker : public QObject {
    Q_OBJECT
public:
    enum class CellKind { Open, Busy, Selected, OnPoll, Past };
    Q_ENUM(CellKind)

    // A slot that exists already (on a poll): covers [id, id + slotDuration).
    struct ExistingMarker {
        QDateTime id;
        QString label; // drawn in the marker's first cell and put in the tooltip of every cell it covers
        friend bool operator==(const ExistingMarker &, const ExistingMarker &) = default;
    };
    using BusyEvent = ::BusyEvent;

    static constexpr int dayCount = 7;
    static constexpr int cellsPerDay = 52;
    static constexpr int cellsPerHour = 4;
    static constexpr qint64 firstCellSeconds = 420 * 60;
    static constexpr qint64 cellSeconds = 900;

    // One cell as worked out for a redraw.
    struct Cell {
        qint64 startMs = 0;
        CellKind kind = CellKind::Open;
        int marker = -1; // index of the first marker covering the cell, or -1
        int busy = -1;   // index of the first busy event covering the cell, or -1
    };
    // Every cell of the shown week, day by day.
    struct WeekCells {
        std::array<Cell, dayCount * cellsPerDay> cells;
        const Cell &at(int day, int index) const { return cells[size_t(day * cellsPerDay + index)]; }
    };

    using Clock = std::function<QDateTime()>;

    // `selectedSlots` is the caller's and must outlive the grid; so must the two stores. The grid
    // opens on the current week with no busy events; the first load comes when it is shown.
    WeekSlotPicker(SlotSelection &selectedSlots, double slotDuration, bool enabled,
                   QList<ExistingMarker> existingMarkers, CalendarAccess &calendarAccess,
                   CalendarSelectionStore &calendarSelection, QObject *parent = nullptr);

    SlotSelection &selectedSlots() const { return m_selected; }
    double slotDuration() const { return m_slotDuration; }
    bool enabled() const { return m_enabled; }
    const QList<ExistingMarker> &existingMarkers() const { return m_markers; }
    // The caller changes these as its own state changes; none reloads the busy events.
    void setSlotDuration(double seconds);
    void setEnabled(bool enabled);
    void setExistingMarkers(const QList<ExistingMarker> &markers);

    // Monday 00:00 of the week shown.
    const QDateTime &weekStart() const { return m_weekStart; }
    const QList<BusyEvent> &busyEvents() const { return m_busy; }
    // How many calendars the last busy load queried.
    int calendarsUsed() const { return m_calendarsUsed; }

    // The current time; tests fix it.
    QDateTime now() const { return m_clock(); }
    void setClock(Clock clock);

    QDateTime dayStart(int day) const;
    QDateTime cellStart(int day, int index) const;

    // The state of the cell that starts at cellStart; the first rule that holds decides: past (it
    // has begun), selected (wholly inside a chosen slot), on poll (overlaps a marker's slot), busy
    // (overlaps a busy event), open.
    CellKind cellKind(const QDateTime &cellStart) const;
    CellKind cellKind(const QDateTime &cellStart, const QDateTime &now) const;
    // The first marker, in the caller's order, whose slot overlaps the cell; null if none.
    const ExistingMarker *existingAt(const QDateTime &cellStart) const;
    // The first busy event, in the store's order, that overlaps the cell; null if none.
    const BusyEvent *busyAt(const QDateTime &cellStart) const;
    // Every cell of the shown week at once, by the same rules (what a redraw uses).
    WeekCells cells(const QDateTime &now) const;

    // A click on the cell that starts at cellStart. Nothing happens while disabled, for a cell that
    // has begun or one a marker covers. A click inside a chosen slot removes that slot. Otherwise a
    // slot starting here is added unless it would overlap a busy event, a marker's slot or another
    // chosen slot. A refused click gives no feedback.
    void handleTap(const QDateTime &cellStart);

    // Reads the busy events of the shown week from the calendar store, synchronously. The grid view
    // calls it when it is shown; the week actions call it when the week changes.
    void loadBusy();

    void showPreviousWeek();
    void showNextWeek();
    // Back to the current week; nothing happens (and nothing loads) when it is already shown.
    void showThisWeek();

signals:
    // Anything a redraw shows changed: the week, the busy events, the duration, the enabled flag or
    // the markers. Changes of the selection come from SlotSelection::changed.
    void changed();

private:
    void setWeekStart(const QDateTime &weekStart);
    qint64 slotMs() const;

    SlotSelection &m_selected;
    double m_slotDuration;
    bool m_enabled;
    QList<ExistingMarker> m_markers;
    CalendarAccess &m_calendarAccess;
    CalendarSelectionStore &m_calendarSelection;
    Clock m_clock;
    QDateTime m_weekStart;
    QList<BusyEvent> m_busy;
    int m_calendarsUsed = 0;
};
