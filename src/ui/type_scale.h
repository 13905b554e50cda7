#pragma once

#include <QFont>

class QWidget;

// The program's type sizes, in logical pixels, matched to the desktop type scale the windows were
// designed against. Each font sets only its size and weight, so a widget given one keeps the
// family and style of its surroundings.
namespace TypeScale {

QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
QFont body(QFont::Weight weight = QFont::Normal);     // 13 px: the size of plain controls
QFont headline();                                     // 13 px semibold: header titles, primary buttons
QFont callout(QFont::Weight weight = QFont::Normal);  // 12 px
QFont caption(QFont::Weight weight = QFont::Normal);  // 11 px
QFont caption2(QFont::Weight weight = QFont::Normal); // 10 px

// Gives a panel, window or sheet the body size as its base font, so every control that names no
// size of its own (buttons, check boxes, combo boxes) takes the scale's size, not the desktop's.
void applyBase(QWidget *root);

} // namespace TypeScale
