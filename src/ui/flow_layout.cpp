#include "ui/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(int spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

FlowLayout::Arrangement FlowLayout::arrange(const QList<QSize> &sizes, int spacing, std::optional<int> width)
{
    Arrangement out;
    out.positions.reserve(sizes.size());
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const QSize &size : sizes) {
        // The first item of a row stays on it, however wide it is.
        if (width && x > 0 && x + size.width() > *width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        out.positions.append(QPoint(x, y));
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    out.size = QSize(width ? *width : std::max(0, x - spacing), y + rowHeight);
    return out;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QSize> FlowLayout::itemSizes() const
{
    QList<QSize> sizes;
    sizes.reserve(m_items.size());
    for (QLayoutItem *item : m_items) {
        // Hidden widgets take no place, as in Qt's own layouts.
        if (item->isEmpty())
            continue;
        sizes.append(item->sizeHint());
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return arrange(itemSizes(), m_spacing, width - m.left() - m.right()).size.height() + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    return arrange(itemSizes(), m_spacing, std::nullopt).size.grownBy(m);
}

QSize FlowLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QList<QSize> sizes = itemSizes();
    const Arrangement arrangement = arrange(sizes, m_spacing, area.width());
    int index = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        item->setGeometry(QRect(area.topLeft() + arrangement.positions.at(index), sizes.at(index)));
        ++index;
    }
}
