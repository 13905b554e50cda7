#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QSize>

#include <optional>

// Places its items left to right at their size hints and starts a new row, `spacing` below the
// tallest item of the row before, whenever the next item would cross the available width. The
// same `spacing` separates neighbours in a row. Items are never resized: an item wider than the
// width has a row of its own and sticks out; rows are top-aligned, never centred or justified.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    // The outcome of one row-breaking pass: each item's top-left corner, and the size taken.
    struct Arrangement {
        QList<QPoint> positions;
        QSize size;
    };

    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // The pass over item sizes in order. Without a width nothing wraps and the size is the one
    // row's width without its trailing gap (0 at least); with a width the size's width is that
    // width, even when the items need less. The height is the top of the last row plus its height.
    static Arrangement arrange(const QList<QSize> &sizes, int spacing, std::optional<int> width);

    int spacing() const override { return m_spacing; }
    void setSpacing(int spacing) override { m_spacing = spacing; invalidate(); }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // All items in one row.
    QSize sizeHint() const override;
    // Items stick out rather than widen the layout, so it asks for no width of its own.
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSize> itemSizes() const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
};
