#include "shell/menu_style.h"

#include "ui/brand.h"
#include "ui/symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace MenuStyle {

QColor secondary(const QPalette &palette)
{
    return secondaryTextColor(palette);
}

QColor systemRed()
{
    return ::systemRed();
}

QColor withAlpha(QColor color, qreal alpha)
{
    return ::withAlpha(color, alpha);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Texts come from the backend and the user's calendars: never read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (color.isValid())
        setTextColor(l, color);
    return l;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel *symbol(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFixedSize(size, size);
    setSymbol(l, name, size, color);
    return l;
}

void setSymbol(QLabel *label, const QString &name, int size, const QColor &color)
{
    label->setPixmap(Symbols::pixmap(name, size, color, label->devicePixelRatioF()));
}

bool showsFocusRing(const QWidget *widget)
{
    // Qt marks a window whose focus last moved by keyboard; a click never shows the ring.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QWidget *widget, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(widget->palette().color(QPalette::Highlight));
    pen.setWidthF(2.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(widget->rect()).adjusted(1, 1, -1, -1);
    const qreal r = qMin(qMax(radius - 1, 0.0), qMin(ring.width(), ring.height()) / 2);
    painter.drawRoundedRect(ring, r, r);
    painter.restore();
}

QAbstractButton *symbolButton(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(name, color));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace MenuStyle

namespace {

void paintRounded(QWidget *widget, qreal radius, const QColor &fill, qreal strokeAlpha)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, radius, radius);
    painter.fillPath(path, fill.isValid() ? fill : widget->palette().color(QPalette::Base));
    if (strokeAlpha > 0) {
        QPen pen(MenuStyle::withAlpha(widget->palette().color(QPalette::WindowText), strokeAlpha));
        pen.setWidthF(1.0);
        painter.setPen(pen);
        painter.drawPath(path);
    }
}

} // namespace

RoundedBackground::RoundedBackground(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
}

RoundedBackground *RoundedBackground::card(QWidget *parent)
{
    auto *card = new RoundedBackground(9, parent);
    card->setPaletteStroke(0.06);
    return card;
}

void RoundedBackground::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void RoundedBackground::setPaletteStroke(qreal alpha)
{
    m_strokeAlpha = alpha;
    update();
}

QColor RoundedBackground::fill() const
{
    return m_fill.isValid() ? m_fill : palette().color(QPalette::Base);
}

void RoundedBackground::paintEvent(QPaintEvent *)
{
    paintRounded(this, m_radius, m_fill, m_strokeAlpha);
}

CardButton::CardButton(qreal radius, QWidget *parent)
    : QAbstractButton(parent)
    , m_radius(radius)
{
    // A button's usual fixed height would cut wrapped labels: the height follows the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

CardButton *CardButton::card(QWidget *parent)
{
    auto *button = new CardButton(9, parent);
    button->setPaletteStroke(0.06);
    return button;
}

void CardButton::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void CardButton::setPaletteStroke(qreal alpha)
{
    m_strokeAlpha = alpha;
    update();
}

void CardButton::adopt(QWidget *child)
{
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CardButton::paintEvent(QPaintEvent *)
{
    paintRounded(this, m_radius, m_fill, m_strokeAlpha);
    if (isDown()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        painter.fillPath(path, MenuStyle::withAlpha(palette().color(QPalette::WindowText), 0.06));
    }
    if (MenuStyle::showsFocusRing(this)) {
        QPainter painter(this);
        MenuStyle::paintFocusRing(painter, this, m_radius);
    }
}
