// The week grid with 500 busy events in the shown week (random lengths of 15 to 120 minutes,
// mostly overlapping, from a calendar folder tree):
//
//   cells          recompute the state of the week's 364 cells
//   cellsAndPaint  recompute and paint the whole cell area (what one redraw of the grid costs)
//   loadBusyWarm   read the week's busy events again from the store (nothing changed on disk)

#include "calendar/calendar_access.h"
#include "calendar/calendar_selection_store.h"
#include "core/preferences.h"
#include "eventtypes/week_grid_view.h"
#include "eventtypes/week_slot_picker.h"
#include "platform/calendarstore/calendar_store.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <random>

namespace {

struct Grid {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CalendarAccess> access;
    std::unique_ptr<CalendarSelectionStore> selection;
    SlotSelection chosen;
    std::unique_ptr<WeekSlotPicker> picker;
    std::unique_ptr<WeekGridView> view;
    QDateTime now;
};

// Made on first use and dropped before the application goes, so its widgets close in time and
// its temporary folder is removed.
std::unique_ptr<Grid> theGrid;

Grid &grid()
{
    if (!theGrid) {
        theGrid = std::make_unique<Grid>();
        Grid *g = theGrid.get();
        const QString root = g->dir.filePath(QStringLiteral("calendars"));
        const QString folder = root + QStringLiteral("/home/main");
        QDir().mkpath(folder);
        const QDateTime monday = startOfWeek(QDateTime::currentDateTime()).addDays(7);
        std::mt19937 rng(7);
        for (int i = 0; i < 500; ++i) {
            const QDateTime start =
                monday.addDays(int(rng() % 7)).addSecs(7 * 3600 + 300 * qint64(rng() % 150));
            const QDateTime end = start.addSecs(900 + 300 * qint64(rng() % 22));
            auto stamp = [](const QDateTime &t) {
                return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
            };
            QFile f(folder + QStringLiteral("/e%1.ics").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VEVENT\r\nUID:e" + QByteArray::number(i)
                    + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:" + stamp(start) + "\r\nDTEND:" + stamp(end)
                    + "\r\nSUMMARY:Meeting " + QByteArray::number(i) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        }
        g->preferences = std::make_unique<Preferences>(
            std::make_unique<QSettings>(g->dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        g->preferences->setString(CalendarStore::accessKey, QStringLiteral("granted"));
        CalendarStore::Options options;
        options.rootPath = root;
        options.preferences = g->preferences.get();
        g->access = std::make_unique<CalendarAccess>(std::make_unique<CalendarStore>(std::move(options)));
        g->selection = std::make_unique<CalendarSelectionStore>(g->access->store(), *g->preferences);
        g->now = monday.addSecs(-3600);
        g->chosen.setStarts({monday.addDays(2).addSecs(12 * 3600), monday.addDays(4).addSecs(8 * 3600)});
        g->picker = std::make_unique<WeekSlotPicker>(g->chosen, 1800, true, QList<WeekSlotPicker::ExistingMarker>{},
                                                     *g->access, *g->selection);
        g->picker->setClock([g] { return g->now; });
        g->picker->showNextWeek();
        g->view = std::make_unique<WeekGridView>(*g->picker);
        g->view->resize(640, 720);
        g->view->show();
        QApplication::processEvents();
        if (g->picker->busyEvents().size() != 500)
            qFatal("expected 500 busy events, got %d", int(g->picker->busyEvents().size()));
    }
    return *theGrid;
}

void cells(benchmark::State &state)
{
    Grid &g = grid();
    for (auto _ : state)
        benchmark::DoNotOptimize(g.picker->cells(g.now));
}

void cellsAndPaint(benchmark::State &state)
{
    Grid &g = grid();
    QWidget *canvas = g.view->canvas();
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The cell area's own painting; the window background under it is the widget system's.
        QPainter painter(&image);
        canvas->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}

void loadBusyWarm(benchmark::State &state)
{
    Grid &g = grid();
    for (auto _ : state)
        g.picker->loadBusy();
}

} // namespace

BENCHMARK(cells)->Unit(benchmark::kMicrosecond);
BENCHMARK(cellsAndPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(loadBusyWarm)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    grid();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theGrid.reset();
    return 0;
}
