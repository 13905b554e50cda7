#include "ui/brand.h"
#include "ui/sheet_header.h"

#include <QPushButton>
#include <QTest>

class TestSheetHeader : public QObject {
    Q_OBJECT
private slots:
    void emblemTitleAndTrailingWidget()
    {
        SheetHeader header(QStringLiteral("<b>Sign in</b>"));
        auto *cancel = new QPushButton(QStringLiteral("Cancel"));
        header.addTrailingWidget(cancel);
        header.resize(400, header.sizeHint().height());
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));

        auto *emblem = header.findChild<BrandEmblem *>();
        QVERIFY(emblem);
        QCOMPARE(emblem->emblemSize(), 22);
        // The title is shown as it stands, in the 13 px semibold headline.
        QCOMPARE(header.titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(header.titleLabel()->font().pixelSize(), 13);
        QCOMPARE(header.titleLabel()->font().weight(), QFont::DemiBold);
        // The trailing widget belongs to the header and sits at its right end, past the free space.
        QCOMPARE(cancel->parentWidget(), &header);
        QCOMPARE(cancel->geometry().right(), header.rect().right());
        QVERIFY(cancel->x() > header.titleLabel()->geometry().right() + 100);
    }
};

QTEST_MAIN(TestSheetHeader)
#include "tst_sheet_header.moc"
