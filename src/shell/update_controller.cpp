#include "shell/update_controller.h"

#include "core/result.h"
#include "platform/url_opener.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

UpdateController::UpdateController(UpdateChecker *checker, QObject *parent)
    : QObject(parent)
    , m_checker(checker)
{
    m_checker->setParent(this);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_checking)
            runCheck();
    });
}

UpdateController::~UpdateController()
{
    // At exit the widgets go down with the application, before this object.
    if (!QCoreApplication::closingDown())
        delete m_dialog;
}

QMessageBox *UpdateController::dialog() const
{
    return m_dialog;
}

void UpdateController::startUpdater(std::chrono::milliseconds firstCheckDelay, std::chrono::milliseconds checkInterval)
{
    if (m_checker->feedUrl().isEmpty())
        return;
    m_timer.setInterval(checkInterval);
    QTimer::singleShot(firstCheckDelay, this, [this] {
        m_timer.start();
        if (!m_checking)
            runCheck();
    });
}

void UpdateController::checkForUpdates()
{
    m_userWaiting = true;
    if (!m_checking)
        runCheck();
}

QCoro::Task<> UpdateController::runCheck()
{
    m_checking = true;
    const auto alive = aliveGuard(this);
    const UpdateCheck check = co_await m_checker->check();
    if (!alive)
        co_return;
    m_checking = false;
    const bool userInitiated = std::exchange(m_userWaiting, false);
    m_lastCheck = check;
    present(check, userInitiated);
    emit checkFinished();
}

void UpdateController::present(const UpdateCheck &check, bool userInitiated)
{
    const QString current = m_checker->currentVersion();
    switch (check.outcome) {
    case UpdateCheck::Outcome::UpdateAvailable: {
        if (!userInitiated && check.feed->version == m_offeredVersion)
            return;
        m_offeredVersion = check.feed->version;
        QString text = QStringLiteral("Quorumdesk %1 is available. You have %2.").arg(check.feed->version, current);
        if (check.feed->notes && !check.feed->notes->trimmed().isEmpty())
            text += QStringLiteral("\n\n") + check.feed->notes->trimmed();
        showDialog(text, check.feed->url);
        return;
    }
    case UpdateCheck::Outcome::UpToDate:
        if (userInitiated)
            showDialog(QStringLiteral("You're up to date: Quorumdesk %1 is the newest version.").arg(current), std::nullopt);
        return;
    case UpdateCheck::Outcome::Failed:
        if (userInitiated)
            showDialog(QStringLiteral("Quorumdesk couldn't check for updates.\n\n") + check.error, std::nullopt);
        return;
    }
}

void UpdateController::showDialog(const QString &text, const std::optional<QUrl> &downloadPage)
{
    // One answer on screen at a time: a newer one replaces the earlier.
    if (m_dialog) {
        m_dialog->close();
        m_dialog->deleteLater();
    }
    auto *box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText); // the version and notes come from the feed
    box->setText(text);
    if (downloadPage) {
        QPushButton *download = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(download);
        connect(download, &QPushButton::clicked, this, [this, page = *downloadPage] { openDownloadPage(page); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    m_dialog = box;
    box->open();
}

void UpdateController::openDownloadPage(const QUrl &page)
{
    // The feed reader already insists on https; the browser never gets anything else from here.
    if (page.scheme() != QLatin1String("https"))
        return;
    if (const std::optional<QString> error = UrlOpener::open(page))
        showDialog(QStringLiteral("The download page could not be opened.\n\n") + *error, std::nullopt);
}
