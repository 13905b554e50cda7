#include "platform/x11_hot_key.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// Keysyms of the X protocol (keysymdef.h), only the few this file needs.
constexpr xcb_keysym_t keysymF1 = 0xffbe;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;
constexpr xcb_keysym_t keysymAltL = 0xffe9;
constexpr xcb_keysym_t keysymMetaL = 0xffe7;
constexpr xcb_keysym_t keysymSuperL = 0xffeb;

constexpr std::uint16_t modifierBits = 0xff; // Shift, Lock, Control, Mod1 … Mod5; not the buttons

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The server's keyboard map, read once per grab: which keycodes produce which keysyms, and which
// keycodes sit on which modifier.
class KeyMap {
public:
    explicit KeyMap(xcb_connection_t *c)
    {
        const xcb_setup_t *setup = xcb_get_setup(c);
        m_min = setup->min_keycode;
        const auto mappingCookie = xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1);
        const auto modifierCookie = xcb_get_modifier_mapping(c);
        m_mapping.reset(xcb_get_keyboard_mapping_reply(c, mappingCookie, nullptr));
        m_modifiers.reset(xcb_get_modifier_mapping_reply(c, modifierCookie, nullptr));
    }

    bool ok() const { return m_mapping && m_modifiers && m_mapping->keysyms_per_keycode > 0; }

    // The key that produces `keysym`, preferring a key where it is the unshifted symbol, so that a
    // layout's second group never wins over the plain key.
    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym) const
    {
        const int perKey = m_mapping->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(m_mapping.get());
        const int count = xcb_get_keyboard_mapping_keysyms_length(m_mapping.get());
        for (int column = 0; column < perKey; ++column) {
            for (int i = column; i < count; i += perKey) {
                if (syms[i] == keysym)
                    return xcb_keycode_t(m_min + i / perKey);
            }
        }
        return std::nullopt;
    }

    // The modifier bit of the first of `keysyms` that sits on a modifier, else `fallback`.
    std::uint16_t modifierOf(std::initializer_list<xcb_keysym_t> keysyms, std::uint16_t fallback) const
    {
        const int perModifier = m_modifiers->keycodes_per_modifier;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(m_modifiers.get());
        for (xcb_keysym_t keysym : keysyms) {
            const std::optional<xcb_keycode_t> code = keycodeOf(keysym);
            if (!code)
                continue;
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int k = 0; k < perModifier; ++k) {
                    if (codes[modifier * perModifier + k] == *code)
                        return std::uint16_t(1u << modifier);
                }
            }
        }
        return fallback;
    }

private:
    xcb_keycode_t m_min = 0;
    XcbReply<xcb_get_keyboard_mapping_reply_t> m_mapping;
    XcbReply<xcb_get_modifier_mapping_reply_t> m_modifiers;
};

// The keysym of a Qt key: printable Latin-1 keys, the function keys and the editing and arrow
// keys, which is what a global shortcut is made of.
std::optional<xcb_keysym_t> keysymOf(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t('a' + (key - Qt::Key_A)); // the unshifted symbol of a letter key
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(keysymF1 + (key - Qt::Key_F1));
    static const std::pair<Qt::Key, xcb_keysym_t> special[] = {
        {Qt::Key_Escape, 0xff1b},   {Qt::Key_Tab, 0xff09},      {Qt::Key_Backspace, 0xff08},
        {Qt::Key_Return, 0xff0d},   {Qt::Key_Enter, 0xff8d},    {Qt::Key_Insert, 0xff63},
        {Qt::Key_Delete, 0xffff},   {Qt::Key_Pause, 0xff13},    {Qt::Key_Print, 0xff61},
        {Qt::Key_Home, 0xff50},     {Qt::Key_End, 0xff57},      {Qt::Key_Left, 0xff51},
        {Qt::Key_Up, 0xff52},       {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},
        {Qt::Key_PageUp, 0xff55},   {Qt::Key_PageDown, 0xff56},
    };
    for (const auto &[qtKey, keysym] : special) {
        if (qtKey == key)
            return keysym;
    }
    return std::nullopt;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    char *host = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// Returns once the server has carried out every request sent before. A flush only hands requests
// to the socket: the server reads each client in turn, so another program's grab that arrives
// after our ungrab was sent could still be refused. The server answers requests in order, so any
// answered request will do.
void waitForServer(xcb_connection_t *c)
{
    XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

X11HotKey::X11HotKey() = default;

X11HotKey::X11HotKey(xcb_connection_t *connection)
    : m_connection(connection)
{
}

X11HotKey::~X11HotKey()
{
    // The application's connection is gone once the application object is; so are the grabs.
    if (m_grabs.empty() || (!m_connection && !QCoreApplication::instance()))
        return;
    for (const Grab &g : m_grabs)
        ungrab(g);
    if (xcb_connection_t *c = connection())
        waitForServer(c);
}

xcb_connection_t *X11HotKey::connection() const
{
    if (m_connection)
        return xcb_connection_has_error(m_connection) ? nullptr : m_connection;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool X11HotKey::installHandler(std::function<void()> pressed)
{
    if (!connection())
        return false;
    m_pressed = std::move(pressed);
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

bool X11HotKey::grab(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    if (!m_root)
        m_root = rootWindow(c);
    const std::optional<xcb_keysym_t> keysym = keysymOf(key);
    if (!m_root || !keysym)
        return false;
    const KeyMap map(c);
    if (!map.ok())
        return false;
    const std::optional<xcb_keycode_t> keycode = map.keycodeOf(*keysym);
    if (!keycode)
        return false;

    const std::uint16_t alt = map.modifierOf({keysymAltL, keysymMetaL}, XCB_MOD_MASK_1);
    const std::uint16_t super = map.modifierOf({keysymSuperL}, XCB_MOD_MASK_4);
    const std::uint16_t numLock = map.modifierOf({keysymNumLock}, XCB_MOD_MASK_2);
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= alt;
    if (modifiers & Qt::MetaModifier) // Qt's Meta is the Super (logo) key on X11
        mask |= super;
    if (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const std::uint16_t locks = std::uint16_t(XCB_MOD_MASK_LOCK | numLock);
    if (mask & locks)
        return false;

    // All four variants or none: a half-taken combination would fire only in some lock states.
    // Events of the grab are reported to the root window even while one of the program's own
    // windows has the focus (owner_events 0); otherwise the release would go to that window and a
    // second press, to hide the panel the first one showed, would pass for a held key.
    const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, numLock, locks};
    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_grab_key_checked(c, 0, m_root, mask | variants[i], *keycode, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC);
    bool taken = false;
    bool granted[4] = {};
    for (int i = 0; i < 4; ++i) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookies[i]));
        granted[i] = !error;
        taken = taken || error;
    }
    if (taken) {
        for (int i = 0; i < 4; ++i) {
            if (granted[i])
                xcb_ungrab_key(c, *keycode, m_root, mask | variants[i]);
        }
        waitForServer(c);
        return false;
    }
    m_lockModifiers = locks;
    m_grabs.push_back({*keycode, mask});
    return true;
}

void X11HotKey::ungrab(const Grab &g) const
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const std::uint16_t numLock = std::uint16_t(m_lockModifiers & ~XCB_MOD_MASK_LOCK);
    for (std::uint16_t variant : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), numLock, m_lockModifiers})
        xcb_ungrab_key(c, g.keycode, m_root, std::uint16_t(g.modifiers | variant));
}

bool X11HotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message || m_grabs.empty())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const std::uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Same layout for presses and releases.
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    // Keys typed into the program's own windows arrive here too; only the grab delivers to the root.
    if (key->event != m_root)
        return false;
    const std::uint16_t state = std::uint16_t(key->state & modifierBits & ~m_lockModifiers);
    const auto grab = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const Grab &g) {
        return g.keycode == key->detail && (type == XCB_KEY_RELEASE || g.modifiers == state);
    });
    if (grab == m_grabs.end())
        return false;

    // A held shortcut repeats: as further presses, or (without detectable auto-repeat) as
    // release-press pairs with one time stamp. Either way it is one press for the action, so that
    // holding the keys does not make the panel flicker.
    if (type == XCB_KEY_RELEASE) {
        m_held.reset();
        m_lastRelease = {key->detail, key->time};
        return true;
    }
    const bool repeat = m_held == key->detail
        || (m_lastRelease && m_lastRelease->first == key->detail && m_lastRelease->second == key->time);
    m_held = key->detail;
    if (!repeat && m_pressed)
        m_pressed();
    return true;
}
