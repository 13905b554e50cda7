#include "welcome/welcome_window.h"

#include "welcome/welcome_store.h"
#include "welcome/welcome_view.h"

#include <QApplication>

WelcomeWindow &WelcomeWindow::shared()
{
    // Never destroyed: the window may outlive every other object of the run.
    static WelcomeWindow *instance = new WelcomeWindow;
    return *instance;
}

WelcomeWindow::WelcomeWindow()
    : m_host(QStringLiteral("Welcome"), QStringLiteral("Welcome to Quorumdesk"), QSize(900, 620))
{
}

void WelcomeWindow::show(WelcomeStore &store, CalendarSelectionStore &calendarSelection, Preferences &preferences,
                         const WelcomeReach &reach)
{
    const bool building = !m_host.window();
    m_host.show([&]() -> QWidget * {
        m_view = new WelcomeView(store, calendarSelection, preferences, reach);
        return m_view;
    });
    if (building) {
        // Return reaches the view's forward action unless a field that takes it has the focus.
        m_view->setFocus();
        // The view keeps references to the stores it was built with; it must not outlive them.
        QObject::connect(&store, &QObject::destroyed, m_host.window(), [this] { discard(); });
    }
}

void WelcomeWindow::close()
{
    if (QWidget *window = m_host.window())
        window->close();
}

void WelcomeWindow::discard()
{
    delete m_host.window();
    m_view = nullptr;
}
