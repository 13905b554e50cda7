#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate progress indicator: an arc in the text colour turning over a faint ring
// while it is on screen. It turns only while shown, so a hidden one costs nothing.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};
