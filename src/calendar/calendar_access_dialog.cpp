/*
 * Builds the calendar access dialog, shows it and waits, as a coroutine, for it to finish. With a
 * usable root folder it offers a choice and returns true, false, or no value when dismissed;
 * without one it only explains where it looked and returns false however it is closed. The buttons
 * set the dialog's result code, and the lines after the wait translate that code into the answer.
 */
#include "calendar/calendar_access_dialog.h"

#include "ui/sheet_header.h"
#include "ui/type_scale.h"
#include "ui/window_host.h"

#include <QCoroSignal>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace CalendarAccessDialog {

namespace {

// The dialog's result for "Don't Allow", apart from Accepted (Allow) and Rejected (Esc, closed).
constexpr int refusedResult = 2;

// Plain text matters because the message includes a folder path, whose characters could otherwise
// be read as markup. Selectable text lets the user copy that path.
QLabel *bodyText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(TypeScale::callout());
    return label;
}

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // then take over Enter from the button chosen with setDefault.
    b->setAutoDefault(false);
    b->setFont(TypeScale::callout());
    return b;
}

} // namespace

QCoro::Task<std::optional<bool>> ask(CalendarStore::AccessRequest request)
{
    // The dialog has no parent, so this function must dispose of it. QPointer turns null if
    // something else deletes the dialog during the wait.
    QPointer<QDialog> dialog = new QDialog();
    dialog->setObjectName(QLatin1String(objectName));
    dialog->setWindowTitle(QStringLiteral("Quorumdesk"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumWidth(420);
    applyBrandTint(dialog);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);

    const QString folder = QDir::toNativeSeparators(request.rootPath);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *allow = nullptr;
    QPushButton *refuse = nullptr;
    if (request.rootAvailable) {
        column->addWidget(new SheetHeader(QStringLiteral("Allow Quorumdesk to access your calendars?"), dialog));
        column->addWidget(bodyText(QStringLiteral("Quorumdesk reads and changes the calendars in this folder:\n%1\n\n"
                                                  "It works out your free time from your events on this computer; the "
                                                  "contents of your events never leave it.")
                                       .arg(folder),
                                   dialog));
        refuse = button(QStringLiteral("Don't Allow"), dialog);
        allow = button(QStringLiteral("Allow"), dialog);
        allow->setDefault(true);
        buttons->addWidget(refuse);
        buttons->addWidget(allow);
        // The dialog is the connection's context object, so the captured raw pointer is not used
        // after the dialog is gone.
        QObject::connect(refuse, &QPushButton::clicked, dialog, [d = dialog.data()] { d->done(refusedResult); });
        QObject::connect(allow, &QPushButton::clicked, dialog, &QDialog::accept);
    } else {
        column->addWidget(new SheetHeader(QStringLiteral("Quorumdesk found no calendars."), dialog));
        column->addWidget(bodyText(
            QStringLiteral("It looked for your calendars in this folder, which is missing or cannot be read:\n%1\n\n"
                           "Let your calendar sync tool keep your calendars there, or set "
                           "QUORUMDESK_CALENDAR_ROOT to the folder that holds them, then try again.")
                .arg(folder),
            dialog));
        QPushButton *ok = button(QStringLiteral("OK"), dialog);
        ok->setDefault(true);
        buttons->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    }
    column->addLayout(buttons);

    // open() returns at once; the coroutine then suspends until the finished signal instead of
    // running a nested event loop.
    dialog->open();
    // Allow accepts; "Don't Allow" finishes with its own code; Esc and the close button reject.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    // The request was taken by value, so it is still valid after the wait. This test comes before
    // the result codes because OK also ends in Accepted, which must not count as a grant here.
    if (!request.rootAvailable)
        co_return false;
    if (result == QDialog::Accepted)
        co_return true;
    if (result == refusedResult)
        co_return false;
    // No value means unanswered, which callers can tell apart from a refusal.
    co_return std::nullopt;
}

} // namespace CalendarAccessDialog
