/*
 * Draws the week held by a WeekSlotPicker as day columns of small cells and turns mouse presses
 * into taps on that picker. The view keeps no calendar data: each paint asks the picker for the
 * cells, and a press is mapped to a cell start and passed to handleTap(). Changes come back as
 * signals, the picker's for labels and grid together, the slot set's for the cell area alone.
 * Drawing, hit testing and the day headers share one column geometry based on the canvas width, so
 * a change to it must reach all three.
 */
#include "eventtypes/week_grid_view.h"

#include "ui/brand.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QHash>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using CellKind = WeekSlotPicker::CellKind;

namespace {

// A static string, because CellText keeps a pointer to it beyond the call.
const QString &untitled()
{
    static const QString text = QStringLiteral("(busy)");
    return text;
}

// The text of one cell and whether it is a marker's: what the grid draws and cellText() gives.
struct CellText {
    // Borrowed from the picker's lists or from untitled(), so it is valid only while those lists
    // stay unchanged. Null means that nothing starts in the cell.
    const QString *text = nullptr;
    bool marker = false;
};

// A marker that starts in the cell gives its label; otherwise a busy event that starts in it gives
// its title. `marker` and `event` are the first ones covering the cell, or null.
CellText cellTextOf(const WeekSlotPicker::ExistingMarker *marker, const BusyEvent *event, qint64 cellStartMs)
{
    // The cell's end is excluded: a start exactly on the boundary between two cells belongs to the
    // later one, so no text appears twice.
    const auto startsHere = [cellStartMs](const QDateTime &start) {
        const qint64 ms = start.toMSecsSinceEpoch();
        return cellStartMs <= ms && ms < cellStartMs + WeekSlotPicker::cellSeconds * 1000;
    };
    // A marker's id is its start time. A marker that merely continues through the cell does not
    // hide the title of an event starting there, but one that starts here wins even with an empty
    // label.
    if (marker && startsHere(marker->id))
        return {&marker->label, true};
    if (event && startsHere(event->start))
        return {event->title.isEmpty() ? &untitled() : &event->title, false};
    return {};
}

// The desktop's standard gray, green and purple of the design.
QColor systemGray(qreal opacity)
{
    QColor c(0x8E, 0x8E, 0x93);
    c.setAlphaF(float(opacity));
    return c;
}

QColor withOpacity(QColor c, qreal opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

QColor secondaryText(const QWidget *widget)
{
    QColor c = widget->palette().color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

// Column geometry shared by the day headers and the cell area, so both line up.
qreal columnWidth(int totalWidth)
{
    // Never negative, even when the widget is narrower than the gutter. The division is done in
    // qreal, so the columns fill the width exactly and no remainder is left at the right.
    return qMax<qreal>(0, totalWidth - WeekGridView::gutterWidth) / WeekSlotPicker::dayCount;
}

// The scrolled cell area. Its own state is limited to the cache of laid-out texts and the pointer
// to the painter of the paint in progress.
class GridCanvas : public QWidget {
public:
    explicit GridCanvas(WeekGridView *view) : QWidget(view), m_view(view)
    {
        // The height is fixed by the number of cells, so the scroll area scrolls vertically, while
        // the width follows the window down to 20 pixels a day.
        setFixedHeight(WeekSlotPicker::cellsPerDay * WeekGridView::cellHeight);
        setMinimumWidth(WeekGridView::gutterWidth + WeekSlotPicker::dayCount * 20);
        setMouseTracking(false);
    }

    // The inverse of WeekGridView::cellRect(): a point two and a half columns right of the gutter
    // and three and a half cells down gives day 2, index 3. The gutter and points outside the grid
    // give nullopt.
    std::optional<std::pair<int, int>> cellAt(QPointF pos) const
    {
        const qreal cw = columnWidth(width());
        // A zero column width would be divided by below. Negative offsets must be rejected here,
        // since int() truncates towards zero and would turn -0.5 into cell 0.
        if (cw <= 0 || pos.x() < WeekGridView::gutterWidth || pos.y() < 0)
            return std::nullopt;
        const int d = int((pos.x() - WeekGridView::gutterWidth) / cw);
        const int i = int(pos.y() / WeekGridView::cellHeight);
        if (d < 0 || d >= WeekSlotPicker::dayCount || i < 0 || i >= WeekSlotPicker::cellsPerDay)
            return std::nullopt;
        return std::make_pair(d, i);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        WeekSlotPicker &picker = m_view->picker();
        // The whole week is computed once per paint with a single current time, so all cells agree
        // on what is past.
        const WeekSlotPicker::WeekCells week = picker.cells(picker.now());
        const qreal cw = columnWidth(width());
        QPainter p(this);
        // Lent to staticText(), which sets font and pen on it. It points to a local object, so it
        // must not be used outside this function.
        m_painter = &p;

        // Hour gutter.
        p.setFont(TypeScale::caption2());
        p.setPen(secondaryText(this));
        const int hourHeight = WeekSlotPicker::cellsPerHour * WeekGridView::cellHeight;
        for (int row = 0; row <= WeekSlotPicker::cellsPerDay / WeekSlotPicker::cellsPerHour; ++row) {
            const QRect frame(0, row * hourHeight, WeekGridView::gutterWidth - 4, hourHeight);
            p.drawText(frame, Qt::AlignRight | Qt::AlignTop, WeekGridView::hourLabel(row));
        }

        // Looked up once per paint and indexed by the numeric value of CellKind; a kind with a
        // value above 4 needs a larger array.
        std::array<QColor, 5> fills;
        for (int k = 0; k < 5; ++k)
            fills[size_t(k)] = WeekGridView::kindColor(CellKind(k));
        // The cache keys do not contain the width, so texts shortened for another column width
        // have to go. Whole pixels are enough: 100.2 and 100.6 both leave 94 pixels for the text
        // after the margins.
        if (m_cacheWidth != int(cw)) {
            m_texts.clear();
            m_cacheWidth = int(cw);
        }

        // One small fill per cell: the raster engine hands fills of 96 lines and more to worker
        // threads, whose wake-ups cost more than such thin fills themselves.
        for (int d = 0; d < WeekSlotPicker::dayCount; ++d) {
            for (int i = 0; i < WeekSlotPicker::cellsPerDay; ++i)
                p.fillRect(m_view->cellRect(d, i), fills[size_t(week.at(d, i).kind)]);
        }

        // A marker's label, else an event's title, only in the cell where it starts.
        for (int d = 0; d < WeekSlotPicker::dayCount; ++d) {
            for (int i = 0; i < WeekSlotPicker::cellsPerDay; ++i) {
                const WeekSlotPicker::Cell &cell = week.at(d, i);
                // A negative index means that no marker or event covers the cell. The other values
                // index the picker's current lists, so those lists must not change between cells()
                // and this loop.
                const CellText text = cellTextOf(cell.marker >= 0 ? &picker.existingMarkers()[cell.marker] : nullptr,
                                                 cell.busy >= 0 ? &picker.busyEvents()[cell.busy] : nullptr, cell.startMs);
                if (text.text && !text.text->isEmpty()) {
                    const QRectF r = m_view->cellRect(d, i);
                    // staticText() runs before the drawing because it is an argument, and it also
                    // sets the matching font and pen. The 6 pixels taken off the width are a
                    // margin of 3 on either side.
                    p.drawStaticText(QPointF(r.left() + 3, r.top() + 1), staticText(*text.text, text.marker, r.width() - 6));
                }
            }
        }

        // Hour lines and column outlines, half a pixel wide: one device pixel at half the strength.
        const QColor hourLine = systemGray(0.10);
        for (int d = 0; d < WeekSlotPicker::dayCount; ++d) {
            for (int i = 0; i < WeekSlotPicker::cellsPerDay; i += WeekSlotPicker::cellsPerHour) {
                const QRectF r = m_view->cellRect(d, i);
                p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), hourLine);
            }
        }
        // In hour-high pieces: fills of 96 lines and more go to worker threads (see above).
        const QColor outline = systemGray(0.09);
        for (int d = 0; d < WeekSlotPicker::dayCount; ++d) {
            const qreal x = WeekGridView::gutterWidth + d * cw;
            for (int y = 0; y < height(); y += hourHeight) {
                p.fillRect(QRectF(x, y, 1, hourHeight), outline);
                p.fillRect(QRectF(x + cw - 1, y, 1, hourHeight), outline);
            }
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // A press in the gutter does nothing. No repaint is requested here, since a changed slot
        // set announces itself and the view repaints the canvas on that signal.
        if (const auto cell = cellAt(event->position())) {
            WeekSlotPicker &picker = m_view->picker();
            picker.handleTap(picker.cellStart(cell->first, cell->second));
        }
    }

    // Qt delivers tooltip requests through event(), so the text can be worked out for the cell
    // under the pointer at that moment.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            QString text;
            if (const auto cell = cellAt(help->pos()))
                text = m_view->cellTooltip(m_view->picker().cellStart(cell->first, cell->second));
            if (text.isEmpty()) {
                // A tip still showing for a neighbouring cell would be wrong here. Ignoring the
                // event lets Qt offer it to the parent widget.
                QToolTip::hideText();
                event->ignore();
            } else {
                QToolTip::showText(help->globalPos(), text, this);
            }
            return true;
        }
        return QWidget::event(event);
    }

private:
    // Laid-out cell texts, kept across redraws: a busy week shows hundreds of them, and laying
    // each out again on every redraw would cost more than the rest of the redraw together.
    const QStaticText &staticText(const QString &text, bool marker, qreal width)
    {
        // The prefix separates markers from busy events, because the same text is laid out with a
        // different font and colour for each.
        const QString key = (marker ? QLatin1Char('m') : QLatin1Char('b')) + text;
        auto it = m_texts.find(key);
        if (it == m_texts.end()) {
            // Bounds the memory used while browsing many weeks. The whole cache is dropped, and
            // the texts in view are laid out again as they are needed.
            if (m_texts.size() > 4000)
                m_texts.clear();
            static const QFont markerFont = TypeScale::font(9, QFont::DemiBold);
            static const QFont busyFont = TypeScale::font(9, QFont::Medium);
            const QFont &font = marker ? markerFont : busyFont;
            QStaticText laid(QFontMetrics(font).elidedText(text, Qt::ElideRight, int(width)));
            laid.setTextFormat(Qt::PlainText);
            laid.setPerformanceHint(QStaticText::AggressiveCaching);
            // Does the layout now, for this font and an untransformed painter. Drawing with
            // another font would force a new layout, so the font is stored with the text.
            laid.prepare(QTransform(), font);
            it = m_texts.insert(key, {laid, font, marker ? QColor(Qt::white) : withOpacity(Qt::white, 0.95)});
        }
        // Set on a cache hit too, since the previous cell may have used the other style.
        m_painter->setFont(it->font);
        m_painter->setPen(it->colour);
        // A reference into the hash, valid only until the next call, which may insert or clear.
        // The caller draws with it at once.
        return it->text;
    }

    struct LaidText {
        QStaticText text;
        QFont font;
        QColor colour;
    };

    WeekGridView *m_view;
    QHash<QString, LaidText> m_texts;
    // No real width is negative, so the first paint always records the current one.
    int m_cacheWidth = -1;
    QPainter *m_painter = nullptr;
};

// The row of day names stands outside the scroll area, so it stays in view while the hours scroll.
class DayHeaderRow : public QWidget {
public:
    DayHeaderRow(WeekGridView *view, QWidget *canvas) : QWidget(view), m_view(view), m_canvas(canvas)
    {
        setFixedHeight(WeekGridView::dayHeaderHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(TypeScale::caption2());
        // Measured from the canvas and not from this row, which is wider by the vertical scroll
        // bar; its own width would shift the headers away from their columns.
        const qreal cw = columnWidth(m_canvas->width());
        for (int d = 0; d < WeekSlotPicker::dayCount; ++d) {
            const QRectF r(WeekGridView::gutterWidth + d * cw, 0, cw, height());
            p.fillRect(r, systemGray(0.08));
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(systemGray(0.20), 0.5));
            // The inset of a quarter pixel keeps the half-pixel outline wholly inside the
            // rectangle. Antialiasing is on only for this outline.
            p.drawRect(r.adjusted(0.25, 0.25, -0.25, -0.25));
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(r, Qt::AlignCenter, m_view->dayHeader(d));
        }
    }

private:
    WeekGridView *m_view;
    QWidget *m_canvas;
};

class Swatch : public QWidget {
public:
    Swatch(const QColor &fill, QWidget *parent) : QWidget(parent), m_fill(fill) { setFixedSize(14, 10); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(systemGray(0.40), 0.5));
        p.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
    }

private:
    QColor m_fill;
};

} // namespace

// The picker is held by reference and has to outlive the view. Navigation buttons call it
// directly, and the labels are updated only once its changed() signal comes back.
WeekGridView::WeekGridView(WeekSlotPicker &picker, QWidget *parent) : QWidget(parent), m_picker(picker)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header: week navigation, then the legend on the right.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 8, 6);
    const QColor symbolColour = palette().color(QPalette::ButtonText);
    m_previous = new QToolButton(this);
    m_previous->setAutoRaise(true);
    m_previous->setIcon(Symbols::icon(QStringLiteral("chevron.left"), symbolColour));
    m_previous->setAccessibleName(QStringLiteral("Previous week"));
    m_weekLabel = new QLabel(this);
    m_weekLabel->setFont(TypeScale::font(11, QFont::Bold));
    m_next = new QToolButton(this);
    m_next->setAutoRaise(true);
    m_next->setIcon(Symbols::icon(QStringLiteral("chevron.right"), symbolColour));
    m_next->setAccessibleName(QStringLiteral("Next week"));
    m_thisWeek = new QPushButton(QStringLiteral("This week"), this);
    m_thisWeek->setFont(TypeScale::caption());
    header->addWidget(m_previous);
    header->addWidget(m_weekLabel);
    header->addWidget(m_next);
    header->addWidget(m_thisWeek);
    header->addStretch(1);

    auto *legend = new QHBoxLayout;
    legend->setSpacing(10);
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, secondaryText(this));
    for (CellKind kind : {CellKind::Open, CellKind::Past, CellKind::Busy, CellKind::OnPoll, CellKind::Selected}) {
        auto *chip = new QWidget(this);
        chip->setObjectName(kindLabel(kind));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(new Swatch(kindColor(kind), chip));
        auto *text = new QLabel(kindLabel(kind), chip);
        text->setFont(TypeScale::caption2());
        text->setPalette(secondary);
        row->addWidget(text);
        legend->addWidget(chip);
        // The only chip whose visibility changes, so it is the only one refresh() needs to reach.
        if (kind == CellKind::OnPoll)
            m_onPollChip = chip;
    }
    m_summary = new QLabel(this);
    m_summary->setFont(TypeScale::caption2());
    m_summary->setPalette(secondary);
    legend->addWidget(m_summary);
    header->addLayout(legend);
    stack->addLayout(header);

    // Created before the day headers, which take their column width from it.
    // QScrollArea::setWidget() later makes the scroll area its owner.
    m_canvas = new GridCanvas(this);
    m_dayHeaders = new DayHeaderRow(this, m_canvas);
    stack->addWidget(m_dayHeaders);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that came and went would change the canvas width and with it all the columns.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setWidget(m_canvas);
    stack->addWidget(m_scroll, 1);

    connect(m_previous, &QToolButton::clicked, &m_picker, &WeekSlotPicker::showPreviousWeek);
    connect(m_next, &QToolButton::clicked, &m_picker, &WeekSlotPicker::showNextWeek);
    connect(m_thisWeek, &QPushButton::clicked, &m_picker, &WeekSlotPicker::showThisWeek);
    connect(&m_picker, &WeekSlotPicker::changed, this, &WeekGridView::refresh);
    // Choosing slots alters only cell colours, so the labels and headers are left alone.
    // qOverload<>() picks the update() without arguments.
    connect(&m_picker.selectedSlots(), &SlotSelection::changed, m_canvas, qOverload<>(&QWidget::update));
    refresh();
}

// The fills are partly transparent, so the widget's background shows through and they adapt to a
// light or dark palette. The switch has no default, which lets a compiler warn when a new kind is
// not handled.
QColor WeekGridView::kindColor(CellKind kind)
{
    switch (kind) {
    case CellKind::Open:
        return withOpacity(QColor(0x34, 0xC7, 0x59), 0.12);
    case CellKind::Past:
        return systemGray(0.18);
    case CellKind::Busy:
        return systemGray(0.55);
    case CellKind::OnPoll:
        return withOpacity(QColor(0xAF, 0x52, 0xDE), 0.55);
    case CellKind::Selected:
        return withOpacity(brandTeal(), 0.85);
    }
    return {};
}

QString WeekGridView::kindLabel(CellKind kind)
{
    switch (kind) {
    case CellKind::Open:
        return QStringLiteral("Open");
    case CellKind::Past:
        return QStringLiteral("Past");
    case CellKind::Busy:
        return QStringLiteral("Busy");
    case CellKind::OnPoll:
        return QStringLiteral("On poll");
    case CellKind::Selected:
        return QStringLiteral("Selected");
    }
    return {};
}

QString WeekGridView::weekLabel() const
{
    const QLocale locale;
    const QDateTime start = m_picker.weekStart();
    QDateTime last = start.addDays(6);
    // At the end of the supported date range the sum can be invalid; the label then repeats the
    // first day. Normally a week from Jan 5 reads "Jan 5 – Jan 11".
    if (!last.isValid())
        last = start;
    return locale.toString(start, QStringLiteral("MMM d")) + QStringLiteral(" \u2013 ")
        + locale.toString(last, QStringLiteral("MMM d"));
}

QString WeekGridView::dayHeader(int day) const
{
    return QLocale().toString(m_picker.dayStart(day), QStringLiteral("ddd M/d"));
}

// Row 0 is seven in the morning: row 0 gives "7am", row 5 gives "12pm" and row 6, hour 13, gives
// "1pm".
QString WeekGridView::hourLabel(int row)
{
    const int h = 7 + row;
    const int shown = h == 0 ? 12 : (h <= 12 ? h : h - 12);
    return QString::number(shown) + (h < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

// The legend's visible entries in their order on screen. The condition for the poll entry must
// stay the same as the one in refresh().
QStringList WeekGridView::legendLabels() const
{
    QStringList out{kindLabel(CellKind::Open), kindLabel(CellKind::Past), kindLabel(CellKind::Busy)};
    if (!m_picker.existingMarkers().isEmpty())
        out << kindLabel(CellKind::OnPoll);
    out << kindLabel(CellKind::Selected);
    return out;
}

// For 12 events from one calendar the text is "· 12 busy from 1 cal"; any other number of
// calendars, zero included, takes the plural.
QString WeekGridView::busySummary() const
{
    const int calendars = m_picker.calendarsUsed();
    return QStringLiteral("\u00B7 %1 busy from %2 cal%3")
        .arg(m_picker.busyEvents().size())
        .arg(calendars)
        .arg(calendars == 1 ? QString() : QStringLiteral("s"));
}

// Uses the same rule as the painting, but gives the full text where the grid may shorten it to fit
// the column.
QString WeekGridView::cellText(const QDateTime &cellStart) const
{
    const CellText text = cellTextOf(m_picker.existingAt(cellStart), m_picker.busyAt(cellStart),
                                     cellStart.toMSecsSinceEpoch());
    return text.text ? *text.text : QString();
}

QString WeekGridView::cellTooltip(const QDateTime &cellStart) const
{
    // Unlike the drawn text, the tooltip applies to every cell that a marker or event covers, not
    // only the one it starts in. A marker comes before an event in the same cell.
    if (const auto *marker = m_picker.existingAt(cellStart))
        return QStringLiteral("Already on the poll \u00B7 ") + marker->label;
    if (const BusyEvent *event = m_picker.busyAt(cellStart)) {
        const QLocale locale;
        const QString pattern = QStringLiteral("h:mm AP");
        return (event->title.isEmpty() ? QStringLiteral("(busy)") : event->title) + QStringLiteral(" \u2014 ")
            + locale.toString(event->start.toLocalTime(), pattern) + QStringLiteral(" to ")
            + locale.toString(event->end.toLocalTime(), pattern) + QStringLiteral(" \u00B7 ") + event->calendarTitle;
    }
    return {};
}

// In canvas coordinates: day 2, index 3 starts two column widths right of the gutter and three
// cell heights down. Columns may have fractional positions, rows lie on whole pixels.
QRectF WeekGridView::cellRect(int day, int index) const
{
    const qreal cw = columnWidth(m_canvas->width());
    return {gutterWidth + day * cw, qreal(index * cellHeight), cw, qreal(cellHeight)};
}

void WeekGridView::showEvent(QShowEvent *event)
{
    // Spontaneous show events, such as restoring a minimised window, do not reload the calendars.
    QWidget::showEvent(event);
    // Read afresh each time the grid comes on screen; calendar changes in between are not followed.
    if (!event->spontaneous())
        m_picker.loadBusy();
}

// Texts are set at once, whereas update() only schedules a repaint, so several calls in a row lead
// to a single redraw. Selection changes alone do not pass through here.
void WeekGridView::refresh()
{
    m_weekLabel->setText(weekLabel());
    m_onPollChip->setVisible(!m_picker.existingMarkers().isEmpty());
    m_summary->setText(busySummary());
    m_dayHeaders->update();
    m_canvas->update();
}
