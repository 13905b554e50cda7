#include "welcome/wrapping_row.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

WrappingRow::WrappingRow(QWidget *first, QWidget *second, Second place, int spacing, int lineSpacing, QWidget *parent)
    : QWidget(parent)
    , m_first(first)
    , m_second(second)
    , m_place(place)
    , m_spacing(spacing)
    , m_lineSpacing(lineSpacing)
{
    m_first->setParent(this);
    m_second->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingRow::naturalWidth(const QWidget *part) const
{
    // A wrapping label's size hint is a guess at a pleasant width, not the width of its one line.
    if (const auto *label = qobject_cast<const QLabel *>(part); label && label->wordWrap()) {
        const QMargins margins = label->contentsMargins();
        return QFontMetrics(label->font()).horizontalAdvance(label->text()) + margins.left() + margins.right() + 1;
    }
    return part->sizeHint().width();
}

int WrappingRow::heightAt(const QWidget *part, int width) const
{
    if (part->isHidden())
        return 0;
    const int height = part->hasHeightForWidth() ? part->heightForWidth(width) : part->sizeHint().height();
    return qMax(height, part->minimumSizeHint().height());
}

bool WrappingRow::sideBySideAt(int width) const
{
    if (m_second->isHidden() || m_first->isHidden())
        return true;
    return naturalWidth(m_first) + m_spacing + m_second->sizeHint().width() <= width;
}

int WrappingRow::heightForWidth(int width) const
{
    const int secondWidth = qMin(m_second->sizeHint().width(), width);
    const int second = heightAt(m_second, secondWidth);
    if (sideBySideAt(width)) {
        const int firstWidth = qMax(0, width - (m_second->isHidden() ? 0 : secondWidth + m_spacing));
        return qMax(heightAt(m_first, firstWidth), second);
    }
    return heightAt(m_first, width) + m_lineSpacing + second;
}

QSize WrappingRow::sizeHint() const
{
    int width = m_first->isHidden() ? 0 : naturalWidth(m_first);
    if (!m_second->isHidden())
        width += m_spacing + m_second->sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize WrappingRow::minimumSizeHint() const
{
    // A minimum width set on a part wins over its hint, as in a layout.
    const auto narrowest = [](const QWidget *part) {
        return part->isHidden() ? 0 : part->minimumWidth() > 0 ? part->minimumWidth() : part->minimumSizeHint().width();
    };
    const int width = qMax(narrowest(m_first), narrowest(m_second));
    return {width, heightForWidth(width)};
}

bool WrappingRow::event(QEvent *event)
{
    // A part changed its size hints (new text): measure again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void WrappingRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void WrappingRow::place()
{
    const int width = this->width();
    const int secondWidth = qMin(m_second->sizeHint().width(), width);
    const QSize second(secondWidth, heightAt(m_second, secondWidth));
    if (sideBySideAt(width)) {
        const int room = width - (m_second->isHidden() ? 0 : second.width() + m_spacing);
        const bool stretches = m_place == Second::AtTheRight
            || (m_first->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag);
        const int firstWidth = stretches ? room : qMin(room, naturalWidth(m_first));
        const int firstHeight = heightAt(m_first, firstWidth);
        const int line = qMax(firstHeight, second.height());
        m_first->setGeometry(0, (line - firstHeight) / 2, firstWidth, firstHeight);
        const int x = m_place == Second::AtTheRight ? width - second.width() : firstWidth + m_spacing;
        m_second->setGeometry(x, (line - second.height()) / 2, second.width(), second.height());
    } else {
        const int firstHeight = heightAt(m_first, width);
        m_first->setGeometry(0, 0, width, firstHeight);
        const int x = m_place == Second::AtTheRight ? width - second.width() : 0;
        m_second->setGeometry(x, firstHeight + m_lineSpacing, second.width(), second.height());
    }
}
