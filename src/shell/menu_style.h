#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

class QPainter;

// The panel's text colours and the small painted pieces its sections share (its type sizes are
// the program's, in ui/type_scale.h).
namespace MenuStyle {

// Dimmed text for the given palette (follows light and dark).
QColor secondary(const QPalette &palette);
// The system red of failures.
QColor systemRed();
QColor withAlpha(QColor color, qreal alpha);

// A plain-text label in a font and colour; an invalid colour keeps the palette's text colour.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// Sets the text colour of a label (its palette's WindowText).
void setTextColor(QLabel *label, const QColor &color);
// A symbol drawn at size × size in a colour, as a fixed-size label.
QLabel *symbol(const QString &name, int size, const QColor &color, QWidget *parent);
void setSymbol(QLabel *label, const QString &name, int size, const QColor &color);
// Whether `widget` shows the keyboard focus: it has the focus and the focus last moved by keyboard.
bool showsFocusRing(const QWidget *widget);
// The keyboard focus ring of a painted button: a 2 px line in the highlight colour just inside the
// button's rounded shape (corner radius `radius`).
void paintFocusRing(QPainter &painter, const QWidget *widget, qreal radius);

// A borderless button showing only a symbol.
QAbstractButton *symbolButton(const QString &name, int size, const QColor &color, QWidget *parent);

} // namespace MenuStyle

// A rounded rectangle behind its children: a fill and an optional 1 px stroke. The panel's cards
// use the control background with a faint outline (cardBackground); banners use a tinted fill.
class RoundedBackground : public QWidget {
    Q_OBJECT
public:
    explicit RoundedBackground(qreal radius, QWidget *parent = nullptr);

    // The panel's card background: the control background of the palette, outlined 1 px in the
    // text colour at 0.06 opacity, corner radius 9.
    static RoundedBackground *card(QWidget *parent);

    // An invalid fill means the palette's control background (Base).
    void setFill(const QColor &fill);
    // An invalid stroke draws no outline; `strokeAlpha` applies to the text colour when the
    // stroke follows the palette.
    void setPaletteStroke(qreal alpha);
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    qreal m_strokeAlpha = 0;
};

// A button drawn as a rounded card around a layout of its own labels: the action tiles and the
// call-to-action card. The whole area takes the click; the labels let clicks through.
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CardButton(qreal radius, QWidget *parent = nullptr);

    static CardButton *card(QWidget *parent); // on the panel's card background

    void setFill(const QColor &fill); // invalid: the palette's control background
    void setPaletteStroke(qreal alpha);

    // Makes a child label (or any child) transparent to the mouse, so the card gets the click.
    void adopt(QWidget *child);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    qreal m_strokeAlpha = 0;
};
