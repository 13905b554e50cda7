#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QString>

// A plain button drawn as a capsule: an optional leading symbol and a one-line label, inset by
// fixed margins, on a filled capsule. The identity chips and the event-type pills of the panel.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CapsuleButton(const QString &label, QWidget *parent = nullptr);

    // Shown as it stands: an "&" is a character, not a keyboard mnemonic.
    const QString &label() const { return m_label; }

    void setInsets(const QMargins &insets);
    void setFill(const QColor &fill);
    void setForeground(const QColor &color);
    // A symbol before the text, at `size` px, `spacing` px before the text.
    void setSymbol(const QString &name, int size, int spacing);

    QColor fill() const { return m_fill; }
    QColor foreground() const { return m_foreground; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QMargins m_insets{12, 5, 12, 5};
    QColor m_fill;
    QColor m_foreground;
    QString m_symbol;
    int m_symbolSize = 0;
    int m_symbolSpacing = 0;
};
