// The calendar store and the free-window computation over a tree of 10,000 events: 3 accounts of
// 3 calendars; about 5 % weekly series with an excluded and a moved occurrence, 3 % all-day and
// 4 % free events; times in UTC, floating, and in two zones with their VTIMEZONEs.
//
//   cold        a new store: list the calendars, read every file, query 14 days, free windows
//   warm        the same store again, nothing changed
//   one change  one file rewritten by another program since the last query
//
// "heap_MB" is the heap the store holds after a cold open (10,000 events read).

#include "calendar/free_busy.h"
#include "core/preferences.h"
#include "platform/calendarstore/calendar_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <malloc.h>
#include <memory>
#include <random>

namespace {

constexpr int eventCount = 10'000;
const QDateTime now(QDate(2024, 6, 3), QTime(8, 0), Qt::UTC);

const char *berlinZone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\n"
                         "TZOFFSETTO:+0200\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
                         "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
                         "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
                         "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
const char *newYorkZone = "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\n"
                          "TZOFFSETTO:-0400\r\nTZNAME:EDT\r\nDTSTART:19700308T020000\r\n"
                          "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
                          "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nDTSTART:19701101T020000\r\n"
                          "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

QByteArray stamp(const QDateTime &t, int zone)
{
    // 0 UTC, 1 floating, 2 Berlin, 3 New York.
    switch (zone) {
    case 0:
        return ":" + t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    case 1:
        return ":" + t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
    case 2:
        return ";TZID=Europe/Berlin:" + t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
    default:
        return ";TZID=America/New_York:" + t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
    }
}

QByteArray eventFile(int i, std::mt19937 &rng, const QByteArray &title)
{
    const QByteArray uid = "bench-" + QByteArray::number(i);
    const int kind = int(rng() % 100);
    const int zone = int(rng() % 4);
    QByteArray zones;
    if (zone == 2)
        zones = berlinZone;
    else if (zone == 3)
        zones = newYorkZone;
    auto head = [&](const QByteArray &start, const QByteArray &end) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:" + title + "\r\nDTSTART" + start
            + "\r\nDTEND" + end + "\r\n";
    };
    QByteArray body;
    if (kind < 5) {
        // A weekly series that began months ago; this week's occurrence excluded, next week's moved.
        const int weeksAgo = 4 + int(rng() % 26);
        const QDateTime first = now.addDays(-7 * weeksAgo + int(rng() % 5)).addSecs(3600 * int(rng() % 9));
        const QDateTime excluded = first.addDays(7 * weeksAgo);
        const QDateTime moved = excluded.addDays(7);
        body = head(stamp(first, zone), stamp(first.addSecs(3600), zone)) + "RRULE:FREQ=WEEKLY"
            + (rng() % 2 ? QByteArray(";COUNT=60") : QByteArray()) + "\r\nEXDATE" + stamp(excluded, zone)
            + "\r\nEND:VEVENT\r\n" + head(stamp(moved.addSecs(7200), zone), stamp(moved.addSecs(10800), zone))
            + "RECURRENCE-ID" + stamp(moved, zone) + "\r\nEND:VEVENT\r\n";
    } else if (kind < 8) {
        const QDate day = now.date().addDays(int(rng() % 360) - 180);
        body = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:" + title
            + "\r\nDTSTART;VALUE=DATE:" + day.toString(QStringLiteral("yyyyMMdd")).toLatin1()
            + "\r\nDTEND;VALUE=DATE:" + day.addDays(1 + int(rng() % 3)).toString(QStringLiteral("yyyyMMdd")).toLatin1()
            + "\r\nEND:VEVENT\r\n";
    } else {
        const QDateTime start = QDateTime(now.date().addDays(int(rng() % 360) - 180), QTime(7 + int(rng() % 11), 0), Qt::UTC);
        const int minutes = 30 * (1 + int(rng() % 4));
        body = head(stamp(start, zone), stamp(start.addSecs(60 * minutes), zone))
            + (kind < 12 ? QByteArray("TRANSP:TRANSPARENT\r\n") : QByteArray())
            + "DESCRIPTION:Agenda\\, notes and a link https://example.com/" + uid + "\r\nLOCATION:Room "
            + QByteArray::number(i % 40) + "\r\nEND:VEVENT\r\n";
    }
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Calendar//EN\r\n" + zones + body + "END:VCALENDAR\r\n";
}

QString calendarOf(int i)
{
    return QStringLiteral("account-%1/calendar-%2").arg((i % 9) / 3).arg(i % 3);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    file.commit();
}

struct Tree {
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<Preferences> preferences;

    Tree()
    {
        root = dir.filePath(QStringLiteral("calendars"));
        std::mt19937 rng(20240603);
        for (int i = 0; i < eventCount; ++i) {
            const QString folder = root + QLatin1Char('/') + calendarOf(i);
            if (i < 9)
                QDir().mkpath(folder);
            writeFile(folder + QStringLiteral("/bench-%1.ics").arg(i), eventFile(i, rng, "Event " + QByteArray::number(i)));
        }
        preferences = std::make_unique<Preferences>(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        preferences->setString(CalendarStore::accessKey, QStringLiteral("granted"));
    }

    std::unique_ptr<CalendarStore> store() const
    {
        CalendarStore::Options options;
        options.rootPath = root;
        options.preferences = preferences.get();
        options.prompt = [](CalendarStore::AccessRequest) -> QCoro::Task<std::optional<bool>> { co_return false; };
        return std::make_unique<CalendarStore>(std::move(options));
    }
};

Tree &tree()
{
    static Tree instance;
    return instance;
}

// One pass of the free/busy push: the counted calendars, 14 days of events, the free windows.
size_t freeWindows(CalendarStore &store)
{
    const QList<Calendar> calendars = store.calendars();
    return size_t(FreeBusy::computeFreeWindows(store, calendars, now, now.addDays(14)).size());
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void cold(benchmark::State &state)
{
    Tree &t = tree();
    double heapMB = 0;
    size_t windows = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        std::unique_ptr<CalendarStore> store = t.store();
        windows = freeWindows(*store);
        state.PauseTiming();
        heapMB = double(heapInUse() - before) / (1024.0 * 1024.0);
        store.reset();
        state.ResumeTiming();
    }
    state.counters["heap_MB"] = heapMB;
    state.counters["windows"] = double(windows);
}

void warm(benchmark::State &state)
{
    std::unique_ptr<CalendarStore> store = tree().store();
    freeWindows(*store);
    for (auto _ : state)
        benchmark::DoNotOptimize(freeWindows(*store));
}

void oneChange(benchmark::State &state)
{
    Tree &t = tree();
    std::unique_ptr<CalendarStore> store = t.store();
    freeWindows(*store);
    std::mt19937 rng(7);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Another program replaces one file, as sync tools do (temporary file, then rename).
        const int i = int(rng() % eventCount);
        std::mt19937 content{uint32_t(i)};
        writeFile(t.root + QLatin1Char('/') + calendarOf(i) + QStringLiteral("/bench-%1.ics").arg(i),
                  eventFile(i, content, "Changed " + QByteArray::number(++round)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(freeWindows(*store));
    }
}

} // namespace

BENCHMARK(cold)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(warm)->Unit(benchmark::kMillisecond);
BENCHMARK(oneChange)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tree();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
