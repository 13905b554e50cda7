#include "shell/hot_key.h"

#include "platform/x11_hot_key.h"

#include <QMetaObject>

GlobalHotKey::GlobalHotKey(QObject *parent)
    : GlobalHotKey(std::make_unique<X11HotKey>(), parent)
{
}

GlobalHotKey::GlobalHotKey(std::unique_ptr<HotKeyGrabber> grabber, QObject *parent)
    : QObject(parent)
    , m_grabber(std::move(grabber))
{
}

GlobalHotKey::~GlobalHotKey() = default;

bool GlobalHotKey::registerHotKey(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> action)
{
    m_action = std::move(action);
    if (!m_grabber->installHandler([this] { pressed(); }))
        return false;
    return m_grabber->grab(key, modifiers);
}

void GlobalHotKey::pressed()
{
    // The action may open or hide windows; it runs once the native event has been dealt with, and
    // not at all if this object is gone by then.
    QMetaObject::invokeMethod(
        this,
        [action = m_action] {
            if (action)
                action();
        },
        Qt::QueuedConnection);
}
