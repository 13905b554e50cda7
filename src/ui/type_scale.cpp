#include "ui/type_scale.h"

#include <QtMath>

namespace TypeScale {

QFont font(qreal pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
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

} // namespace TypeScale
