#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

// A plain-text label that wraps at word boundaries onto at most a given number of lines and cuts
// the rest with an ellipsis at the end of the last line; with one line it may instead cut in the
// middle (long e-mail addresses). Its height follows its width. Text is never read as markup.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    // maxLines 0: as many lines as the text needs.
    explicit ElidedLabel(const QString &text = {}, int maxLines = 0, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    // Qt::ElideRight (default) or Qt::ElideMiddle; middle applies to one-line labels.
    void setElideMode(Qt::TextElideMode mode);
    // An invalid colour uses the palette's text colour.
    void setColor(const QColor &color);
    QColor color() const;
    void setAlignment(Qt::Alignment alignment);

    // The lines as drawn at a width (the last one cut when the text needs more than maxLines).
    QStringList linesAt(int width) const;
    // The lines as drawn at the current width.
    QStringList visibleLines() const { return linesAt(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Forgets the measured lines and size after a change of text, font or cutting.
    void textLayoutChanged();

    QString m_text;
    int m_maxLines;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    // Layouts ask for the same widths many times, and each answer shapes the whole text.
    mutable QHash<int, QStringList> m_linesByWidth;
    mutable QSize m_sizeHint;
};
