#include "shell/sheet_presenter.h"

#include "ui/type_scale.h"
#include "ui/window_host.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>

SheetPresenter::SheetPresenter(QWidget *host)
    : QObject(host)
    , m_host(host)
{
    host->installEventFilter(this);
}

SheetPresenter::~SheetPresenter()
{
    if (m_current) {
        disconnect(m_current, nullptr, this, nullptr);
        delete m_current;
    }
}

void SheetPresenter::addSheet(const QString &name, std::function<bool()> raised, std::function<void()> lower,
                              Factory make)
{
    m_sheets.push_back({name, std::move(raised), std::move(lower), std::move(make)});
    flagsChanged();
}

QString SheetPresenter::currentName() const
{
    return m_current && m_currentIndex >= 0 ? m_sheets[size_t(m_currentIndex)].name : QString();
}

void SheetPresenter::flagsChanged()
{
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    // Flags are often raised from inside a click or a signal; the sheet opens once that is over.
    QTimer::singleShot(0, this, [this] {
        m_updateQueued = false;
        update();
    });
}

bool SheetPresenter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        if (event->type() == QEvent::Show) {
            flagsChanged();
        } else if (event->type() == QEvent::Hide && m_current && m_current->isVisible()) {
            // Goes away with the panel and comes back with it.
            m_current->hide();
        }
    }
    return QObject::eventFilter(watched, event);
}

void SheetPresenter::update()
{
    // A sheet that does not exist yet has nothing to show, whatever else is up.
    for (const Sheet &sheet : m_sheets) {
        if (!sheet.make && sheet.raised())
            sheet.lower();
    }

    if (m_current) {
        const Sheet &sheet = m_sheets[size_t(m_currentIndex)];
        if (!sheet.raised()) {
            // Its flag was lowered elsewhere: the sheet goes.
            m_current->reject();
            return;
        }
        if (m_host->isVisible() && !m_current->isVisible())
            present(m_current);
        return;
    }

    for (size_t i = 0; i < m_sheets.size(); ++i) {
        const Sheet &sheet = m_sheets[i];
        if (!sheet.make || !sheet.raised())
            continue;
        if (!m_host->isVisible())
            return;
        QDialog *dialog = sheet.make(m_host->window());
        if (!dialog) {
            sheet.lower();
            continue;
        }
        dialog->setWindowModality(Qt::WindowModal);
        applyBrandTint(dialog);
        TypeScale::applyBase(dialog);
        m_current = dialog;
        m_currentIndex = int(i);
        connect(dialog, &QDialog::finished, this, [this, dialog] { finished(dialog); });
        present(dialog);
        emit presented(sheet.name, dialog);
        return;
    }
}

QPoint SheetPresenter::placement(const QRect &host, const QSize &size, const QRect &available)
{
    QRect sheet(QPoint(), size);
    sheet.moveCenter(host.center());
    if (available.isEmpty())
        return sheet.topLeft();
    // Right and bottom first, so a sheet larger than the screen keeps its top left corner on it.
    if (sheet.right() > available.right())
        sheet.moveRight(available.right());
    if (sheet.bottom() > available.bottom())
        sheet.moveBottom(available.bottom());
    if (sheet.left() < available.left())
        sheet.moveLeft(available.left());
    if (sheet.top() < available.top())
        sheet.moveTop(available.top());
    return sheet.topLeft();
}

void SheetPresenter::present(QDialog *sheet)
{
    // The sheet's final size, before the window system sees it: a sheet placed at its provisional
    // size would end up off-centre.
    if (!sheet->testAttribute(Qt::WA_Resized))
        sheet->adjustSize();
    else if (QLayout *layout = sheet->layout())
        layout->activate();
    // The panel comes back to its corner on every opening, so the place is worked out anew each time.
    const QWidget *window = m_host->window();
    QScreen *screen = window->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // Both frames as the window system draws them; a sheet not yet shown has the host's frame.
    const QRect outerHost = window->frameGeometry();
    const QRect innerHost = window->geometry();
    const QMargins frame(innerHost.left() - outerHost.left(), innerHost.top() - outerHost.top(),
                         outerHost.right() - innerHost.right(), outerHost.bottom() - innerHost.bottom());
    const QSize outer = sheet->size().grownBy(frame);
    const QPoint topLeft = placement(outerHost, outer, available);
    sheet->move(topLeft);
    sheet->open();
}

void SheetPresenter::finished(QDialog *sheet)
{
    if (sheet != m_current)
        return;
    const int index = m_currentIndex;
    m_current = nullptr;
    m_currentIndex = -1;
    disconnect(sheet, nullptr, this, nullptr);
    sheet->hide();
    sheet->deleteLater();
    if (m_sheets[size_t(index)].raised())
        m_sheets[size_t(index)].lower();
    // The next raised flag, if any, has its turn.
    flagsChanged();
}
