#pragma once

#include "platform/hot_key_grabber.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct xcb_connection_t;

// A global shortcut as an X11 passive key grab on the root window. The combination is grabbed four
// times, with and without Caps Lock and Num Lock, because X matches the modifier state exactly and
// a shortcut that stops working while Num Lock is on looks broken. Presses reach the program as
// key events of the root window, which an application-wide native event filter picks out.
//
// Without an X11 session (Wayland, the offscreen platform) every call returns false.
class X11HotKey final : public HotKeyGrabber, public QAbstractNativeEventFilter {
public:
    // Uses the application's own X connection.
    X11HotKey();
    // Uses another connection, which the caller keeps open for this object's lifetime.
    explicit X11HotKey(xcb_connection_t *connection);
    // Gives the grabs back and returns once the server has released them, so that another program
    // (or another object) may take the combination right away. The X server would drop them with
    // the connection anyway.
    ~X11HotKey() override;

    X11HotKey(const X11HotKey &) = delete;
    X11HotKey &operator=(const X11HotKey &) = delete;

    bool installHandler(std::function<void()> pressed) override;
    bool grab(Qt::Key key, Qt::KeyboardModifiers modifiers) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers; // without the lock modifiers
    };

    xcb_connection_t *connection() const;
    void ungrab(const Grab &grab) const;

    xcb_connection_t *m_connection = nullptr; // set only for a connection of the caller's
    std::uint32_t m_root = 0;
    std::uint16_t m_lockModifiers = 0; // Caps Lock | Num Lock: ignored when matching a press
    std::vector<Grab> m_grabs;
    std::function<void()> m_pressed;
    std::optional<std::uint8_t> m_held;                             // the grabbed key now down
    std::optional<std::pair<std::uint8_t, std::uint32_t>> m_lastRelease; // its key and time stamp
    bool m_filterInstalled = false;
};
