#include "ui/brand_style.h"

#include "ui/brand.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyleOption>

BrandStyle::BrandStyle(const QString &baseKey)
    : QProxyStyle(baseKey)
{
}

void BrandStyle::install()
{
    if (qobject_cast<BrandStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new BrandStyle(QApplication::style()->name()));
}

namespace {

// The option with its "checked" ink (the text colour, for most styles) in the highlight colour.
template<typename Option>
void drawAccented(const QStyle *base, QStyle::PrimitiveElement element, const Option &option, QPainter *painter,
                  const QWidget *widget)
{
    Option accented = option;
    if (accented.state & (QStyle::State_On | QStyle::State_NoChange))
        accented.palette.setColor(QPalette::Text, option.palette.color(QPalette::Highlight));
    base->drawPrimitive(element, &accented, painter, widget);
}

} // namespace

void BrandStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton ||
                           element == PE_IndicatorItemViewItemCheck;
    if (!indicator) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
        drawAccented(baseStyle(), element, *button, painter, widget);
    else if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option))
        drawAccented(baseStyle(), element, *item, painter, widget);
    else
        QProxyStyle::drawPrimitive(element, option, painter, widget);

    // Styles outline boxes in a shade of the window colour, which all but vanishes on a dark one.
    if (isDarkPalette(option->palette)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(withAlpha(option->palette.color(QPalette::WindowText), 0.45), 1.0));
        painter->setBrush(Qt::NoBrush);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(box);
        else
            painter->drawRect(box);
        painter->restore();
    }
}

void BrandStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // A combo box's list takes the menus' palette, not the window's: give it the window's accent.
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        QAbstractItemView *list = combo->view();
        QPalette palette = list->palette();
        palette.setColor(QPalette::Highlight, combo->palette().color(QPalette::Highlight));
        palette.setColor(QPalette::HighlightedText, combo->palette().color(QPalette::HighlightedText));
        list->setPalette(palette);
    }
}
