#include "ui/activity_indicator.h"

#include <QPainter>

ActivityIndicator::ActivityIndicator(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    QPen pen(color, qMax(1.5, m_size / 8.0), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = pen.widthF();
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
