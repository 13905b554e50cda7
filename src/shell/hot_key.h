#pragma once

#include "platform/hot_key_grabber.h"

#include <QObject>

#include <functional>
#include <memory>

// One system-wide keyboard shortcut that runs an action on the GUI thread whenever it is pressed,
// in any application. The program registers Ctrl+Alt+Super+M to show and hide its panel.
//
// A registration lasts for the object's lifetime; there is no call to give it up.
class GlobalHotKey : public QObject {
    Q_OBJECT
public:
    // The program's own shortcut: Ctrl+Alt+Super+M.
    static constexpr Qt::Key panelKey = Qt::Key_M;
    static constexpr Qt::KeyboardModifiers panelModifiers{Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier};

    // Uses the desktop session's global shortcuts (an X11 grab).
    explicit GlobalHotKey(QObject *parent = nullptr);
    // Uses the given grabber (tests).
    explicit GlobalHotKey(std::unique_ptr<HotKeyGrabber> grabber, QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // Stores `action` (replacing any earlier one), starts listening for presses and takes the
    // combination. True when both succeed. False when the session offers no global shortcuts
    // (Wayland) or another program holds the combination; the stored action then never runs.
    // Each press runs the action from the event loop, after the press has been handled.
    bool registerHotKey(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> action);

private:
    void pressed();

    std::unique_ptr<HotKeyGrabber> m_grabber;
    std::function<void()> m_action;
};
