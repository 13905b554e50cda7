#pragma once

#include <QProxyStyle>

// The program's style: the desktop's own, with the brand's accent where the desktop style ignores
// a window's tint. Check marks and radio dots take the highlight colour (brandTeal in every tinted
// window and sheet), as do the selections of combo box lists; on a dark palette the boxes get a
// visible outline.
class BrandStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps the application's current style, once; later calls do nothing.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

private:
    explicit BrandStyle(const QString &baseKey);
};
