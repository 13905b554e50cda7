#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

// The host of one of the program's windows (event types, proposals, polls, the tour): one window for
// the whole run, built on the first show() and only fronted on the next ones. Closing the window
// hides it; the window and the state of its views live until the program ends.
//
// The window is titled, closable, minimisable and resizable, has the given content size, is centred
// on the screen the first time it is shown, and takes brandTeal as its accent colour.
class WindowHost {
public:
    using Factory = std::function<QWidget *()>;
    // Called once for every window a host builds, with the window and its name ("EventTypes",
    // "Propose", "Polls", "Welcome"): the place where app-wide decorations (comment overlays) attach.
    using Decorator = std::function<void(QWidget *window, const QString &name)>;

    WindowHost(QString name, QString title, QSize contentSize);
    ~WindowHost();
    WindowHost(const WindowHost &) = delete;
    WindowHost &operator=(const WindowHost &) = delete;

    // Fronts the window, building it first from `content` (the root view, which the window adopts).
    QWidget *show(const Factory &content);

    // The window, or null before the first show().
    QWidget *window() const { return m_window; }
    const QString &name() const { return m_name; }

    static void setDecorator(Decorator decorator);

private:
    QString m_name;
    QString m_title;
    QSize m_contentSize;
    QPointer<QWidget> m_window;
};

// Gives a window or sheet brandTeal as its accent: highlight (selections, check marks, focus) and
// links take the brand colour, as the windows' tint asks (links a readable tint of it on a dark
// window). Check boxes and radio buttons mark their state in the highlight colour.
void applyBrandTint(QWidget *root);
