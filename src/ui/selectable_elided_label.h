#pragma once

#include <QLabel>
#include <QString>

// Plain text the user can select, on at most a given number of lines: it breaks where a line is
// full (addresses have no spaces to break at) and, when it needs more lines than that, is cut in
// the middle with an ellipsis. text() of the label is what is drawn; fullText() what was given.
// Copying (the keys, the context menu, the mouse selection) never gives the cut or broken text: a
// cut label copies its whole text, a broken one its selection without the drawn line breaks.
class SelectableElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit SelectableElidedLabel(const QString &text = {}, int maxLines = 1, QWidget *parent = nullptr);

    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);

    // The text as drawn at a width: broken into lines, cut in the middle when too long.
    QString displayedAt(int width) const;
    // What a copy of the current selection gives (empty without a selection).
    QString copiedText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void relayout();

    QString m_fullText;
    int m_maxLines;
};
