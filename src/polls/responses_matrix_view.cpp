#include "polls/responses_matrix_view.h"

#include "polls/poll_slot_dates.h"
#include "polls/poll_style.h"
#include "ui/brand.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

ResponsesMatrixView::ResponsesMatrixView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ResponsesMatrixView::setDetail(const PollDetail &detail)
{
    m_matrix = PollTally::matrix(detail);
    m_headerLabels.clear();
    for (const QString &slot : std::as_const(m_matrix.slotTexts))
        m_headerLabels.append(shortSlotLabel(slot));
    m_people.clear();
    for (int index : std::as_const(m_matrix.voteOrder))
        m_people.append({detail.votes[index].voterName, detail.votes[index].voterEmail});
    updateGeometry();
    update();
}

QStringList ResponsesMatrixView::rowNames() const
{
    QStringList names;
    for (const auto &person : m_people)
        names.append(person.first);
    return names;
}

int ResponsesMatrixView::headerHeight() const
{
    return 2 * QFontMetrics(TypeScale::caption(QFont::DemiBold)).lineSpacing() + 12;
}

int ResponsesMatrixView::rowHeight() const
{
    return QFontMetrics(TypeScale::callout(QFont::DemiBold)).height() + 1 + QFontMetrics(TypeScale::caption2()).height() + 12;
}

int ResponsesMatrixView::footerHeight() const
{
    return QFontMetrics(TypeScale::callout(QFont::Bold)).height() + 12;
}

QSize ResponsesMatrixView::sizeHint() const
{
    const int width = nameWidth + slotWidth * int(m_matrix.slotTexts.size()) + 1;
    // Header, divider, rows each with its divider, divider, footer.
    const int height = headerHeight() + 1 + int(m_people.size()) * (rowHeight() + 1) + 1 + footerHeight() + 1;
    return {width, height};
}

void ResponsesMatrixView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
}

void ResponsesMatrixView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSize size = sizeHint();
    const QColor text = palette().color(QPalette::WindowText);
    const QColor secondary = PollStyle::secondary(palette());
    const QColor grey(128, 128, 128);
    const QColor dividerColor = withAlpha(grey, 0.35);
    const int columns = int(m_matrix.slotTexts.size());
    const auto slotRect = [](int column, int top, int height) {
        return QRect(nameWidth + column * slotWidth, top, slotWidth, height);
    };
    const auto divider = [&](int y) { p.fillRect(QRect(0, y, size.width() - 1, 1), dividerColor); };

    // 1. Header row.
    int y = 0;
    const int hh = headerHeight();
    p.fillRect(QRect(0, y, size.width() - 1, hh), withAlpha(grey, 0.12));
    p.setFont(TypeScale::caption(QFont::DemiBold));
    p.setPen(text);
    p.drawText(QRect(8, y, nameWidth - 16, hh), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Voter"));
    for (int c = 0; c < columns; ++c)
        p.drawText(slotRect(c, y, hh).adjusted(2, 6, -2, -6), Qt::AlignCenter, m_headerLabels[c]);
    y += hh;
    divider(y);
    y += 1;

    // 3. One row per vote.
    const int rh = rowHeight();
    const QFont nameFont = TypeScale::callout(QFont::DemiBold);
    const QFont mailFont = TypeScale::caption2();
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics mailMetrics(mailFont);
    const int mark = 14;
    const QPixmap yes = Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), mark, PollStyle::green(), devicePixelRatioF());
    const QPixmap no = Symbols::pixmap(QStringLiteral("minus"), mark, secondary, devicePixelRatioF());
    for (int r = 0; r < m_people.size(); ++r) {
        p.fillRect(QRect(0, y, size.width() - 1, rh), withAlpha(grey, 0.02));
        const int textWidth = nameWidth - 16;
        p.setFont(nameFont);
        p.setPen(text);
        p.drawText(QPoint(8, y + 6 + nameMetrics.ascent()), nameMetrics.elidedText(m_people[r].first, Qt::ElideRight, textWidth));
        p.setFont(mailFont);
        p.setPen(secondary);
        p.drawText(QPoint(8, y + 6 + nameMetrics.height() + 1 + mailMetrics.ascent()),
                   mailMetrics.elidedText(m_people[r].second, Qt::ElideMiddle, textWidth));
        for (int c = 0; c < columns; ++c) {
            const QRect cell = slotRect(c, y, rh);
            const QRect icon(cell.center().x() - mark / 2 + 1, cell.center().y() - mark / 2 + 1, mark, mark);
            p.drawPixmap(icon, m_matrix.yes[r][c] ? yes : no);
        }
        y += rh;
        divider(y);
        y += 1;
    }
    // 4.-5. Divider and the backend's counts.
    divider(y);
    y += 1;
    const int fh = footerHeight();
    p.fillRect(QRect(0, y, size.width() - 1, fh), withAlpha(grey, 0.08));
    p.setFont(TypeScale::caption(QFont::DemiBold));
    p.setPen(text);
    p.drawText(QRect(8, y, nameWidth - 16, fh), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Yes count"));
    p.setFont(TypeScale::callout(QFont::Bold));
    for (int c = 0; c < columns; ++c)
        p.drawText(slotRect(c, y, fh), Qt::AlignCenter, QString::number(m_matrix.yesCounts[c]));

    // The outline.
    p.setPen(QPen(withAlpha(grey, 0.2), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.25, 0.25, size.width() - 1.5, size.height() - 1.5));
}
