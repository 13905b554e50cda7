#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QProxyStyle>
#include <QWidget>

#include <optional>

// The program's visual identity: four colours and three pieces every window uses.
QColor brandTeal();     // #2D9AB9: window tint, primary buttons, accents
QColor brandDeepTeal(); // #11657E: the emblem square, strong text on light teal
QColor brandGreen();    // #449A88: success and connected states
QColor brandGold();     // #FFBF10: call-outs
QColor systemRed();     // failures

// A colour at an opacity (0 to 1).
QColor withAlpha(QColor color, qreal alpha);
// The secondary text colour of a palette: its text colour at 0.55 opacity (follows light and dark).
QColor secondaryTextColor(const QPalette &palette);

// Relative luminance (0 for black, 1 for white) and the contrast ratio of two opaque colours
// (1 to 21), as accessibility guidelines measure text against its background.
qreal relativeLuminance(const QColor &color);
qreal contrastRatio(const QColor &a, const QColor &b);
// Whether a palette is dark: its text is lighter than its window.
bool isDarkPalette(const QPalette &palette);
// The colour of teal text (strong text on light teal, teal titles): brandDeepTeal in a light
// palette; in a dark one, where deep teal all but vanishes, the lightest-needed tint of brandTeal
// that reads at 4.5:1 on the window, the cards and the teal-tinted capsules. Fills keep the
// brand colours.
QColor brandTealText(const QPalette &palette);
// Link text: the brand teal, or on a dark palette its readable tint.
QColor brandLinkColor(const QPalette &palette);
// The title of a destructive button ("Delete poll", "Remove key"): the system red, lightened on a
// dark palette and darkened on a light one just enough to read at 4.5:1 on the face the style
// paints for the palette's button (Fusion's is a gradient, lighter than QPalette::Button).
QColor destructiveTextColor(const QPalette &palette);
// Red text drawn straight on a window or a card ("Delete account", a failed status line): the
// system red made to read at 4.5:1 on the palette's window and base.
QColor errorTextColor(const QPalette &palette);
// Gives a button that title colour on its own palette.
void setDestructiveText(class QPushButton *button);

// `top` laid over the opaque `bottom`: the colour the eye sees.
QColor composited(const QColor &top, const QColor &bottom);

// A deep-teal rounded square (corner radius 0.27 × size) with the calendar symbol centred on it in
// white at half the size. Exactly size × size.
class BrandEmblem : public QWidget {
    Q_OBJECT
public:
    explicit BrandEmblem(int size, QWidget *parent = nullptr);
    int emblemSize() const { return m_size; }
    qreal cornerRadius() const { return 0.27 * m_size; }
    int symbolSize() const { return m_size / 2; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
};

// The tray's icon: a deep-teal emblem with `symbol` in white, ringed in white, so it stands out on
// light and dark bars alike (tray hosts show an icon as it is drawn, in no colour of theirs).
QPixmap brandTrayPixmap(const QString &symbol, int size);
QIcon brandTrayIcon(const QString &symbol);

// The panel's header row: emblem (26), then the title in the headline font and, when given, the
// subtitle in the caption font and colour; the row fills the width with its content on the left.
class BrandHeader : public QWidget {
    Q_OBJECT
public:
    BrandHeader(const QString &title, const std::optional<QString> &subtitle, const QColor &subtitleColor,
                QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; } // null without a subtitle

private:
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
};

// The primary button: 13 px semibold white text on a full-width teal rounded rectangle (radius 8,
// 8 px above and below the text), lighter (0.85 opacity) while pressed and faded as a whole (0.4
// opacity) while disabled; the whole coloured area takes the click. Apply with
// BrandPrimaryButtonStyle::apply(button).
class BrandPrimaryButtonStyle : public QProxyStyle {
    Q_OBJECT
public:
    BrandPrimaryButtonStyle();

    static void apply(class QPushButton *button);
    static QColor fillColor(bool pressed);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
};
