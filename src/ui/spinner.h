#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate progress indicator: an arc turning while it is on screen, in the
// palette's text colour. Exactly size × size.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 16, QWidget *parent = nullptr);

    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};
