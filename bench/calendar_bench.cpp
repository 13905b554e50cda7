// The calendar store over trees of 1,000, 10,000 and 50,000 events made by the shared generator
// (support/calendar_tree.h: 3 accounts of 3 calendars, one event per file, weekly series, all-day
// and free events, times in UTC, floating and in two zones).
//
//   BM_ColdOpen/N       a new store: list the calendars, read and parse every file, free windows of
//                       14 days; cpu_us_per_event is the process's CPU time (every thread) per event
//   BM_LibicalParse/N   the floor for the above: read every file and parse it with libical alone,
//                       nothing else; cpu_us_per_event as above
//   BM_OneChange/N      another program replaces one file (temporary file, then rename); timed is
//                       the store catching up (the watcher names the file; that file alone is read
//                       and its index entries replaced) and a query of one minute over every calendar
//   BM_QueryMinute/N    the same query with nothing changed: what BM_OneChange costs beyond it is
//                       the update
//   BM_Warm/N           free windows of 14 days again, nothing changed
//   BM_ChangeRounds/N   1,000 rounds of one replaced file and a 14-day query; prints the heap
//                       before and after, and the store's heap per event after a cold open
//   BM_ManyZones/N      one file of N events, each in a zone of its own that the file defines:
//                       its parse; us_per_zone stays flat when the time grows linearly with N
//   BM_ManyZonesTitleChange/N  the same file, one event's title changed by the writer; the zones
//                       stay as they were, so old_lines_missing counts the changed event's lines
//   BM_FrequentRules/N/D  N files, each one endless rule every minute or every second (half of them
//                       limited to some hours), and a new store's query of D days over them: the
//                       query's budget bounds it (about a second, a few hundred MB); prints the
//                       events found, the files reported as not fully read and the heap at its peak

#include "calendar/free_busy.h"
#include "core/preferences.h"
#include "platform/calendarstore/calendar_store.h"
#include "platform/calendarstore/ics_file.h"
#include "platform/calendarstore/ics_writer.h"

#include "support/calendar_tree.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <libical/ical.h>

#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <time.h>

namespace {

const QDateTime now = QDateTime(QDate(2024, 6, 3), QTime(8, 0), Qt::UTC);

struct Tree {
    QTemporaryDir dir;
    QString root;
    QStringList files;
    std::unique_ptr<Preferences> preferences;

    explicit Tree(int events)
    {
        root = dir.filePath(QStringLiteral("calendars"));
        CalendarTree::generate(root, now, events);
        QDirIterator it(root, {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        preferences = std::make_unique<Preferences>(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        preferences->setString(CalendarStore::accessKey, QStringLiteral("granted"));
    }

    std::unique_ptr<CalendarStore> store() const
    {
        CalendarStore::Options options;
        options.rootPath = root;
        options.preferences = preferences.get();
        return std::make_unique<CalendarStore>(std::move(options));
    }

    // Another program replaces one file with a changed copy, as sync tools do.
    void change(int index, int round) const
    {
        const QString &path = files[index % files.size()];
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        QByteArray text = in.readAll();
        in.close();
        const qsizetype summary = text.indexOf("SUMMARY:");
        const qsizetype end = text.indexOf("\r\n", summary);
        text.replace(summary, end - summary, "SUMMARY:Changed " + QByteArray::number(round));
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
            qFatal("cannot write %s", qPrintable(path));
    }
};

Tree &tree(int events)
{
    static std::map<int, std::unique_ptr<Tree>> trees;
    auto &slot = trees[events];
    if (!slot)
        slot = std::make_unique<Tree>(events);
    return *slot;
}

size_t freeWindows(CalendarStore &store)
{
    const QList<Calendar> calendars = store.calendars();
    return size_t(FreeBusy::computeFreeWindows(store, calendars, now, now.addDays(14)).size());
}

qsizetype minuteQuery(CalendarStore &store)
{
    return store.events(now.addSecs(3600), now.addSecs(3660)).size();
}

double processCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double heapMB()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void BM_ColdOpen(benchmark::State &state)
{
    Tree &t = tree(int(state.range(0)));
    double cpu = 0;
    double heapPerEvent = 0;
    for (auto _ : state) {
        const double heapBefore = heapMB();
        const double before = processCpuSeconds();
        std::unique_ptr<CalendarStore> store = t.store();
        benchmark::DoNotOptimize(freeWindows(*store));
        cpu += processCpuSeconds() - before;
        state.PauseTiming();
        heapPerEvent = (heapMB() - heapBefore) * 1024.0 * 1024.0 / double(state.range(0));
        store.reset();
        state.ResumeTiming();
    }
    state.counters["cpu_us_per_event"] = cpu * 1e6 / double(state.iterations()) / double(state.range(0));
    state.counters["heap_B_per_event"] = heapPerEvent;
}

void BM_LibicalParse(benchmark::State &state)
{
    Tree &t = tree(int(state.range(0)));
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        for (const QString &path : std::as_const(t.files)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(path));
            const QByteArray text = file.readAll();
            icalcomponent *root = icalparser_parse_string(text.constData());
            benchmark::DoNotOptimize(root);
            icalcomponent_free(root);
        }
        cpu += processCpuSeconds() - before;
    }
    state.counters["cpu_us_per_event"] = cpu * 1e6 / double(state.iterations()) / double(state.range(0));
}

void BM_OneChange(benchmark::State &state)
{
    Tree &t = tree(int(state.range(0)));
    std::unique_ptr<CalendarStore> store = t.store();
    freeWindows(*store);
    minuteQuery(*store);
    std::mt19937 random(7);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.change(int(random() % uint(t.files.size())), ++round);
        state.ResumeTiming();
        benchmark::DoNotOptimize(minuteQuery(*store));
    }
}

void BM_QueryMinute(benchmark::State &state)
{
    std::unique_ptr<CalendarStore> store = tree(int(state.range(0))).store();
    freeWindows(*store);
    for (auto _ : state)
        benchmark::DoNotOptimize(minuteQuery(*store));
}

void BM_Warm(benchmark::State &state)
{
    std::unique_ptr<CalendarStore> store = tree(int(state.range(0))).store();
    freeWindows(*store);
    for (auto _ : state)
        benchmark::DoNotOptimize(freeWindows(*store));
}

void BM_ChangeRounds(benchmark::State &state)
{
    Tree &t = tree(int(state.range(0)));
    for (auto _ : state) {
        const double empty = heapMB();
        std::unique_ptr<CalendarStore> store = t.store();
        freeWindows(*store);
        // A first round of each kind, so that what is made once (zone tables, caches) is there.
        t.change(0, 0);
        freeWindows(*store);
        const double before = heapMB();
        std::mt19937 random(11);
        for (int round = 1; round <= 1000; ++round) {
            t.change(int(random() % uint(t.files.size())), round);
            benchmark::DoNotOptimize(freeWindows(*store));
        }
        const double after = heapMB();
        state.counters["heap_before_MB"] = before;
        state.counters["heap_after_MB"] = after;
        state.counters["growth_KB"] = (after - before) * 1024.0;
        state.counters["store_B_per_event"] = (before - empty) * 1024.0 * 1024.0 / double(state.range(0));
        std::printf("%d events: heap %.2f MB before, %.2f MB after 1,000 change-and-query rounds\n",
                    int(state.range(0)), before, after);
    }
}

// One file of `zones` events, each in a zone of its own that the file defines before it.
QByteArray manyZonesFile(int zones)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Zones//EN\r\n";
    for (int i = 0; i < zones; ++i) {
        const QByteArray tzid = "Office " + QByteArray::number(i);
        const QByteArray offset = QByteArray::number(100 + i % 1000).rightJustified(4, '0');
        text += "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+"
            + offset + "\r\nTZOFFSETTO:+" + offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
        text += "BEGIN:VEVENT\r\nUID:zone-" + QByteArray::number(i) + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=" + tzid
            + ":20240603T090000\r\nDTEND;TZID=" + tzid + ":20240603T100000\r\nSUMMARY:Zoned\r\nEND:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    return text;
}

void BM_ManyZones(benchmark::State &state)
{
    const int zones = int(state.range(0));
    const QByteArray text = manyZonesFile(zones);
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        const std::shared_ptr<const IcsFile> file = IcsFile::parse(text, QStringLiteral("zones"));
        cpu += processCpuSeconds() - before;
        if (!file->error.isEmpty() || file->series.size() != size_t(zones))
            qFatal("the file of %d zones did not parse: %s", zones, qPrintable(file->error));
        benchmark::DoNotOptimize(file);
    }
    state.counters["us_per_zone"] = cpu * 1e6 / double(state.iterations()) / double(zones);
}

void BM_ManyZonesTitleChange(benchmark::State &state)
{
    const int zones = int(state.range(0));
    const QByteArray text = manyZonesFile(zones);
    CalendarEvent event;
    event.setTitle(QStringLiteral("Renamed"));
    const IcsWriter::Target target{QStringLiteral("zone-7"), QStringLiteral("zones")};
    qsizetype changedLines = 0;
    for (auto _ : state) {
        const IcsWriter::Result saved = IcsWriter::save(text, target, event, CalendarSpan::ThisEvent, now, IcsWriter::Title);
        state.PauseTiming();
        if (saved.kind != IcsWriter::Result::Kind::Rewrite)
            qFatal("the title change was not written: %s", qPrintable(saved.error));
        // Lines of the old file missing from the new one, in order: the changed event's alone.
        const QByteArrayList before = text.split('\n'), after = saved.bytes.split('\n');
        changedLines = 0;
        for (qsizetype i = 0, j = 0; i < before.size(); ++i) {
            while (j < after.size() && after[j] != before[i])
                ++j;
            if (j == after.size()) {
                ++changedLines;
                j = 0;
            }
        }
        state.ResumeTiming();
    }
    state.counters["old_lines_missing"] = double(changedLines);
}

void BM_FrequentRules(benchmark::State &state)
{
    const int files = int(state.range(0));
    const int days = int(state.range(1));
    QTemporaryDir dir;
    const QString calendar = dir.filePath(QStringLiteral("calendars/feeds/frequent"));
    QDir().mkpath(calendar);
    for (int i = 0; i < files; ++i) {
        static const char *const rules[] = {"FREQ=MINUTELY", "FREQ=SECONDLY", "FREQ=MINUTELY;BYHOUR=8,9,10,11,12,13,14,15,16",
                                            "FREQ=SECONDLY;INTERVAL=2;BYDAY=MO,TU,WE,TH,FR"};
        const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Frequent//EN\r\nBEGIN:VEVENT\r\nUID:frequent-"
            + QByteArray::number(i) + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240101T000000Z\r\nDTEND:20240101T000001Z\r\n"
            + "SUMMARY:Frequent\r\nRRULE:" + rules[i % 4] + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        QFile out(calendar + QStringLiteral("/frequent-%1.ics").arg(i));
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(out.fileName()));
    }
    Preferences preferences(std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    preferences.setString(CalendarStore::accessKey, QStringLiteral("granted"));
    for (auto _ : state) {
        const double heapBefore = heapMB();
        CalendarStore::Options options;
        options.rootPath = dir.filePath(QStringLiteral("calendars"));
        options.preferences = &preferences;
        auto store = std::make_unique<CalendarStore>(std::move(options));
        const QList<CalendarEvent> events = store->events(now, now.addDays(days));
        state.PauseTiming();
        const double heap = heapMB() - heapBefore;
        state.counters["events"] = double(events.size());
        state.counters["not_fully_read"] = double(store->unreadableFiles().size());
        state.counters["heap_MB"] = heap;
        std::printf("%d frequent rules, %d days: %lld events, %lld files not fully read, heap %.0f MB\n", files, days,
                    qlonglong(events.size()), qlonglong(store->unreadableFiles().size()), heap);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ColdOpen)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibicalParse)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneChange)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryMinute)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Warm)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyZonesTitleChange)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ManyZones)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrequentRules)->Args({20, 14})->Args({20, 365})->Args({50, 14})->Args({50, 365})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChangeRounds)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
