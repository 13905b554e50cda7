#pragma once

#include <QWidget>

// The one floating panel the tray icon opens: a tool window titled "Quorumdesk" that stays above
// ordinary windows, is not hidden when another application becomes active, and only hides when
// closed, so its content and that content's state live for the whole run.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 320;
    static constexpr int cornerMargin = 12;

    explicit FloatingPanel(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

    // Where the panel goes for a screen's available area: its top-right corner 12 px left of and
    // 12 px below the area's top-right corner.
    static QPoint cornerPosition(const QRect &availableArea, const QSize &frameSize);

    // Puts the panel in its corner of the primary screen, shows it and gives it the focus.
    void present();

protected:
    void closeEvent(class QCloseEvent *event) override;

private:
    QWidget *m_content;
};
