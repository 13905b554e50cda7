#include "core/serial_queue.h"

#include <QCoroTimer>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

class TestSerialQueue : public QObject {
    Q_OBJECT
private slots:
    // Sections run one at a time in the order they asked, even when an earlier one waits longer.
    void runsSectionsInOrder()
    {
        SerialQueue queue;
        QStringList log;
        auto section = [&](QString name, std::chrono::milliseconds wait) -> QCoro::Task<> {
            auto turn = co_await queue.acquire();
            log << name + QStringLiteral(" in");
            co_await QCoro::sleepFor(wait);
            log << name + QStringLiteral(" out");
        };
        auto a = section(QStringLiteral("a"), 30ms);
        auto b = section(QStringLiteral("b"), 1ms);
        auto c = section(QStringLiteral("c"), 1ms);
        QCoro::waitFor(c);
        QCOMPARE(log, QStringList({"a in", "a out", "b in", "b out", "c in", "c out"}));
        QVERIFY(!queue.busy());
    }
};

QTEST_GUILESS_MAIN(TestSerialQueue)
#include "tst_serial_queue.moc"
