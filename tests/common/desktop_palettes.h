#pragma once

// Palettes of common Linux desktops, light and dark, for tests of what the program draws on them.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QList>
#include <QPalette>
#include <QString>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace DesktopPalettes {

struct Named {
    QString name;
    QPalette palette;
    bool dark;
};

inline QPalette make(QColor window, QColor base, QColor text, QColor button, QColor placeholder)
{
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::PlaceholderText, placeholder);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// Qt's own light palette (Fusion), a light GNOME one, and three dark ones: GNOME's, KDE's and a
// near-black one.
inline QList<Named> all()
{
    return {
        {QStringLiteral("fusion light"), make(QColor(0xef, 0xef, 0xef), Qt::white, Qt::black, QColor(0xef, 0xef, 0xef),
                                              QColor(0x80, 0x80, 0x80)), false},
        {QStringLiteral("adwaita light"), make(QColor(0xfa, 0xfa, 0xfa), Qt::white, QColor(0x2e, 0x34, 0x36),
                                               QColor(0xf6, 0xf5, 0xf4), QColor(0x92, 0x95, 0x95)), false},
        {QStringLiteral("adwaita dark"), make(QColor(0x35, 0x35, 0x35), QColor(0x2d, 0x2d, 0x2d), QColor(0xee, 0xee, 0xec),
                                              QColor(0x3a, 0x3a, 0x3a), QColor(0x91, 0x91, 0x91)), true},
        {QStringLiteral("breeze dark"), make(QColor(0x31, 0x36, 0x3b), QColor(0x23, 0x26, 0x29), QColor(0xef, 0xf0, 0xf1),
                                             QColor(0x31, 0x36, 0x3b), QColor(0x7f, 0x8c, 0x8d)), true},
        {QStringLiteral("near black"), make(QColor(0x1e, 0x1e, 0x1e), QColor(0x12, 0x12, 0x12), QColor(0xe6, 0xe6, 0xe6),
                                            QColor(0x2a, 0x2a, 0x2a), QColor(0x88, 0x88, 0x88)), true},
    };
}

inline QPalette dark()
{
    return all().at(2).palette;
}

// Relative luminance and contrast ratio as accessibility guidelines define them (sRGB channels
// linearised, weighted 0.2126, 0.7152, 0.0722), worked out here apart from the program's own.
inline double luminance(const QColor &color)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.red() / 255.0) + 0.7152 * channel(rgb.green() / 255.0) +
           0.0722 * channel(rgb.blue() / 255.0);
}

inline double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` (with its alpha) laid over the opaque `bottom`.
inline QColor over(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    return QColor(qRound(top.red() * a + bottom.red() * (1 - a)), qRound(top.green() * a + bottom.green() * (1 - a)),
                  qRound(top.blue() * a + bottom.blue() * (1 - a)));
}

// The lowest contrast between a text colour and what was painted behind the text, measured on a
// picture of the window: against the most common colour of the text's area and, for a button
// (`face`), against the face painted just inside its frame across the rows the title takes (a
// style may paint a gradient lighter or darker than the palette's button colour).
inline double drawnContrast(const QColor &ink, const QImage &window, const QRect &area, bool face = false)
{
    // A button's frame, drawn in one colour all round, would outnumber any one shade of its face.
    const QRect inside = face ? area.adjusted(3, 3, -3, -3) : area;
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[window.pixel(x, y)];
    if (counts.isEmpty())
        return 0;
    QRgb behind = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            std::tie(behind, most) = std::pair(it.key(), it.value());
    double lowest = contrast(ink, QColor(behind));
    // Near the left edge: the face's shades, not its frame nor the title.
    for (int y = area.center().y() - 6; face && y <= area.center().y() + 6; ++y)
        for (int x = area.left() + 2; x <= area.left() + 7; ++x)
            if (const QColor shade = window.pixelColor(x, y); contrast(shade, QColor(behind)) < 1.3)
                lowest = std::min(lowest, contrast(ink, shade));
    return lowest;
}

} // namespace DesktopPalettes
