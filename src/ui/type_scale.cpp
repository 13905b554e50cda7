#include "ui/type_scale.h"

#include <QWidget>
#include <QtMath>

namespace TypeScale {

QFont font(qreal pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

QFont body(QFont::Weight weight)
{
    return font(13, weight);
}

QFont headline()
{
    return font(13, QFont::DemiBold);
}

QFont callout(QFont::Weight weight)
{
    return font(12, weight);
}

QFont caption(QFont::Weight weight)
{
    return font(11, weight);
}

QFont caption2(QFont::Weight weight)
{
    return font(10, weight);
}

void applyBase(QWidget *root)
{
    root->setFont(body());
}

} // namespace TypeScale
