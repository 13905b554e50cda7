// Icons drawn on demand (symbols, the tray icon) and the elided label's measurements: what is
// drawn or measured once must follow every later change, and only what is shown gets drawn.

#include "ui/drawn_icon_engine.h"
#include "ui/elided_label.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

class TestDrawnIcon : public QObject {
    Q_OBJECT
private slots:
    void drawsOnlyTheSizesAskedForOnce()
    {
        QList<int> drawn;
        const QIcon icon = DrawnIconEngine::icon(
            [&drawn](int side) {
                drawn << side;
                QPixmap pixmap(side, side);
                pixmap.fill(Qt::red);
                return pixmap;
            },
            {16, 22, 32});
        QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {22, 22}, {32, 32}}));
        QVERIFY(drawn.isEmpty());

        QCOMPARE(icon.pixmap(12, 12).size(), QSize(12, 12));
        const QIcon copy = icon; // a copy shares what was drawn
        QCOMPARE(copy.pixmap(12, 12).size(), QSize(12, 12));
        // Larger than the largest size offered: that size, as a filled icon gives.
        QCOMPARE(icon.pixmap(100, 100).size(), QSize(32, 32));
        QCOMPARE(icon.actualSize(QSize(100, 100)), QSize(32, 32));
        QCOMPARE(drawn, (QList<int>{12, 32}));
    }

    void disabledLookComesFromTheStyle()
    {
        const QIcon icon = DrawnIconEngine::icon(
            [](int side) {
                QPixmap pixmap(side, side);
                pixmap.fill(Qt::red);
                return pixmap;
            },
            {16});
        const QImage normal = icon.pixmap(16, 16).toImage();
        const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage();
        QCOMPARE(normal.pixelColor(8, 8), QColor(Qt::red));
        QVERIFY(disabled.pixelColor(8, 8) != QColor(Qt::red));

        QImage painted(16, 16, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QPainter painter(&painted);
        icon.paint(&painter, QRect(0, 0, 16, 16));
        painter.end();
        QCOMPARE(painted.pixelColor(8, 8), QColor(Qt::red));
    }

    // The label keeps its measured lines; each change that moves them is seen.
    void labelMeasuresAfterEveryChange()
    {
        ElidedLabel label(QStringLiteral("one two three four five six seven eight nine ten"), 0);
        QFont font;
        font.setPixelSize(12);
        label.setFont(font);
        const QSize first = label.sizeHint();
        const int linesAt100 = int(label.linesAt(100).size());
        QVERIFY(linesAt100 > 1);

        label.setText(QStringLiteral("one"));
        QVERIFY(label.sizeHint().width() < first.width());
        QCOMPARE(label.linesAt(100), QStringList{QStringLiteral("one")});

        label.setText(QStringLiteral("one two three four five six seven eight nine ten"));
        QCOMPARE(label.sizeHint(), first);
        label.setMaxLines(1);
        QCOMPARE(label.linesAt(100).size(), 1);
        QVERIFY(label.linesAt(100).first().endsWith(QChar(0x2026)));

        label.setMaxLines(0);
        font.setPixelSize(24);
        label.setFont(font);
        QVERIFY(label.sizeHint().width() > first.width());
        QVERIFY(label.linesAt(100).size() > linesAt100);

        label.setMaxLines(1);
        label.setElideMode(Qt::ElideMiddle);
        const QString middle = label.linesAt(100).first();
        QVERIFY(middle.contains(QChar(0x2026)) && !middle.endsWith(QChar(0x2026)));
    }
};

QTEST_MAIN(TestDrawnIcon)
#include "tst_drawn_icon.moc"
