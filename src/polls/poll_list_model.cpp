/*
 * Turns a list of polls plus a loading flag and an optional error into rows, and paints those
 * rows. The model keeps one flat list in which status messages and polls share a row type told
 * apart by kind. The delegate reads the kind, title and detail line through the model's roles,
 * then draws a poll as two elided lines and a status message as wrapped text. Its size calculation
 * repeats the fonts and margins of its painting, so the two must change together.
 */
#include "polls/poll_list_model.h"

#include "polls/poll_list_store.h"
#include "polls/poll_style.h"
#include "ui/type_scale.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

void PollListModel::setState(const QList<PollSummary> &polls, bool loading, const std::optional<QString> &error)
{
    QList<Entry> rows;
    // Two extra places suffice, because the loading and empty rows exclude each other: with no
    // polls and an error, the result is either loading and error or error and empty. With polls
    // present, an error sits above them and a running load adds no row.
    rows.reserve(polls.size() + 2);
    if (loading && polls.isEmpty())
        rows.append({Kind::Loading, QStringLiteral("Loading…"), {}, 0});
    if (error)
        rows.append({Kind::Error, *error, {}, 0});
    if (!loading && polls.isEmpty())
        rows.append({Kind::Empty, QStringLiteral("No polls yet."), {}, 0});
    for (const PollSummary &poll : polls)
        rows.append({Kind::Poll, poll.title, PollListStore::summaryLine(poll), poll.id});
    // The reset invalidates the view's indexes and selection, so a poll has to be found again by
    // its id afterwards.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PollListModel::rowOf(qint64 pollId) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // The kind is checked as well because status rows carry id 0. An error row shifts the
        // polls, so the first poll is then row 1.
        if (m_rows[i].kind == Kind::Poll && m_rows[i].id == pollId)
            return i;
    }
    return -1;
}

int PollListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PollListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Entry &entry = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.title;
    case DetailLineRole:
        return entry.line;
    case PollIdRole:
        // Status rows give an invalid value, so their placeholder 0 can't pass for a poll id.
        return entry.kind == Kind::Poll ? QVariant(entry.id) : QVariant();
    case KindRole:
        return QVariant::fromValue(entry.kind);
    default:
        return {};
    }
}

Qt::ItemFlags PollListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_rows[index.row()].kind == Kind::Poll)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Status rows stay enabled but can't be selected.
    return Qt::ItemIsEnabled;
}

void PollListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const auto kind = index.data(PollListModel::KindRole).value<PollListModel::Kind>();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    const QColor text = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    const QColor secondary = selected ? text : PollStyle::secondary(palette);
    const QRect box = option.rect.adjusted(8, 4, -8, -4);
    painter->save();
    if (kind == PollListModel::Kind::Poll) {
        const QFont titleFont = TypeScale::font(12, QFont::Bold);
        const QFont lineFont = TypeScale::caption2();
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics lineMetrics(lineFont);
        painter->setFont(titleFont);
        painter->setPen(text);
        // Drawing at a point places the baseline there, so the ascent is added to keep the text
        // below the box's top.
        painter->drawText(QPoint(box.left(), box.top() + titleMetrics.ascent()),
                          titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, box.width()));
        painter->setFont(lineFont);
        painter->setPen(secondary);
        painter->drawText(QPoint(box.left(), box.top() + titleMetrics.height() + 2 + lineMetrics.ascent()),
                          lineMetrics.elidedText(index.data(PollListModel::DetailLineRole).toString(), Qt::ElideRight,
                                                 box.width()));
    } else {
        painter->setFont(TypeScale::caption());
        painter->setPen(kind == PollListModel::Kind::Error ? PollStyle::red()
                        : kind == PollListModel::Kind::Empty ? PollStyle::secondary(palette)
                                                             : palette.color(QPalette::Text));
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    }
    painter->restore();
}

QSize PollListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = index.data(PollListModel::KindRole).value<PollListModel::Kind>();
    if (kind == PollListModel::Kind::Poll) {
        // The 2 is the gap between the lines, and the 8 is the 4 pixel margin above and below.
        const int height = QFontMetrics(TypeScale::font(12, QFont::Bold)).height() + 2
                           + QFontMetrics(TypeScale::caption2()).height() + 8;
        return {option.rect.width(), height};
    }
    const QFontMetrics metrics(TypeScale::caption());
    // The 16 covers both side margins: a width of 300 wraps at 284, while 60 wraps at the minimum
    // of 100.
    const int width = qMax(100, option.rect.width() - 16);
    const QRect bound = metrics.boundingRect(QRect(0, 0, width, 2000), Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    return {option.rect.width(), bound.height() + 8};
}
