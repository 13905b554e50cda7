/*
 * Shows a message box without blocking and suspends the coroutine until it is closed, then answers
 * whether the user allowed access. When the root is not available the box only informs, and the
 * answer is false.
 */
#include "platform/calendarstore/calendar_access_dialog.h"

#include <QCoroSignal>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace CalendarAccessDialog {

QCoro::Task<bool> ask(CalendarStore::AccessRequest request)
{
    // The box may be destroyed while the coroutine is suspended; the QPointer is then null and the
    // answer is false.
    QPointer<QMessageBox> box = new QMessageBox();
    box->setWindowTitle(QStringLiteral("Quorumdesk"));
    // A folder name with characters such as < or & must not be taken for markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    const QString folder = QDir::toNativeSeparators(request.rootPath);
    QPushButton *allow = nullptr;
    if (request.rootAvailable) {
        box->setIcon(QMessageBox::Question);
        box->setText(QStringLiteral("Allow Quorumdesk to access your calendars?"));
        box->setInformativeText(
            QStringLiteral("Quorumdesk reads and changes the calendars in this folder:\n%1\n\n"
                           "It works out your free time from your events on this computer; the "
                           "contents of your events never leave it.")
                .arg(folder));
        box->addButton(QStringLiteral("Don't Allow"), QMessageBox::RejectRole);
        allow = box->addButton(QStringLiteral("Allow"), QMessageBox::AcceptRole);
        box->setDefaultButton(allow);
    } else {
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Quorumdesk found no calendars."));
        box->setInformativeText(
            QStringLiteral("It looked for your calendars in this folder, which is missing or cannot be read:\n%1\n\n"
                           "Let your calendar sync tool keep your calendars there, or set "
                           "QUORUMDESK_CALENDAR_ROOT to the folder that holds them, then try again.")
                .arg(folder));
        box->addButton(QMessageBox::Ok);
    }
    box->open();
    co_await qCoro(box.data(), &QMessageBox::finished);
    if (!box)
        co_return false;
    // allow stays null in the warning branch, so closing that box never counts as consent.
    const bool granted = allow && box->clickedButton() == allow;
    // The box has no parent to delete it and may still be emitting finished, so its deletion waits
    // for the event loop.
    box->deleteLater();
    co_return granted;
}

} // namespace CalendarAccessDialog
