#include "ui/brand.h"
#include "ui/type_scale.h"
#include "ui/symbols.h"

#include <QPushButton>
#include <QTest>

class TestBrand : public QObject {
    Q_OBJECT
private slots:
    void colours()
    {
        QCOMPARE(brandTeal().name(), QStringLiteral("#2d9ab9"));
        QCOMPARE(brandDeepTeal().name(), QStringLiteral("#11657e"));
        QCOMPARE(brandGreen().name(), QStringLiteral("#449a88"));
        QCOMPARE(brandGold().name(), QStringLiteral("#ffbf10"));
    }

    void emblemGeometryAndPaint()
    {
        BrandEmblem emblem(26);
        QCOMPARE(emblem.size(), QSize(26, 26));
        QCOMPARE(emblem.cornerRadius(), 7.02);
        QCOMPARE(emblem.symbolSize(), 13);

        const QImage image = emblem.grab().toImage();
        // Deep teal inside, transparent in the rounded-off corner, white strokes of the symbol.
        QCOMPARE(image.pixelColor(3, 13).rgb(), brandDeepTeal().rgb());
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        bool hasWhite = false;
        for (int x = 6; x < 20 && !hasWhite; ++x)
            for (int y = 6; y < 20 && !hasWhite; ++y)
                hasWhite = image.pixelColor(x, y).lightness() > 200;
        QVERIFY(hasWhite);
    }

    void headerWithAndWithoutSubtitle()
    {
        BrandHeader plain(QStringLiteral("Quorumdesk"), std::nullopt, Qt::gray);
        QCOMPARE(plain.titleLabel()->text(), QStringLiteral("Quorumdesk"));
        QVERIFY(plain.subtitleLabel() == nullptr);

        BrandHeader withSubtitle(QStringLiteral("Quorumdesk"), QStringLiteral("<b>ann</b>"), brandGreen());
        QVERIFY(withSubtitle.subtitleLabel());
        // Outside text is shown as it stands, never as markup.
        QCOMPARE(withSubtitle.subtitleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(withSubtitle.subtitleLabel()->palette().color(QPalette::WindowText), brandGreen());
        // Title in the headline size, subtitle in the caption size.
        QCOMPARE(withSubtitle.titleLabel()->font().pixelSize(), TypeScale::headline().pixelSize());
        QCOMPARE(withSubtitle.subtitleLabel()->font().pixelSize(), TypeScale::caption().pixelSize());
    }

    void primaryButtonPaintsPressedLighter()
    {
        QPushButton button(QStringLiteral("Continue"));
        BrandPrimaryButtonStyle::apply(&button);
        button.resize(200, button.sizeHint().height());
        QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QVERIFY(button.sizeHint().height() >= button.fontMetrics().height() + 16);

        const QColor idle = button.grab().toImage().pixelColor(6, button.height() / 2);
        button.setDown(true);
        const QColor pressed = button.grab().toImage().pixelColor(6, button.height() / 2);
        QCOMPARE(idle.rgb(), brandTeal().rgb());
        QCOMPARE(idle.alpha(), 255);
        // Pressed, the teal lets 15 % of the light window behind it through.
        QVERIFY(pressed.rgb() != idle.rgb());
        QVERIFY(pressed.lightness() > idle.lightness());
        QCOMPARE(BrandPrimaryButtonStyle::fillColor(true).alphaF(), 0.85f);
        button.setDown(false);
        QCOMPARE(button.grab().toImage().pixelColor(6, button.height() / 2).rgb(), brandTeal().rgb());
    }

    void symbolsAreTinted()
    {
        const QImage image = Symbols::pixmap(QStringLiteral("calendar.badge.clock"), 32, Qt::red).toImage();
        int opaque = 0;
        for (int x = 0; x < 32; ++x)
            for (int y = 0; y < 32; ++y)
                if (image.pixelColor(x, y).alpha() == 255) {
                    ++opaque;
                    QCOMPARE(image.pixelColor(x, y).rgb(), QColor(Qt::red).rgb());
                }
        QVERIFY(opaque > 20);
        QVERIFY(Symbols::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::red).toImage().pixelColor(8, 8).alpha() == 0);
    }
};

QTEST_MAIN(TestBrand)
#include "tst_brand.moc"
