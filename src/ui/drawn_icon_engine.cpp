#include "ui/drawn_icon_engine.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

DrawnIconEngine::DrawnIconEngine(Draw draw, QList<int> sides)
    : DrawnIconEngine(std::make_shared<Drawings>(Drawings{std::move(draw), std::move(sides), {}}))
{
}

DrawnIconEngine::DrawnIconEngine(std::shared_ptr<Drawings> drawings)
    : m_drawings(std::move(drawings))
{
    std::sort(m_drawings->sides.begin(), m_drawings->sides.end());
}

QIcon DrawnIconEngine::icon(Draw draw, QList<int> sides)
{
    return QIcon(new DrawnIconEngine(std::move(draw), std::move(sides)));
}

int DrawnIconEngine::sideFor(const QSize &size) const
{
    const int wanted = qMax(1, qMin(size.width(), size.height()));
    return m_drawings->sides.isEmpty() ? wanted : qMin(wanted, m_drawings->sides.constLast());
}

QSize DrawnIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    const int side = sideFor(size);
    return {side, side};
}

QPixmap DrawnIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State)
{
    const int side = sideFor(size);
    QPixmap &drawn = m_drawings->drawn[side];
    if (drawn.isNull())
        drawn = m_drawings->draw(side);
    if (mode == QIcon::Normal || drawn.isNull())
        return drawn;
    // Disabled, active and selected looks come from the style, as for any other icon.
    QStyleOption option(0);
    option.palette = QGuiApplication::palette();
    const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    return generated.isNull() ? drawn : generated;
}

void DrawnIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
}

QList<QSize> DrawnIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (int side : std::as_const(m_drawings->sides))
        sizes.append(QSize(side, side));
    return sizes;
}

QIconEngine *DrawnIconEngine::clone() const
{
    return new DrawnIconEngine(m_drawings);
}

QString DrawnIconEngine::key() const
{
    return QStringLiteral("DrawnIconEngine");
}
