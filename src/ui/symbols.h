#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Named symbols ("calendar.badge.clock", "checkmark.circle.fill", …) drawn at a size and colour.
// One table maps each name to a small SVG drawn for this project or to a freedesktop icon-theme
// name; tray hosts and our dark panels do not tint icons, so every symbol is tinted here.
// GUI thread only: drawings and icons are kept once made.
namespace Symbols {

// Whether the name is in the table.
bool isKnown(const QString &name);

// The symbol at size × size logical pixels in one colour; a transparent pixmap for an unknown name
// or a theme icon the desktop does not have.
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);

// The symbol as an icon in one colour, offering the usual small sizes; each is drawn when first shown.
QIcon icon(const QString &name, const QColor &color);

} // namespace Symbols
