#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

// A rounded rectangle behind a widget's children: a fill and an optional 1 px outline, each an
// explicit colour (an invalid colour draws nothing). A negative radius draws a capsule.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    explicit RoundedBox(qreal radius, QWidget *parent = nullptr);

    void setFill(const QColor &fill);
    void setStroke(const QColor &stroke);
    QColor fill() const { return m_fill; }
    QColor stroke() const { return m_stroke; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_stroke;
};

// A button without chrome drawn as a rounded rectangle around a layout of its own children (rows
// of a list, cards, chips). The whole area takes the click: children added with adopt() let the
// mouse through. Space presses it when it has focus.
class RoundedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RoundedButton(qreal radius, QWidget *parent = nullptr);

    void setFill(const QColor &fill);
    void setStroke(const QColor &stroke);
    QColor fill() const { return m_fill; }
    QColor stroke() const { return m_stroke; }

    // Makes a child transparent to the mouse, so the button gets the click.
    void adopt(QWidget *child);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_stroke;
};

// Draws the rounded rectangle of `rect` (a capsule for a negative radius) with a fill and a 1 px
// outline; invalid colours are skipped.
void paintRoundedRect(QWidget *widget, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke);
