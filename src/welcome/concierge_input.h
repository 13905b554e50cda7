#pragma once

#include <QTextEdit>

// The concierge's question field: plain text only, one line high when empty and growing with its
// text up to four lines (then it scrolls). Return submits instead of breaking the line, and is
// taken here in every case, so that it never reaches the window's own Return action.
class ConciergeInput : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int maxLines = 4;

    explicit ConciergeInput(QWidget *parent = nullptr);

    // The height for a number of lines of the field's font.
    int heightForLines(int lines) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
};
