#include "window_host.h"

#include "brand.h"
#include "type_scale.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

namespace {

WindowHost::Decorator &decorator()
{
    static WindowHost::Decorator instance;
    return instance;
}

// Hosts are often statics that outlive the application object, and a widget must not outlive it:
// the windows go while the application is torn down.
QList<QPointer<QWidget>> &liveWindows()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

void deleteLiveWindows()
{
    const QList<QPointer<QWidget>> windows = std::exchange(liveWindows(), {});
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}

// Whether `widget` belongs to a hosted window: lies in one, or in a sheet opened from one.
bool fromHostedWindow(const QWidget *widget)
{
    for (const QWidget *window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (liveWindows().contains(window))
            return true;
    }
    return false;
}

// A sheet is a window of its own, and a window takes no font from the one it was opened from: each
// sheet opened from a hosted window (its views' own sheets, message boxes, file dialogs) takes the
// type scale's base font as it is first polished, unless it chose a font itself.
class SheetFontFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *sheet = qobject_cast<QDialog *>(watched);
                sheet && !sheet->testAttribute(Qt::WA_SetFont) && fromHostedWindow(sheet->parentWidget()))
                TypeScale::applyBase(sheet);
        }
        return false;
    }
};

} // namespace

WindowHost::WindowHost(QString name, QString title, QSize contentSize)
    : m_name(std::move(name)), m_title(std::move(title)), m_contentSize(contentSize)
{
}

WindowHost::~WindowHost()
{
    delete m_window.data();
}

void WindowHost::setDecorator(Decorator newDecorator)
{
    decorator() = std::move(newDecorator);
}

QWidget *WindowHost::show(const Factory &content)
{
    if (!m_window) {
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(m_name);
        window->setWindowTitle(m_title);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(content());
        window->resize(m_contentSize);
        applyBrandTint(window);
        TypeScale::applyBase(window);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), m_contentSize);
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        if (decorator())
            decorator()(window, m_name);
        m_window = window;
        if (liveWindows().isEmpty()) {
            qAddPostRoutine(deleteLiveWindows);
            static QPointer<SheetFontFilter> sheetFonts;
            if (!sheetFonts)
                qApp->installEventFilter(sheetFonts = new SheetFontFilter(qApp));
        }
        liveWindows().append(window);
    }
    m_window->show();
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

void applyBrandTint(QWidget *root)
{
    QPalette palette = root->palette();
    palette.setColor(QPalette::Highlight, brandTeal());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Links are text: on a dark window the brand teal is too dim to read.
    palette.setColor(QPalette::Link, brandLinkColor(palette));
    root->setPalette(palette);
}
