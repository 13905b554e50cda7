#pragma once

#include <QFont>

// The program's type sizes, in logical pixels, matched to the desktop type scale the windows were
// designed against. Each font sets only its size and weight, so a widget given one keeps the
// family and style of its surroundings.
namespace TypeScale {

QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
QFont headline();                                     // 13 px semibold: header titles, primary buttons
QFont callout(QFont::Weight weight = QFont::Normal);  // 12 px
QFont caption(QFont::Weight weight = QFont::Normal);  // 11 px
QFont caption2(QFont::Weight weight = QFont::Normal); // 10 px

} // namespace TypeScale
