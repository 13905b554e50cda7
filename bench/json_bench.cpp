// Decoding cost of the strict JSON kit on a reply of typical size (a list of 500 records).
#include "core/json.h"

#include <benchmark/benchmark.h>

namespace {

struct Row {
    qint64 id = 0;
    QString title;
    std::optional<QString> note;
    bool open = false;
};

// The keys here must match those makeBody writes. It leaves "note" out of each record, so this
// read takes the optional field's missing-key path.
Row readRow(Json::Reader &r)
{
    Row row;
    row.id = r.integer(QStringLiteral("id"));
    row.title = r.string(QStringLiteral("title"));
    row.note = r.optString(QStringLiteral("note"));
    row.open = r.boolean(QStringLiteral("open"));
    return row;
}

// Ids count up from 0 and "open" is true for even ones: row 3 becomes id 3, "Row 3", false.
QByteArray makeBody(int rows)
{
    QJsonArray array;
    for (int i = 0; i < rows; ++i)
        array.append(Json::Writer().set("id", i).set("title", QStringLiteral("Row %1").arg(i)).set("open", i % 2 == 0).object());
    return Json::toBytes(QJsonObject{{QStringLiteral("rows"), array}});
}

void BM_DecodeRows(benchmark::State &state)
{
    // Built once, ahead of the loop, so that only decoding is timed.
    const QByteArray body = makeBody(int(state.range(0)));
    for (auto _ : state) {
        auto decoded = Json::decode<QList<Row>>(body, [](Json::Reader &r) {
            return r.recordList<Row>(QStringLiteral("rows"), readRow);
        });
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DecodeRows)->Arg(500);

} // namespace

BENCHMARK_MAIN();
