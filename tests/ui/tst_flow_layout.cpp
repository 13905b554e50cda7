// The wrapping layout of chips and pills: where each item goes and the size taken, for a table of
// widths; and the same pass driving real widgets.

#include "ui/flow_layout.h"

#include <QTest>
#include <QWidget>

namespace {

using Sizes = QList<QSize>;
using Points = QList<QPoint>;

QList<QSize> repeat(int count, QSize size)
{
    return QList<QSize>(count, size);
}

// A widget of one fixed size hint.
class Block : public QWidget {
public:
    Block(QSize size, QWidget *parent) : QWidget(parent), m_size(size) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

class TestFlowLayout : public QObject {
    Q_OBJECT
private slots:
    void arrange_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<int>("width"); // -1: no width proposed
        QTest::addColumn<Points>("positions");
        QTest::addColumn<QSize>("size");

        QTest::newRow("nothing, with a width") << Sizes{} << 210 << Points{} << QSize(210, 0);
        QTest::newRow("nothing, no width") << Sizes{} << -1 << Points{} << QSize(0, 0);
        QTest::newRow("one child, no width") << Sizes{{50, 20}} << -1 << Points{{0, 0}} << QSize(50, 20);
        QTest::newRow("no width never wraps") << repeat(3, {100, 20}) << -1
                                              << Points{{0, 0}, {106, 0}, {212, 0}} << QSize(312, 20);
        QTest::newRow("two fit, third wraps") << repeat(3, {100, 20}) << 210
                                              << Points{{0, 0}, {106, 0}, {0, 26}} << QSize(210, 46);
        QTest::newRow("each on its own row") << repeat(3, {100, 20}) << 205
                                             << Points{{0, 0}, {0, 26}, {0, 52}} << QSize(205, 72);
        QTest::newRow("exactly filling the row stays") << repeat(2, {100, 20}) << 206
                                                       << Points{{0, 0}, {106, 0}} << QSize(206, 20);
        QTest::newRow("one pixel short wraps") << repeat(2, {100, 20}) << 205
                                               << Points{{0, 0}, {0, 26}} << QSize(205, 46);
        QTest::newRow("too wide first child sticks out") << Sizes{{300, 20}, {40, 20}} << 200
                                                         << Points{{0, 0}, {0, 26}} << QSize(200, 46);
        QTest::newRow("too wide later child gets its own row")
            << Sizes{{40, 20}, {300, 20}, {40, 20}} << 200 << Points{{0, 0}, {0, 26}, {0, 52}} << QSize(200, 72);
        QTest::newRow("next row below the tallest") << Sizes{{60, 10}, {60, 30}, {60, 20}} << 140
                                                    << Points{{0, 0}, {66, 0}, {0, 36}} << QSize(140, 56);
        QTest::newRow("less needed than offered") << Sizes{{50, 20}} << 292 << Points{{0, 0}} << QSize(292, 20);
    }

    void arrange()
    {
        QFETCH(Sizes, sizes);
        QFETCH(int, width);
        QFETCH(Points, positions);
        QFETCH(QSize, size);
        const FlowLayout::Arrangement a = FlowLayout::arrange(sizes, 6, width < 0 ? std::nullopt : std::optional(width));
        QCOMPARE(a.positions, positions);
        QCOMPARE(a.size, size);
    }

    void placesWidgets()
    {
        QWidget host;
        auto *layout = new FlowLayout(6, &host);
        QList<Block *> blocks;
        for (QSize size : {QSize(100, 20), QSize(100, 30), QSize(100, 20)}) {
            blocks << new Block(size, &host);
            layout->addWidget(blocks.last());
        }
        QCOMPARE(layout->sizeHint(), QSize(312, 30));
        QVERIFY(layout->hasHeightForWidth());
        QCOMPARE(layout->heightForWidth(210), 56);
        QCOMPARE(layout->heightForWidth(400), 30);

        layout->setGeometry(QRect(10, 5, 210, 56));
        QCOMPARE(blocks[0]->geometry(), QRect(10, 5, 100, 20));
        QCOMPARE(blocks[1]->geometry(), QRect(116, 5, 100, 30));
        // Not stretched to the row's height, and not resized.
        QCOMPARE(blocks[2]->geometry(), QRect(10, 41, 100, 20));

        // A hidden item takes no place.
        blocks[1]->hide();
        layout->setGeometry(QRect(0, 0, 210, 100));
        QCOMPARE(blocks[2]->geometry(), QRect(106, 0, 100, 20));
        QCOMPARE(layout->heightForWidth(210), 20);
    }

    void parentTakesTheWrappedHeight()
    {
        QWidget host;
        auto *layout = new FlowLayout(6, &host);
        for (int i = 0; i < 5; ++i)
            layout->addWidget(new Block(QSize(60, 24), &host));
        // 60 + 6 + 60 + 6 + 60 = 192 fits 200; the rest wrap onto a second row.
        QCOMPARE(host.heightForWidth(200), 54);
        host.setFixedWidth(200);
        host.resize(200, host.heightForWidth(200));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(layout->itemAt(3)->geometry().topLeft(), QPoint(0, 30));
    }
};

QTEST_MAIN(TestFlowLayout)

#include "tst_flow_layout.moc"
