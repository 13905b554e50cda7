// The calendar access dialog: it names the folder, its answer is the user's, and Esc decides nothing.

#include "calendar/calendar_access_dialog.h"
#include "common/key_in_event_loop.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Looks through the application's own windows, because ask() returns a task and not the dialog.
// Hidden dialogs and dialogs with another object name are passed over. Null means it is not on
// screen yet, which lets QTRY_VERIFY poll this until it is.
QDialog *shownDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(w);
            dialog && dialog->isVisible() && dialog->objectName() == QLatin1String(CalendarAccessDialog::objectName))
            return dialog;
    }
    return nullptr;
}

// The whole text must match, so "Allow" does not find "Don't Allow". A null result also serves as
// proof that the dialog has no such button.
QPushButton *button(QDialog *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

bool namesFolder(QDialog *dialog, const QString &folder)
{
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    return std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->text().contains(folder); });
}

} // namespace

Q_DECLARE_METATYPE(std::optional<bool>)

class TestCalendarAccessDialog : public QObject {
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::newRow("allow") << "Allow" << std::optional<bool>(true);
        QTest::newRow("Return allows") << "Return" << std::optional<bool>(true);
        QTest::newRow("refuse") << "Don't Allow" << std::optional<bool>(false);
        // An empty optional differs from false: Esc and closing leave the question open, while
        // "Don't Allow" is a refusal.
        QTest::newRow("Esc decides nothing") << "Esc" << std::optional<bool>();
        QTest::newRow("closing decides nothing") << "close" << std::optional<bool>();
    }

    void answers()
    {
        QFETCH(QString, press);
        QFETCH(std::optional<bool>, answer);
        // The task is kept and awaited only at the end, so that the test can press a key or button
        // while the question is still open.
        auto task = CalendarAccessDialog::ask({QStringLiteral("/home/me/.local/share/calendars"), true});
        QTRY_VERIFY(shownDialog());
        QDialog *dialog = shownDialog();
        QVERIFY(namesFolder(dialog, QStringLiteral("/home/me/.local/share/calendars")));
        QVERIFY(button(dialog, QStringLiteral("Allow"))->isDefault());
        // Keys arrive through the event loop while the answer is awaited, as the user's do.
        if (press == QLatin1String("Esc"))
            TestSupport::pressInEventLoop(dialog, Qt::Key_Escape);
        else if (press == QLatin1String("Return"))
            TestSupport::pressInEventLoop(dialog, Qt::Key_Return);
        else if (press == QLatin1String("close"))
            dialog->close();
        else
            button(dialog, press)->click();
        QCOMPARE(QCoro::waitFor(task), answer);
    }

    void aMissingFolderIsNamedAndNothingIsGranted()
    {
        auto task = CalendarAccessDialog::ask({QStringLiteral("/nowhere/calendars"), false});
        QTRY_VERIFY(shownDialog());
        QDialog *dialog = shownDialog();
        QVERIFY(namesFolder(dialog, QStringLiteral("/nowhere/calendars")));
        // With false as the second value of the request there is no "Allow" to press. The only
        // answer given here is OK, and it must yield false, not the empty optional that Esc gives.
        QVERIFY(!button(dialog, QStringLiteral("Allow")));
        button(dialog, QStringLiteral("OK"))->click();
        QCOMPARE(QCoro::waitFor(task), std::optional<bool>(false));
    }
};

QTEST_MAIN(TestCalendarAccessDialog)
#include "tst_calendar_access_dialog.moc"
