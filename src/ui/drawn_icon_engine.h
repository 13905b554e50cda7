#pragma once

#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QPixmap>

#include <functional>
#include <memory>

// An icon whose square pixmaps are drawn when first asked for, one size at a time, and kept. It
// offers the same sizes a filled QIcon would (tray hosts ask for those), but draws only the ones
// used: most icons are shown at a single size, and the program builds many before its first window.
// Larger requests get the largest offered size, as with a filled icon. GUI thread only.
class DrawnIconEngine : public QIconEngine {
public:
    // Draws the icon at side × side device pixels, in the normal mode.
    using Draw = std::function<QPixmap(int side)>;

    DrawnIconEngine(Draw draw, QList<int> sides);

    // An icon drawn by `draw`, offering the given square sides.
    static QIcon icon(Draw draw, QList<int> sides);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override { return false; }

private:
    struct Drawings {
        Draw draw;
        QList<int> sides;
        QHash<int, QPixmap> drawn; // by side
    };
    explicit DrawnIconEngine(std::shared_ptr<Drawings> drawings);
    int sideFor(const QSize &size) const;

    // Shared by the engine's clones: a copied icon reuses what was drawn.
    std::shared_ptr<Drawings> m_drawings;
};
