#include "welcome/tour_style.h"

#include "ui/brand.h"
#include "ui/symbols.h"

#include <QFrame>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace {

// A wrapping label that also breaks a word wider than its line: a label breaks only between
// words, and grows (or is cut) to the width of the longest one.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The width of the text on one line each: a layout that gives no more keeps the lines it
    // asked the height for.
    QSize sizeHint() const override
    {
        const int width = layOut(QWIDGETSIZE_MAX, nullptr, {}, true) + 1 + contentsMargins().left() + contentsMargins().right();
        return {width, heightForWidth(width)};
    }

    QSize minimumSizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int horizontal = contentsMargins().left() + contentsMargins().right();
        return {qMin(sizeHint().width(), metrics.averageCharWidth() * 4 + horizontal),
                metrics.lineSpacing() + contentsMargins().top() + contentsMargins().bottom()};
    }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        const int vertical = contentsMargins().top() + contentsMargins().bottom();
        const int room = width - contentsMargins().left() - contentsMargins().right();
        return layOut(room, nullptr) + vertical;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        const QRect area = contentsRect();
        layOut(area.width(), &painter, area.topLeft());
    }

private:
    // Lays the text out at a width; draws it when given a painter. The height taken.
    // With `widest`, the width of the widest line instead.
    int layOut(int width, QPainter *painter, QPoint origin = {}, bool widest = false) const
    {
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(shown, font());
        QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Whole pixels a line, as the label's own text is laid out.
        const int lineHeight = QFontMetrics(font()).lineSpacing();
        int height = 0;
        qreal natural = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(qMax(1, width));
            line.setPosition(QPointF(0, height));
            height += lineHeight;
            natural = qMax(natural, line.naturalTextWidth());
        }
        layout.endLayout();
        if (widest)
            return qCeil(natural);
        if (painter)
            layout.draw(painter, origin);
        return height;
    }
};

} // namespace

namespace TourStyle {

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent, bool wrap)
{
    auto *l = wrap ? new WrappingLabel(text, parent) : new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setWordWrap(wrap);
    if (color.isValid())
        setTextColor(l, color);
    return l;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void growWithContent(QWidget *button)
{
    // Buttons keep one height by default, which cuts a second line of their text.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
}

QLabel *symbol(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFixedSize(size, size);
    setSymbol(l, name, size, color);
    return l;
}

void setSymbol(QLabel *label, const QString &name, int size, const QColor &color)
{
    label->setPixmap(Symbols::pixmap(name, size, color, label->devicePixelRatioF()));
}

QFrame *divider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, withAlpha(palette.color(QPalette::WindowText), 0.12));
    line->setPalette(palette);
    return line;
}

QColor primary(const QWidget *widget, qreal alpha)
{
    return withAlpha(widget->palette().color(QPalette::WindowText), alpha);
}

QColor secondary(const QWidget *widget)
{
    return secondaryTextColor(widget->palette());
}

QString buttonTitle(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace TourStyle

#include "tour_style.moc"
