#pragma once

#include <Qt>

#include <functional>

// A system-wide keyboard shortcut as the desktop session offers it. The program's hot key sits on
// top of this so that tests can stand in for the session.
class HotKeyGrabber {
public:
    virtual ~HotKeyGrabber() = default;

    // Starts listening for presses of the grabbed combinations; `pressed` runs on the GUI thread,
    // from the event loop, once per press. False when the session offers no global shortcuts.
    virtual bool installHandler(std::function<void()> pressed) = 0;

    // Takes the combination for this program in every application. False when the combination is
    // already taken by another program, cannot be expressed on this keyboard, or the session offers
    // no global shortcuts.
    virtual bool grab(Qt::Key key, Qt::KeyboardModifiers modifiers) = 0;
};
