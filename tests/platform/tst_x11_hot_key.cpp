// Runs on the xcb platform under Xvfb and presses keys with xdotool.
#include "platform/x11_hot_key.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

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

// The key of the letter K in the server's keyboard map.
std::optional<xcb_keycode_t> keycodeOfK(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    std::optional<xcb_keycode_t> found;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
    for (int i = 0; reply && i < count && !found; ++i) {
        if (syms[i * reply->keysyms_per_keycode] == 'k')
            found = xcb_keycode_t(setup->min_keycode + i);
    }
    std::free(reply);
    return found;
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

    // Pressed again to hide the panel it has just shown, which then has the keyboard focus.
    void firesWhileTheProgramsOwnWindowHasFocus()
    {
        X11HotKey hotKey;
        int presses = 0;
        QVERIFY(hotKey.installHandler([&] { ++presses; }));
        QVERIFY(hotKey.grab(testKey, testModifiers));
        QWindow window;
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        xdotool({QStringLiteral("ctrl+alt+super+k")});
        QTRY_COMPARE(presses, 1);
        xdotool({QStringLiteral("ctrl+alt+super+k")});
        QTRY_COMPARE(presses, 2);
    }

    // The server's auto-repeat cannot be had without holding a key for a while, so the repeats are
    // handed to the filter as the server would send them.
    void heldDownCountsAsOnePress_data()
    {
        QTest::addColumn<QString>("events"); // p = press, r = release, each with its time stamp
        QTest::addColumn<int>("presses");
        QTest::newRow("repeated presses (detectable auto-repeat)") << "p10 p40 p70 r90" << 1;
        QTest::newRow("release-press pairs of one time stamp") << "p10 r40 p40 r70 p70 r90" << 1;
        QTest::newRow("two real presses") << "p10 r40 p60 r90" << 2;
        QTest::newRow("press again after a repeat") << "p10 r40 p40 r50 p80 r90" << 2;
    }

    void heldDownCountsAsOnePress()
    {
        QFETCH(QString, events);
        QFETCH(int, presses);
        X11HotKey hotKey;
        int fired = 0;
        QVERIFY(hotKey.installHandler([&] { ++fired; }));
        QVERIFY(hotKey.grab(testKey, testModifiers));

        xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const std::optional<xcb_keycode_t> keycode = keycodeOfK(c);
        QVERIFY(keycode);
        for (const QString &e : events.split(QLatin1Char(' '))) {
            xcb_key_press_event_t event{};
            event.response_type = e.startsWith(QLatin1Char('p')) ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
            event.detail = *keycode;
            event.time = e.mid(1).toUInt();
            event.root = root;
            event.event = root;
            event.state = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4; // Xvfb's Alt and Super
            QVERIFY(hotKey.nativeEventFilter("xcb_generic_event_t", &event, nullptr));
        }
        QCOMPARE(fired, presses);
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
