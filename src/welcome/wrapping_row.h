#pragma once

#include <QWidget>

// Two parts side by side when both fit in the width, else the second below the first: a heading
// and its pill, the footer's two groups of buttons, a label and its picker. Side by side, the
// first part takes the width its content needs (or, when it stretches, all the width the second
// leaves) and the second follows it or sits at the right edge; stacked, the first takes the whole
// width and the second keeps its own width, at most the whole.
class WrappingRow : public QWidget {
    Q_OBJECT
public:
    enum class Second { Follows, AtTheRight };

    WrappingRow(QWidget *first, QWidget *second, Second place, int spacing, int lineSpacing, QWidget *parent = nullptr);

    QWidget *first() const { return m_first; }
    QWidget *second() const { return m_second; }
    // Whether the parts share one line at a width.
    bool sideBySideAt(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The width the first part needs to show its content on one line.
    int naturalWidth(const QWidget *part) const;
    int heightAt(const QWidget *part, int width) const;
    void place();

    QWidget *m_first;
    QWidget *m_second;
    Second m_place;
    int m_spacing;
    int m_lineSpacing;
};
