/*
 * Checks how a global hot key registers with the session and hands presses to its action. Most
 * tests give GlobalHotKey a fake grabber that writes to a log on the test's stack; calling the
 * stored handler then plays the part of a key press. The action runs only once the event loop
 * turns, so the tests check the state before and after that. The last test uses no fake.
 */
#include "platform/x11_hot_key.h"
#include "shell/hot_key.h"

#include <QTest>

namespace {

// Stands in for the desktop session: records what was asked and presses on demand.
struct FakeGrabber final : HotKeyGrabber {
    // Kept outside the grabber because GlobalHotKey takes ownership of that; each test declares
    // its log first so that it outlives both.
    struct Log {
        bool installOk = true;
        bool grabOk = true;
        int installs = 0;
        QList<QPair<Qt::Key, Qt::KeyboardModifiers>> grabs;
        std::function<void()> pressed;
    };
    explicit FakeGrabber(Log *log)
        : log(log)
    {
    }
    bool installHandler(std::function<void()> pressed) override
    {
        ++log->installs;
        if (!log->installOk)
            return false;
        // Stored on success only: after a refused install the handler stays empty and must not be
        // called.
        log->pressed = std::move(pressed);
        return true;
    }
    bool grab(Qt::Key key, Qt::KeyboardModifiers modifiers) override
    {
        // Recorded before the answer, so a refused grab still counts as tried.
        log->grabs.append({key, modifiers});
        return log->grabOk;
    }
    Log *log;
};

} // namespace

class TestGlobalHotKey : public QObject {
    Q_OBJECT
private slots:
    void pressRunsTheActionFromTheEventLoop()
    {
        FakeGrabber::Log log;
        GlobalHotKey hotKey(std::make_unique<FakeGrabber>(&log));
        int runs = 0;
        QVERIFY(hotKey.registerHotKey(GlobalHotKey::panelKey, GlobalHotKey::panelModifiers, [&] { ++runs; }));
        QCOMPARE(log.grabs.size(), 1);
        QCOMPARE(log.grabs.first().first, Qt::Key_M);
        QCOMPARE(log.grabs.first().second, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

        // The press handler returns before the action runs: the action may open or hide windows.
        log.pressed();
        log.pressed();
        // Two presses have queued two runs, but neither has started: 0 now, 2 once events are
        // processed.
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 2);
    }

    void failedRegistration_data()
    {
        QTest::addColumn<bool>("installOk");
        QTest::addColumn<bool>("grabOk");
        QTest::addColumn<int>("grabsTried");
        // grabOk is true here, so the failure can only come from the install, and 0 grabs shows
        // that registration stopped there.
        QTest::newRow("no global shortcuts in this session") << false << true << 0;
        QTest::newRow("combination taken by another program") << true << false << 1;
    }

    void failedRegistration()
    {
        QFETCH(bool, installOk);
        QFETCH(bool, grabOk);
        QFETCH(int, grabsTried);
        FakeGrabber::Log log;
        log.installOk = installOk;
        log.grabOk = grabOk;
        GlobalHotKey hotKey(std::make_unique<FakeGrabber>(&log));
        QVERIFY(!hotKey.registerHotKey(Qt::Key_M, GlobalHotKey::panelModifiers, [] {}));
        QCOMPARE(log.grabs.size(), grabsTried);
    }

    void laterRegistrationReplacesTheAction()
    {
        FakeGrabber::Log log;
        GlobalHotKey hotKey(std::make_unique<FakeGrabber>(&log));
        QStringList ran;
        QVERIFY(hotKey.registerHotKey(Qt::Key_M, GlobalHotKey::panelModifiers, [&] { ran << QStringLiteral("first"); }));
        QVERIFY(hotKey.registerHotKey(Qt::Key_M, GlobalHotKey::panelModifiers, [&] { ran << QStringLiteral("second"); }));
        log.pressed();
        // Had the first action run as well, the list would hold two entries and never match.
        QTRY_COMPARE(ran, QStringList{QStringLiteral("second")});
    }

    void pressPendingWhenTheHotKeyGoesAwayDoesNothing()
    {
        FakeGrabber::Log log;
        auto hotKey = std::make_unique<GlobalHotKey>(std::make_unique<FakeGrabber>(&log));
        bool ran = false;
        QVERIFY(hotKey->registerHotKey(Qt::Key_M, GlobalHotKey::panelModifiers, [&] { ran = true; }));
        log.pressed();
        // Destroyed between the press and its delivery: the queued run must not reach the action.
        hotKey.reset();
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    // These tests run on the offscreen platform, which, like Wayland, has no X connection.
    void withoutX11RegistrationFails()
    {
        GlobalHotKey hotKey;
        QVERIFY(!hotKey.registerHotKey(GlobalHotKey::panelKey, GlobalHotKey::panelModifiers, [] {}));
        // Asked directly, without installHandler(), the grab must still return false.
        X11HotKey grabber;
        QVERIFY(!grabber.grab(Qt::Key_M, GlobalHotKey::panelModifiers));
    }
};

QTEST_MAIN(TestGlobalHotKey)
#include "tst_global_hot_key.moc"
