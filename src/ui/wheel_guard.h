#pragma once

class QWidget;

// A turn of the mouse wheel while scrolling a form must not change the drop-down, spin box or
// slider that happens to pass under the pointer. Such a widget under `root` (or `root` itself)
// takes the focus only from Tab or a click, and while it has no focus the wheel scrolls the page
// around it instead. Scroll bars keep their wheel. Call again after adding rows that hold such
// widgets; calling it twice on a widget does no harm.
namespace WheelGuard {
void apply(QWidget *root);
}
