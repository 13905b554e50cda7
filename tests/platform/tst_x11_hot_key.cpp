// Runs on the xcb platform under Xvfb and presses keys with xdotool.
#include "platform/x11_hot_key.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Not the program's own Ctrl+Alt+Super+M, so that a test of the application may run alongside.
constexpr Qt::Key testKey = Qt::Key_K;
constexpr Qt::KeyboardModifiers testModifiers{Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier};

void xdotool(const QStringList &keys)
{
    QStringList arguments{QStringLiteral("key")};
    arguments += keys;
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

// The keyboard's modifier state as the X server has it now.
std::uint16_t modifierState()
{
    xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const std::uint16_t state = reply ? reply->mask : 0;
    std::free(reply);
    return state;
}

constexpr std::uint16_t numLockMask = XCB_MOD_MASK_2; // where Xvfb's keymap puts Num Lock

} // namespace

class TestX11HotKey : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(qGuiApp->nativeInterface<QNativeInterface::QX11Application>(),
                 "needs the xcb platform on an X server (xvfb-run)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is missing; scripts/deps.sh installs it");
    }

    // A failed row must not leave a lock on for the next one.
    void cleanup()
    {
        const std::uint16_t state = modifierState();
        if (state & XCB_MOD_MASK_LOCK)
            xdotool({QStringLiteral("Caps_Lock")});
        if (state & numLockMask)
            xdotool({QStringLiteral("Num_Lock")});
    }

    void firesOnlyForItsCombinationInEveryLockState_data()
    {
        QTest::addColumn<QStringList>("locks");
        QTest::addColumn<int>("lockState");
        QTest::newRow("no locks") << QStringList{} << 0;
        QTest::newRow("caps lock") << QStringList{QStringLiteral("Caps_Lock")} << int(XCB_MOD_MASK_LOCK);
        QTest::newRow("num lock") << QStringList{QStringLiteral("Num_Lock")} << int(numLockMask);
        QTest::newRow("caps and num lock") << QStringList{QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")}
                                           << int(XCB_MOD_MASK_LOCK | numLockMask);
    }

    void firesOnlyForItsCombinationInEveryLockState()
    {
        QFETCH(QStringList, locks);
        QFETCH(int, lockState);
        X11HotKey hotKey;
        int presses = 0;
        QVERIFY(hotKey.installHandler([&] { ++presses; }));
        QVERIFY(hotKey.grab(testKey, testModifiers));

        if (!locks.isEmpty())
            xdotool(locks); // switches them on
        QCOMPARE(modifierState() & (XCB_MOD_MASK_LOCK | numLockMask), lockState);
        // Near misses first; X delivers in order, so once the real press has arrived they have too.
        xdotool({QStringLiteral("ctrl+alt+k"), QStringLiteral("ctrl+alt+super+shift+k"), QStringLiteral("ctrl+alt+super+j"),
                 QStringLiteral("ctrl+alt+super+k")});
        QTRY_COMPARE(presses, 1);
        xdotool({QStringLiteral("ctrl+alt+super+k")});
        QTRY_COMPARE(presses, 2);
    }

    void refusesACombinationHeldByAnotherProgram()
    {
        int screen = 0;
        xcb_connection_t *other = xcb_connect(nullptr, &screen);
        QVERIFY(!xcb_connection_has_error(other));
        {
            auto squatter = std::make_unique<X11HotKey>(other);
            QVERIFY(squatter->grab(testKey, testModifiers));

            X11HotKey ours;
            QVERIFY(ours.installHandler([] {}));
            QVERIFY(!ours.grab(testKey, testModifiers));

            // Given back by the other program, the combination is free for us.
            squatter.reset();
            QVERIFY(ours.grab(testKey, testModifiers));
        }
        xcb_disconnect(other);
    }

    void refusesWhatAKeyboardCannotType_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("no such key") << int(Qt::Key_unknown) << int(Qt::ControlModifier);
        QTest::newRow("keypad modifier") << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::KeypadModifier);
    }

    void refusesWhatAKeyboardCannotType()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        X11HotKey hotKey;
        QVERIFY(hotKey.installHandler([] {}));
        QVERIFY(!hotKey.grab(Qt::Key(key), Qt::KeyboardModifiers(modifiers)));
    }
};

QTEST_MAIN(TestX11HotKey)
#include "tst_x11_hot_key.moc"
