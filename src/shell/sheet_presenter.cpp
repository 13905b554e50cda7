#include "shell/sheet_presenter.h"

#include <QEvent>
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
            m_current->open();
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
        m_current = dialog;
        m_currentIndex = int(i);
        connect(dialog, &QDialog::finished, this, [this, dialog] { finished(dialog); });
        dialog->open();
        emit presented(sheet.name, dialog);
        return;
    }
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
