#pragma once

#include "feedback_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QPushButton;
class FeedbackTextEditor;

// The comment layer laid over a window or sheet. It always shows a tab at the right edge that
// switches comment mode on and off (for every window at once), this window's numbered pins and the
// store's toast. While comment mode is on it catches every click over the host: a click snapshots
// the window and opens a bubble in which the tester writes the comment.
//
// The overlay never steals a click while comment mode is off: the drawing layer lets every mouse
// event through, and only the tab (and, in comment mode, the click catcher and the bubble) are
// widgets that take clicks. All of them follow the host's size and stay above the host's children.
class FeedbackOverlay : public QWidget {
    Q_OBJECT
public:
    // Where the tab lies: in a strip at the right edge that the host's content keeps clear (the
    // host's right contents margin grows to `tabStripWidth`, counting its layout's own margin), or
    // over the content, for a host whose width is fixed.
    enum class TabRoom { MadeByContent, OverContent };
    static constexpr int tabStripWidth = 36;

    FeedbackOverlay(QWidget *host, QString windowName, FeedbackController &controller = FeedbackController::shared(),
                    TabRoom room = TabRoom::MadeByContent);

    // Lays an overlay named `windowName` over `host` (once: a second call returns the first overlay).
    static FeedbackOverlay *attach(QWidget *host, const QString &windowName, TabRoom room = TabRoom::MadeByContent);
    // The overlay laid over `host`, if any.
    static FeedbackOverlay *of(QWidget *host);

    const QString &windowName() const { return m_windowName; }
    const QString &draft() const { return m_draft; }

    // The bubble's top-left corner for a click at (x, y) in an overlay of the given size.
    static QPointF bubbleOrigin(double x, double y, QSizeF overlay);
    static constexpr QSize bubbleSize{260, 180};
    static constexpr QSize tabSize{30, 108};
    // "<window> @ <x>,<y>", the coordinates truncated toward zero.
    static QString targetText(const QString &windowName, double x, double y);

    // A click in comment mode at (x, y) of the overlay (what the click catcher calls).
    void handleTap(QPointF position);

    QAbstractButton *tab() const;
    // The bubble and its editor, made on first use.
    QWidget *bubble() const;
    QWidget *clickCatcher() const { return m_catcher; }
    FeedbackTextEditor *editor() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *ensureBubble();
    void sync();
    void followHost();
    void restack();
    void submit();
    void cancel();
    QImage snapshot() const;

    QPointer<QWidget> m_host;
    QString m_windowName;
    FeedbackController &m_controller;
    QString m_draft;
    QUuid m_shownPopup; // the popup the bubble shows, to tell a new bubble from a moved one
    QWidget *m_catcher = nullptr;
    QAbstractButton *m_tab = nullptr;
    QWidget *m_bubble = nullptr;
    class ElidedLabel *m_target = nullptr;
    FeedbackTextEditor *m_editor = nullptr;
};
