#pragma once

#include "eventtypes/week_slot_picker.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

// Draws a WeekSlotPicker and forwards its clicks: a header with the week navigation and the colour
// legend, a row of day headers, and one custom-painted area (hour gutter and seven day columns of
// 52 quarter-hour cells, 12 px each) in a vertical scroll area. The cell area paints, hit-tests
// and answers tooltips itself. Everything is worked out again on each redraw, "past" included,
// from the picker's state; showing the view loads the week's busy events.
class WeekGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr int gutterWidth = 42;
    static constexpr int cellHeight = 12;
    static constexpr int dayHeaderHeight = 22;

    explicit WeekGridView(WeekSlotPicker &picker, QWidget *parent = nullptr);

    WeekSlotPicker &picker() const { return m_picker; }

    // The fill of a cell kind, also its legend swatch.
    static QColor kindColor(WeekSlotPicker::CellKind kind);
    static QString kindLabel(WeekSlotPicker::CellKind kind);

    // "Jan 5 – Jan 11"
    QString weekLabel() const;
    // "Mon 1/5"
    QString dayHeader(int day) const;
    // 7am … 7pm for rows 0 … 12, in every locale.
    static QString hourLabel(int row);
    // The legend's chips in order ("On poll" only while there are markers).
    QStringList legendLabels() const;
    // "· 5 busy from 3 cals"
    QString busySummary() const;
    // The text drawn in a cell: the label of the marker or the title of the busy event ("(busy)"
    // without one) that covers the cell first and starts in it; empty otherwise.
    QString cellText(const QDateTime &cellStart) const;
    // The help text of a cell; empty shows none.
    QString cellTooltip(const QDateTime &cellStart) const;

    // The cell area (gutter and columns) and one cell's rectangle in its coordinates.
    QWidget *canvas() const { return m_canvas; }
    QRectF cellRect(int day, int index) const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QPushButton *thisWeekButton() const { return m_thisWeek; }
    QLabel *weekLabelWidget() const { return m_weekLabel; }
    QLabel *summaryLabel() const { return m_summary; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    WeekSlotPicker &m_picker;
    QToolButton *m_previous;
    QLabel *m_weekLabel;
    QToolButton *m_next;
    QPushButton *m_thisWeek;
    QWidget *m_onPollChip;
    QLabel *m_summary;
    QWidget *m_dayHeaders;
    QScrollArea *m_scroll;
    QWidget *m_canvas;
};
