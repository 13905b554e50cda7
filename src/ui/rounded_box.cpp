#include "ui/rounded_box.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

void paintRoundedRect(QWidget *widget, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = radius < 0 ? area.height() / 2 : radius;
    QPainterPath path;
    path.addRoundedRect(area, r, r);
    if (fill.isValid())
        painter.fillPath(path, fill);
    if (stroke.isValid()) {
        QPen pen(stroke);
        pen.setWidthF(1.0);
        painter.setPen(pen);
        painter.drawPath(path);
    }
}

RoundedBox::RoundedBox(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
}

void RoundedBox::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void RoundedBox::setStroke(const QColor &stroke)
{
    m_stroke = stroke;
    update();
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    paintRoundedRect(this, rect(), m_radius, m_fill, m_stroke);
}

RoundedButton::RoundedButton(qreal radius, QWidget *parent)
    : QAbstractButton(parent)
    , m_radius(radius)
{
    // The height follows the layout of the children (wrapped labels).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void RoundedButton::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void RoundedButton::setStroke(const QColor &stroke)
{
    m_stroke = stroke;
    update();
}

void RoundedButton::adopt(QWidget *child)
{
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize RoundedButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize RoundedButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void RoundedButton::paintEvent(QPaintEvent *)
{
    QColor fill = m_fill;
    if (fill.isValid() && isDown())
        fill.setAlphaF(qMin(1.0f, fill.alphaF() * 1.5f + 0.04f));
    paintRoundedRect(this, rect(), m_radius, fill, m_stroke);
}
