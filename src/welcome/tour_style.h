#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

class QFrame;

// Small pieces every view of the tour draws with.
namespace TourStyle {

// A plain-text label in a font and colour (an invalid colour keeps the palette's text colour);
// `wrap` lets it break at word boundaries, and inside a word (an address) too long for a line.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent, bool wrap = false);
void setTextColor(QLabel *label, const QColor &color);
// A button drawn as a card or a row whose content wraps: its height follows its width.
void growWithContent(QWidget *button);
// A symbol drawn at size × size in a colour, as a fixed-size label.
QLabel *symbol(const QString &name, int size, const QColor &color, QWidget *parent);
void setSymbol(QLabel *label, const QString &name, int size, const QColor &color);
// A 1 px separator line, horizontal or vertical.
QFrame *divider(Qt::Orientation orientation, QWidget *parent);
// The primary text colour at an opacity.
QColor primary(const QWidget *widget, qreal alpha = 1.0);
// The secondary text colour.
QColor secondary(const QWidget *widget);
// A button title as a button shows it: a literal "&" doubled, so it is never taken for a mnemonic.
QString buttonTitle(const QString &text);

} // namespace TourStyle
