#pragma once

#include <QTest>
#include <QTimer>
#include <QWidget>

namespace TestSupport {

// Presses a key on a window as a user does while a coroutine waits for it: the press is delivered
// from inside the event loop the test runs next (a signal spy's wait), to the window's focused
// widget. A key sent from the test function itself runs outside every loop, so whatever the window
// leaves to the loop (a deletion on close) happens in another order than for the user.
inline void pressInEventLoop(QWidget *window, Qt::Key key)
{
    QTimer::singleShot(0, window, [window, key] {
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, key);
    });
}

} // namespace TestSupport
