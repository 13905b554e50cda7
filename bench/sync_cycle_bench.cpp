// The calendar work of one sync cycle over trees of 10,000 and 50,000 events, warm (the store has read the tree
// once and nothing changed since): free windows for 14 days, the wanted blockers of three linked
// accounts, the work-calendar mirror's reconciliation and the "DNS -" plan. Network waits are not
// part of it.

#include "calendar/auto_delete.h"
#include "calendar/blocker_sync.h"
#include "calendar/free_busy.h"
#include "calendar/work_calendar_mirror.h"
#include "core/preferences.h"
#include "platform/calendarstore/calendar_store.h"

#include "support/calendar_tree.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace {

struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CalendarStore> store;
    QList<Calendar> enabled;
    Calendar work;
    QList<IdentityDTO> identities;

    explicit Setup(int events)
    {
        const QString root = dir.filePath(QStringLiteral("calendars"));
        CalendarTree::generate(root, QDateTime::currentDateTimeUtc(), events);
        // The work calendar starts empty; the first cycle fills it.
        QDir().mkpath(root + QStringLiteral("/account1/work"));

        preferences = std::make_unique<Preferences>(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        preferences->setString(CalendarStore::accessKey, QStringLiteral("granted"));
        CalendarStore::Options options;
        options.rootPath = root;
        options.preferences = preferences.get();
        store = std::make_unique<CalendarStore>(std::move(options));

        for (const Calendar &calendar : store->calendars()) {
            if (calendar.calendarIdentifier == QStringLiteral("account1/work"))
                work = calendar;
            enabled.append(calendar);
        }
        for (int a = 0; a < 3; ++a) {
            IdentityDTO identity;
            identity.slug = QStringLiteral("identity-%1").arg(a + 1);
            identity.ekSourceIdentifier = CalendarTree::accountId(a);
            identities.append(identity);
        }
    }
};

struct Figures {
    qsizetype windows = 0;
    qsizetype blockers = 0;
    int mirrorChanges = 0;
    int autoDeleteCandidates = 0;
};

// Query is not a step of its own: the store's read that each step starts with, alone.
enum Step { FreeWindows = 1, Blockers = 2, AutoDelete = 4, Mirror = 8, All = 15, Query = 16 };

Figures cycle(Setup &s, int steps = All)
{
    Figures out;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime end = now.toLocalTime().addDays(14).toUTC();

    if (steps & Query)
        out.windows = s.store->events(now, end, s.enabled).size();

    if (steps & FreeWindows)
        out.windows = FreeBusy::computeFreeWindows(*s.store, s.enabled, now, end).size();

    if (steps & Blockers) {
        QSet<QString> enabledIds;
        for (const Calendar &calendar : std::as_const(s.enabled))
            enabledIds.insert(calendar.calendarIdentifier);
        out.blockers = BlockerSync::desiredBlockers(*s.store, s.identities, enabledIds, 14, true).size();
    }

    if (steps & AutoDelete) {
        // The auto-delete step's read and plan: every writable calendar's events.
        QList<Calendar> writable;
        for (const Calendar &calendar : s.store->calendars()) {
            if (calendar.allowsContentModifications)
                writable.append(calendar);
        }
        out.autoDeleteCandidates = int(AutoDelete::removals(*s.store, s.store->events(now, end, writable)).size());
    }

    if (steps & Mirror) {
        const auto mirrored = WorkCalendarMirror::reconcile(*s.store, s.enabled, s.work, 14);
        if (!mirrored)
            qFatal("mirror failed");
        out.mirrorChanges = mirrored->created + mirrored->updated + mirrored->deleted;
    }
    return out;
}

// One tree of each size for every benchmark: read cold once and the work calendar filled by a
// first cycle.
// Dropped before the application goes, which removes their temporary folders.
std::map<int, std::unique_ptr<Setup>> setups;

Setup &shared(int events)
{
    std::unique_ptr<Setup> &s = setups[events];
    if (!s) {
        s = std::make_unique<Setup>(events);
        cycle(*s);
    }
    return *s;
}

// Each step alone, to see where a cycle's time goes: /step/events.
void BM_Step(benchmark::State &state)
{
    Setup &s = shared(int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cycle(s, int(state.range(0))));
}
BENCHMARK(BM_Step)
    ->ArgsProduct({{Query, FreeWindows, Blockers, AutoDelete, Mirror}, {10000, 50000}})
    ->Unit(benchmark::kMillisecond);

void BM_SyncCycleWarm(benchmark::State &state)
{
    Setup &s = shared(int(state.range(0)));
    Figures f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f = cycle(s));
    state.counters["windows"] = double(f.windows);
    state.counters["blockers"] = double(f.blockers);
    state.counters["mirror_changes"] = double(f.mirrorChanges);
    state.counters["mirrors"] = double(s.store->events(QDateTime::currentDateTimeUtc(),
                                                       QDateTime::currentDateTimeUtc().addDays(14), {s.work})
                                           .size());
}
BENCHMARK(BM_SyncCycleWarm)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A cycle as the application runs one: every five minutes or after a change, with network waits
// between its steps, so it starts with the caches holding other work's data. The warm figures
// above repeat a cycle back to back, which keeps a small tree in the caches from cycle to cycle
// and a large one not. Both sizes in turn, so that on a shared machine the ratio is taken under
// the same load. Counters: the median cycle at each size and their ratio.
void BM_SyncCycleCold(benchmark::State &state)
{
    Setup &small = shared(10000);
    Setup &large = shared(50000);
    // Four times the last-level cache of the machines we measure on.
    std::vector<char> other(size_t(32) << 20);
    const auto timedCold = [&other](Setup &s) {
        for (size_t i = 0; i < other.size(); i += 64)
            ++other[i];
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(cycle(s));
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> smallMs;
    std::vector<double> largeMs;
    for (auto _ : state) {
        smallMs.push_back(timedCold(small));
        largeMs.push_back(timedCold(large));
        state.SetIterationTime((smallMs.back() + largeMs.back()) / 1000.0);
    }
    const auto median = [](std::vector<double> &v) {
        std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double smallMedian = median(smallMs);
    const double largeMedian = median(largeMs);
    state.counters["ms_10k"] = smallMedian;
    state.counters["ms_50k"] = largeMedian;
    state.counters["ratio"] = largeMedian / smallMedian;
}
BENCHMARK(BM_SyncCycleCold)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setups.clear();
    return 0;
}
