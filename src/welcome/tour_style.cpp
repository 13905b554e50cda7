#include "welcome/tour_style.h"

#include "ui/brand.h"
#include "ui/symbols.h"

#include <QFrame>

namespace TourStyle {

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent, bool wrap)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setWordWrap(wrap);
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

QFrame *divider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, withAlpha(palette.color(QPalette::WindowText), 0.12));
    line->setPalette(palette);
    return line;
}

QColor primary(const QWidget *widget, qreal alpha)
{
    return withAlpha(widget->palette().color(QPalette::WindowText), alpha);
}

QColor secondary(const QWidget *widget)
{
    return secondaryTextColor(widget->palette());
}

QString buttonTitle(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace TourStyle
