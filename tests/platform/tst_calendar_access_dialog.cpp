// The calendar store's access dialog: it names the folder, and its answer is the user's.

#include "platform/calendarstore/calendar_access_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace {

// Hidden boxes are passed over, so one already closed by an earlier row is not taken for the new
// one.
QMessageBox *shownBox()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// The text must match exactly, so a mnemonic's ampersand in a label would make this return null.
QAbstractButton *button(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class TestCalendarAccessDialog : public QObject {
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("granted");
        QTest::newRow("allow") << "Allow" << true;
        QTest::newRow("refuse") << "Don't Allow" << false;
    }

    void answers()
    {
        QFETCH(QString, press);
        QFETCH(bool, granted);
        // The task stays in a local variable because the answer is collected from it only after
        // the click.
        auto task = CalendarAccessDialog::ask({QStringLiteral("/home/me/.local/share/calendars"), true});
        // Runs the event loop until the box is visible.
        QTRY_VERIFY(shownBox());
        QMessageBox *box = shownBox();
        QVERIFY(box->informativeText().contains(QStringLiteral("/home/me/.local/share/calendars")));
        QCOMPARE(box->buttons().size(), 2);
        QAbstractButton *b = button(box, press);
        QVERIFY(b);
        b->click();
        // Runs the event loop again until the coroutine has taken up the click and returned.
        QCOMPARE(QCoro::waitFor(task), granted);
    }

    void aMissingFolderIsNamedAndNothingIsGranted()
    {
        auto task = CalendarAccessDialog::ask({QStringLiteral("/nowhere/calendars"), false});
        QTRY_VERIFY(shownBox());
        QMessageBox *box = shownBox();
        QVERIFY(box->informativeText().contains(QStringLiteral("/nowhere/calendars")));
        // With the folder unavailable there is nothing to choose: the one button only closes the
        // box, and the answer is false.
        QCOMPARE(box->buttons().size(), 1);
        box->buttons().first()->click();
        QCOMPARE(QCoro::waitFor(task), false);
    }
};

QTEST_MAIN(TestCalendarAccessDialog)
#include "tst_calendar_access_dialog.moc"
