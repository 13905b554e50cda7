#pragma once

#include "backend/poll_records.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>

// The sidebar's rows: while loading an empty list a "Loading…" row, the list's error, "No polls
// yet." for an empty list, then one row per poll in the backend's order (title over
// "identity · status · n votes"). Only poll rows can be selected.
class PollListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PollIdRole = Qt::UserRole + 1, KindRole, DetailLineRole };
    enum class Kind { Loading, Error, Empty, Poll };
    Q_ENUM(Kind)

    using QAbstractListModel::QAbstractListModel;

    void setState(const QList<PollSummary> &polls, bool loading, const std::optional<QString> &error);
    // The row of a poll, or -1.
    int rowOf(qint64 pollId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Entry {
        Kind kind;
        QString title;
        QString line;
        qint64 id = 0;
    };
    QList<Entry> m_rows;
};

// Paints the sidebar's rows: poll rows as a bold title over a caption line, the others as one
// caption line (the error in red), "Loading…" with a spinner-like ellipsis.
class PollListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
