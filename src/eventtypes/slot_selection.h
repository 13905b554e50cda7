#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>

// A caller's set of chosen slot starts, which a week grid reads and edits in place: the form or
// window that owns one hands it to its grid, and both see every change through changed().
// A set has no order; lists shown on screen come from ascending().
class SlotSelection : public QObject {
    Q_OBJECT
public:
    explicit SlotSelection(QObject *parent = nullptr) : QObject(parent) {}

    const QSet<QDateTime> &starts() const { return m_starts; }
    bool isEmpty() const { return m_starts.isEmpty(); }
    qsizetype size() const { return m_starts.size(); }
    bool contains(const QDateTime &start) const { return m_starts.contains(start); }

    // Each announces a change only when the set changed.
    void setStarts(const QSet<QDateTime> &starts);
    void insert(const QDateTime &start);
    void remove(const QDateTime &start);
    void clear();

    // The starts, earliest first.
    QList<QDateTime> ascending() const;

signals:
    void changed();

private:
    QSet<QDateTime> m_starts;
};
