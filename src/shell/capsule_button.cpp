#include "shell/capsule_button.h"

#include "shell/menu_style.h"
#include "ui/symbols.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

CapsuleButton::CapsuleButton(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label)
{
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleButton::setInsets(const QMargins &insets)
{
    m_insets = insets;
    updateGeometry();
}

void CapsuleButton::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void CapsuleButton::setForeground(const QColor &color)
{
    m_foreground = color;
    update();
}

void CapsuleButton::setSymbol(const QString &name, int size, int spacing)
{
    m_symbol = name;
    m_symbolSize = size;
    m_symbolSpacing = spacing;
    updateGeometry();
    update();
}

QSize CapsuleButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(m_label);
    int height = metrics.height();
    if (!m_symbol.isEmpty()) {
        width += m_symbolSize + m_symbolSpacing;
        height = qMax(height, m_symbolSize);
    }
    return QSize(width, height).grownBy(m_insets);
}

void CapsuleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    const qreal radius = area.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(area, radius, radius);
    painter.fillPath(capsule, m_fill);
    if (isDown())
        painter.fillPath(capsule, QColor(0, 0, 0, 20));

    const QRect content = rect().marginsRemoved(m_insets);
    int x = content.left();
    if (!m_symbol.isEmpty()) {
        const QPixmap symbol = Symbols::pixmap(m_symbol, m_symbolSize, m_foreground, devicePixelRatioF());
        painter.drawPixmap(x, content.top() + (content.height() - m_symbolSize) / 2, symbol);
        x += m_symbolSize + m_symbolSpacing;
    }
    painter.setPen(m_foreground);
    painter.setFont(font());
    painter.drawText(QRect(x, content.top(), content.right() - x + 1, content.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    if (MenuStyle::showsFocusRing(this))
        MenuStyle::paintFocusRing(painter, this, radius);
}
