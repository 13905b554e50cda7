#include "ui/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace {

// Offers the wheel to the parents of `from`, nearest first, until one takes it (a scroll area whose
// bar can still move). Qt does not hand a wheel event stopped by a filter on to the parents itself.
void passToParents(QWidget *from, const QWheelEvent &wheel)
{
    QPointF position = wheel.position();
    for (QWidget *child = from; !child->isWindow() && !child->testAttribute(Qt::WA_NoMousePropagation);) {
        position += child->pos();
        child = child->parentWidget();
        if (!child)
            return;
        QWheelEvent passed(position, wheel.globalPosition(), wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(),
                           wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source(), wheel.pointingDevice());
        passed.setTimestamp(wheel.timestamp());
        // Delivered as accepted: a widget that does not scroll ignores it.
        passed.setAccepted(true);
        QCoreApplication::sendEvent(child, &passed);
        if (passed.isAccepted())
            return;
    }
}

class WheelToPage : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Wheel && !widget->hasFocus()) {
            passToParents(widget, *static_cast<QWheelEvent *>(event));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

QObject *sharedFilter()
{
    static QObject *filter = new WheelToPage(QCoreApplication::instance());
    return filter;
}

bool takesTheWheel(QWidget *widget)
{
    return qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
           || (qobject_cast<QAbstractSlider *>(widget) && !qobject_cast<QScrollBar *>(widget));
}

void guard(QWidget *widget)
{
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(sharedFilter());
}

} // namespace

namespace WheelGuard {

void apply(QWidget *root)
{
    if (takesTheWheel(root))
        guard(root);
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (takesTheWheel(widget))
            guard(widget);
    }
}

} // namespace WheelGuard
