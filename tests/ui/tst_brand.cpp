#include "ui/brand.h"
#include "ui/type_scale.h"
#include "ui/symbols.h"

#include "common/desktop_palettes.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>

Q_DECLARE_METATYPE(QPalette)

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

    // Teal text against everything it is drawn on, on light and dark desktops: the window, the
    // cards and the teal-tinted chips and pills; and the red title of a destructive button on the
    // button.
    void brandTextReads_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("dark");
        for (const DesktopPalettes::Named &desktop : DesktopPalettes::all()) {
            const QPalette &p = desktop.palette;
            const QColor window = p.color(QPalette::Window);
            QTest::addRow("%s, window", qPrintable(desktop.name)) << p << false << window << desktop.dark;
            QTest::addRow("%s, card", qPrintable(desktop.name)) << p << false << p.color(QPalette::Base) << desktop.dark;
            QTest::addRow("%s, chip", qPrintable(desktop.name))
                << p << false << DesktopPalettes::over(withAlpha(brandTeal(), 0.1), window) << desktop.dark;
            QTest::addRow("%s, pill", qPrintable(desktop.name))
                << p << false << DesktopPalettes::over(withAlpha(brandTeal(), 0.12), window) << desktop.dark;
            QTest::addRow("%s, destructive button", qPrintable(desktop.name))
                << p << true << p.color(QPalette::Button) << desktop.dark;
        }
    }

    void brandTextReads()
    {
        QFETCH(QPalette, palette);
        QFETCH(bool, destructive);
        QFETCH(QColor, background);
        QFETCH(bool, dark);
        QCOMPARE(isDarkPalette(palette), dark);
        if (destructive) {
            // The title a destructive button is given, on that button.
            QPushButton button(QStringLiteral("Delete poll"));
            button.setPalette(palette);
            setDestructiveText(&button);
            const QColor text = button.palette().color(QPalette::ButtonText);
            const double ratio = DesktopPalettes::contrast(text, background);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text.name(), background.name()).arg(ratio)));
            // Still the system red's hue, lighter on a dark desktop and darker on a light one.
            QVERIFY2(qAbs(text.hslHue() - systemRed().hslHue()) <= 3, qPrintable(text.name()));
            QVERIFY(dark ? text.lightness() > systemRed().lightness() : text.lightness() < systemRed().lightness());
            // And on the face the style paints, which is not the palette's button colour.
            button.resize(120, 30);
            const QImage shown = button.grab().toImage();
            const double drawn = DesktopPalettes::drawnContrast(text, shown, shown.rect(), true);
            QVERIFY2(drawn >= 4.5, qPrintable(QStringLiteral("drawn: %1:1").arg(drawn)));
            return;
        }
        if (background == palette.color(QPalette::Window) || background == palette.color(QPalette::Base)) {
            // Red text straight on the window or a card.
            const double red = DesktopPalettes::contrast(errorTextColor(palette), background);
            QVERIFY2(red >= 4.5, qPrintable(QStringLiteral("error text %1:1").arg(red)));
        }
        const QColor text = brandTealText(palette);
        const double ratio = DesktopPalettes::contrast(text, background);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text.name(), background.name()).arg(ratio)));
        if (!dark) {
            // Light desktops keep the brand's own text colour.
            QCOMPARE(text, brandDeepTeal());
        } else {
            // Still the brand's hue, only lighter.
            QVERIFY(qAbs(text.hslHue() - brandTeal().hslHue()) <= 3);
            QVERIFY(text.lightness() > brandTeal().lightness());
        }
    }

    void contrastMeasure()
    {
        QCOMPARE(relativeLuminance(Qt::black), 0.0);
        QCOMPARE(relativeLuminance(Qt::white), 1.0);
        QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(contrastRatio(Qt::white, Qt::black), 21.0);
        for (const QColor &c : {brandTeal(), brandDeepTeal(), QColor(0x35, 0x35, 0x35), QColor(0x77, 0x77, 0x77)})
            QVERIFY(qAbs(relativeLuminance(c) - DesktopPalettes::luminance(c)) < 1e-4);
    }

    // The tray's icon draws its own colours: it must stand out on a light bar and on a dark bar,
    // whatever the program's palette.
    void trayIconReadsOnAnyBar_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("bar");
        for (const QString &symbol : {QStringLiteral("calendar.badge.clock"), QStringLiteral("calendar.badge.exclamationmark")})
            for (int size : {16, 22, 32})
                for (const QColor &bar : {QColor(0xf6, 0xf5, 0xf4), QColor(Qt::white), QColor(0x30, 0x30, 0x30),
                                          QColor(Qt::black), QColor(0x2d, 0x4f, 0x6e)})
                    QTest::addRow("%s %d on %s", qPrintable(symbol), size, qPrintable(bar.name())) << symbol << size << bar;
    }

    void trayIconReadsOnAnyBar()
    {
        QFETCH(QString, symbol);
        QFETCH(int, size);
        QFETCH(QColor, bar);
        const QPixmap icon = brandTrayIcon(symbol).pixmap(size, size);
        QCOMPARE(icon.size(), QSize(size, size));
        QImage shown(size, size, QImage::Format_RGB32);
        shown.fill(bar);
        QPainter(&shown).drawPixmap(0, 0, icon);

        // Against the bar, at 3:1 as for any graphic that carries meaning: a good part of the icon
        // stands out, and what stands out spans the icon (its silhouette shows, not a speck).
        const QImage drawn = icon.toImage();
        int opaque = 0;
        int standsOut = 0;
        QRect outline;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (drawn.pixelColor(x, y).alpha() < 128)
                    continue;
                ++opaque;
                if (DesktopPalettes::contrast(shown.pixelColor(x, y), bar) >= 3.0) {
                    ++standsOut;
                    outline |= QRect(x, y, 1, 1);
                }
            }
        QVERIFY(opaque >= size * size / 2);
        QVERIFY2(standsOut * 10 >= opaque * 3, qPrintable(QStringLiteral("%1 of %2").arg(standsOut).arg(opaque)));
        QVERIFY2(outline.width() * 10 >= size * 8 && outline.height() * 10 >= size * 8,
                 qPrintable(QStringLiteral("%1x%2").arg(outline.width()).arg(outline.height())));

        // The glyph inside reads against the icon's own square, so it is the same on every bar.
        const QColor square = shown.pixelColor(size / 2, qMax(2, size / 8));
        int glyph = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (x > size / 6 && x < size - size / 6 && y > size / 6 && y < size - size / 6 &&
                    DesktopPalettes::contrast(shown.pixelColor(x, y), square) >= 3.0)
                    ++glyph;
        QVERIFY2(glyph >= size * size / 10, qPrintable(QString::number(glyph)));
    }

    void trayIconIgnoresTheProgramsPalette()
    {
        const QImage before = brandTrayIcon(QStringLiteral("calendar.badge.clock")).pixmap(22, 22).toImage();
        const QPalette saved = QApplication::palette();
        QApplication::setPalette(DesktopPalettes::dark());
        const QImage after = brandTrayIcon(QStringLiteral("calendar.badge.clock")).pixmap(22, 22).toImage();
        QApplication::setPalette(saved);
        QCOMPARE(after, before);
    }
};

QTEST_MAIN(TestBrand)
#include "tst_brand.moc"
