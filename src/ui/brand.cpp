#include "ui/brand.h"

#include "ui/drawn_icon_engine.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

QColor brandTeal()
{
    static const QColor color(45, 154, 185);
    return color;
}

QColor brandDeepTeal()
{
    static const QColor color(17, 101, 126);
    return color;
}

QColor brandGreen()
{
    static const QColor color(68, 154, 136);
    return color;
}

QColor brandGold()
{
    static const QColor color(255, 191, 16);
    return color;
}

QColor systemRed()
{
    static const QColor red(255, 59, 48);
    return red;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor secondaryTextColor(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.55);
}

namespace {

qreal linearChannel(qreal value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor &from, const QColor &to, qreal amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

} // namespace

qreal relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

qreal contrastRatio(const QColor &a, const QColor &b)
{
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

bool isDarkPalette(const QPalette &palette)
{
    return relativeLuminance(palette.color(QPalette::Window)) < relativeLuminance(palette.color(QPalette::WindowText));
}

QColor composited(const QColor &top, const QColor &bottom)
{
    const QColor over = top.toRgb();
    return mixed(bottom.toRgb(), over, over.alphaF());
}

namespace {

// The first of `from` mixed in twentieths towards `towards` that reads on every background.
template<std::size_t N>
QColor readableTint(const QColor &from, const QColor &towards, const QColor (&backgrounds)[N])
{
    // A little above 4.5:1, so rounding to 8-bit channels never lands just below it.
    constexpr qreal wanted = 4.6;
    for (int step = 0; step <= 20; ++step) {
        const QColor tint = mixed(from, towards, step / 20.0);
        const bool readable = std::all_of(std::begin(backgrounds), std::end(backgrounds),
                                          [&](const QColor &background) { return contrastRatio(tint, background) >= wanted; });
        if (readable)
            return QColor(tint.rgb());
    }
    return QColor(towards.rgb());
}

} // namespace

QColor brandTealText(const QPalette &palette)
{
    if (!isDarkPalette(palette))
        return brandDeepTeal();
    const QColor window = palette.color(QPalette::Window);
    const QColor backgrounds[] = {window, palette.color(QPalette::Base), composited(withAlpha(brandTeal(), 0.12), window)};
    return readableTint(brandTeal(), Qt::white, backgrounds);
}

namespace {

// The lightest and the darkest colour of a push button's face as the style paints it, idle and
// under the pointer, on this palette.
std::array<QColor, 3> buttonFaces(const QPalette &palette)
{
    const QColor button = palette.color(QPalette::Button);
    QColor lightest = button;
    QColor darkest = button;
    QStyle *style = qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
    if (style) {
        const QSize size(80, 28);
        for (const QStyle::State hover : {QStyle::State_None, QStyle::State_MouseOver}) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(palette.color(QPalette::Window));
            QStyleOptionButton option;
            option.rect = QRect(QPoint(), size);
            option.palette = palette;
            option.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Active | hover;
            {
                QPainter painter(&image);
                style->drawControl(QStyle::CE_PushButtonBevel, &option, &painter);
            }
            // Inside the frame, where the title goes.
            for (int y = 5; y < size.height() - 5; ++y) {
                for (int x = 10; x < size.width() - 10; x += 7) {
                    const QColor face = image.pixelColor(x, y);
                    if (relativeLuminance(face) > relativeLuminance(lightest))
                        lightest = face;
                    if (relativeLuminance(face) < relativeLuminance(darkest))
                        darkest = face;
                }
            }
        }
    }
    return {button, lightest, darkest};
}

} // namespace

QColor destructiveTextColor(const QPalette &palette)
{
    const std::array<QColor, 3> faces = buttonFaces(palette);
    const QColor backgrounds[] = {faces[0], faces[1], faces[2]};
    return readableTint(systemRed(), isDarkPalette(palette) ? Qt::white : Qt::black, backgrounds);
}

QColor errorTextColor(const QPalette &palette)
{
    const QColor backgrounds[] = {palette.color(QPalette::Window), palette.color(QPalette::Base)};
    return readableTint(systemRed(), isDarkPalette(palette) ? Qt::white : Qt::black, backgrounds);
}

void setDestructiveText(QPushButton *button)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, destructiveTextColor(palette));
    button->setPalette(palette);
}

BrandEmblem::BrandEmblem(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BrandEmblem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, m_size, m_size), cornerRadius(), cornerRadius());
    painter.fillPath(square, brandDeepTeal());

    const int glyph = symbolSize();
    const QPixmap symbol = Symbols::pixmap(QStringLiteral("calendar.badge.clock"), glyph, Qt::white,
                                           devicePixelRatioF());
    const int offset = (m_size - glyph) / 2;
    painter.drawPixmap(offset, offset, symbol);
}

QPixmap brandTrayPixmap(const QString &symbol, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring sets the square off from a dark bar; on a light bar the deep teal does.
    const QRectF outer(0, 0, size, size);
    const qreal ring = qMax(1.0, size / 22.0);
    QPainterPath outline;
    outline.addRoundedRect(outer, 0.27 * size, 0.27 * size);
    painter.fillPath(outline, Qt::white);
    const QRectF inner = outer.adjusted(ring, ring, -ring, -ring);
    QPainterPath square;
    square.addRoundedRect(inner, 0.27 * inner.width(), 0.27 * inner.height());
    painter.fillPath(square, brandDeepTeal());
    // Larger than on the emblem: at tray sizes half the square is too small to make out.
    const int glyph = qRound(inner.width() * 0.76);
    const QPointF corner = inner.center() - QPointF(glyph / 2.0, glyph / 2.0);
    painter.drawPixmap(corner, Symbols::pixmap(symbol, glyph, Qt::white));
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon brandTrayIcon(const QString &symbol)
{
    // Drawn at the sizes the tray host asks for, when it asks: without a tray none is drawn.
    return DrawnIconEngine::icon([symbol](int side) { return brandTrayPixmap(symbol, side); }, {16, 22, 24, 32, 48, 64});
}

BrandHeader::BrandHeader(const QString &title, const std::optional<QString> &subtitle,
                         const QColor &subtitleColor, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new BrandEmblem(26, this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TypeScale::headline());
    texts->addWidget(m_title);
    if (subtitle) {
        m_subtitle = new QLabel(*subtitle, this);
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setFont(TypeScale::caption());
        QPalette palette = m_subtitle->palette();
        palette.setColor(QPalette::WindowText, subtitleColor);
        m_subtitle->setPalette(palette);
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts);
    row->addStretch(1);
}

BrandPrimaryButtonStyle::BrandPrimaryButtonStyle() = default;

void BrandPrimaryButtonStyle::apply(QPushButton *button)
{
    // One style object serves every primary button; it lives as long as the program.
    static BrandPrimaryButtonStyle *style = new BrandPrimaryButtonStyle;
    button->setStyle(style);
    button->setFont(TypeScale::headline());
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
}

QColor BrandPrimaryButtonStyle::fillColor(bool pressed)
{
    QColor color = brandTeal();
    color.setAlphaF(pressed ? 0.85f : 1.0f);
    return color;
}

void BrandPrimaryButtonStyle::drawControl(ControlElement element, const QStyleOption *option,
                                          QPainter *painter, const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool pressed = button->state & State_Sunken;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Faded while it cannot be pressed, so that it does not invite a click that does nothing.
    if (!(button->state & State_Enabled))
        painter->setOpacity(0.4);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(button->rect), 8, 8);
    painter->fillPath(shape, fillColor(pressed));
    painter->setPen(Qt::white);
    painter->drawText(button->rect, Qt::AlignCenter | Qt::TextShowMnemonic, button->text);
    painter->restore();
}

QSize BrandPrimaryButtonStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                                const QWidget *widget) const
{
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // The label's own size plus 8 px above and below; the width follows the layout.
    return QSize(size.width() + 16, size.height() + 16);
}

QColor brandLinkColor(const QPalette &palette)
{
    return isDarkPalette(palette) ? brandTealText(palette) : brandTeal();
}
