#pragma once

#include "polls/poll_tally.h"

#include <QWidget>

// The responses matrix: a "Voter" column, one column per slot (short two-line labels), one row per
// vote with a check where the voter said yes, and the backend's yes counts in the footer. Painted
// in one widget, so a poll with hundreds of votes costs no widgets per cell.
class ResponsesMatrixView : public QWidget {
    Q_OBJECT
public:
    static constexpr int nameWidth = 180;
    static constexpr int slotWidth = 88;

    explicit ResponsesMatrixView(QWidget *parent = nullptr);

    void setDetail(const PollDetail &detail);
    const PollTally::Matrix &matrix() const { return m_matrix; }
    // The voter names in row order.
    QStringList rowNames() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int headerHeight() const;
    int rowHeight() const;
    int footerHeight() const;

    PollTally::Matrix m_matrix;
    QStringList m_headerLabels;
    QList<QPair<QString, QString>> m_people; // name, e-mail per row
};
