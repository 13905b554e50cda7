// The mirror-busy card: the switch writes the user default and runs a sync cycle, follows a change
// of the same default made elsewhere (the tour), and runs nothing while calendars may not be read.

#include "platform/keychain.h"
#include "shell/mirror_busy_card.h"
#include "support/menu_fixture.h"

#include <QCheckBox>
#include <QTest>

class TestMenuMirrorBusyCard : public QObject {
    Q_OBJECT

    static const inline QString key = QStringLiteral("mirrorBusyAcrossCalendars");

private slots:
    void initTestCase()
    {
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.menumirrorbusycard"));
        qputenv("QUORUMDESK_SERVER_URL", "https://backend.example.test");
    }

    void cleanup() { QCoro::waitFor(Keychain::remove(AuthStore::jwtKey)); }

    void flippingWritesTheSettingAndSyncs()
    {
        MenuFixture f;
        f.signIn();
        MirrorBusyCard card(*f.preferences, *f.coordinator);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        // Fresh install: off, and nothing stored.
        QVERIFY(!card.toggle()->isChecked());
        QVERIFY(!f.preferences->contains(key));
        DevCalendarSync &backend = DevCalendarSync::of(f.server);
        QCOMPARE(backend.syncCount(), 0);

        // On: stored, and a cycle whose blocker step sees it.
        QTest::mouseClick(card.toggle(), Qt::LeftButton);
        QVERIFY(f.preferences->boolValue(key));
        QVERIFY(card.toggle()->isChecked());
        QTRY_COMPARE(backend.syncCount(), 1);
        QTRY_COMPARE(f.coordinator->blockerSummary(), std::optional(QStringLiteral("blockers: up to date")));

        // Off: stored, another cycle, which sends an empty wanted list and reports no blocker line.
        QTest::mouseClick(card.toggle(), Qt::LeftButton);
        QVERIFY(f.preferences->contains(key));
        QVERIFY(!f.preferences->boolValue(key));
        QTRY_COMPARE(backend.syncCount(), 2);
        QTRY_COMPARE(f.coordinator->blockerSummary(), std::nullopt);
        QVERIFY(backend.blockers().isEmpty());
    }

    void followsAChangeMadeElsewhere()
    {
        MenuFixture f;
        f.signIn();
        f.preferences->setBool(key, true);
        MirrorBusyCard card(*f.preferences, *f.coordinator);
        // Shows what is stored; showing it runs nothing.
        QVERIFY(card.toggle()->isChecked());
        QTest::qWait(50);
        DevCalendarSync &backend = DevCalendarSync::of(f.server);
        QCOMPARE(backend.syncCount(), 0);

        // The tour's switch turns it off: the card follows and runs a cycle.
        f.preferences->setBool(key, false);
        QVERIFY(!card.toggle()->isChecked());
        QTRY_COMPARE(backend.syncCount(), 1);

        // Writing the value it already has is no change.
        f.preferences->setBool(key, false);
        QTest::qWait(50);
        QCOMPARE(backend.syncCount(), 1);
    }

    void noCycleWithoutCalendarAccess()
    {
        MenuFixture f(MenuFixture::Access::Denied);
        f.signIn();
        MirrorBusyCard card(*f.preferences, *f.coordinator);
        card.setActive(false);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTest::mouseClick(card.toggle(), Qt::LeftButton);
        QVERIFY(f.preferences->boolValue(key));
        QTest::qWait(50);
        QCOMPARE(DevCalendarSync::of(f.server).syncCount(), 0);
    }
};

QTEST_MAIN(TestMenuMirrorBusyCard)

#include "tst_menu_mirror_busy_card.moc"
