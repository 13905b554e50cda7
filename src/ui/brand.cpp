#include "ui/brand.h"

#include "ui/symbols.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>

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

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor secondaryTextColor(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.55);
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
