#include "shell/floating_panel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

FloatingPanel::FloatingPanel(QWidget *content, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_content(content)
{
    setWindowTitle(QStringLiteral("Quorumdesk"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize); // the panel takes its content's size
    m_content->setParent(this);
    m_content->setFixedWidth(panelWidth);
    layout->addWidget(m_content);
}

QPoint FloatingPanel::cornerPosition(const QRect &availableArea, const QSize &frameSize)
{
    return {availableArea.x() + availableArea.width() - frameSize.width() - cornerMargin, availableArea.y() + cornerMargin};
}

void FloatingPanel::present()
{
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Before the first showing there is no frame yet; the window's own size stands in for it.
        const QSize frame = isVisible() || testAttribute(Qt::WA_WState_Created) ? frameGeometry().size() : size();
        move(cornerPosition(screen->availableGeometry(), frame));
    }
    show();
    raise();
    activateWindow();
}

void FloatingPanel::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the next opening shows this same panel and content again.
    event->ignore();
    hide();
}
