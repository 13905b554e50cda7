// The poll detail's page: what it shows before and after its first load, the header's buttons by
// status and votes, the tally's badges and the pick, the footer, the responses, and the sheets it
// opens.

#include "common/desktop_palettes.h"
#include "polls/announce_sheet.h"
#include "polls/followup_sheet.h"
#include "polls/nudge_sheet.h"
#include "polls/poll_detail_store.h"
#include "polls/poll_detail_view.h"
#include "polls/poll_slot_dates.h"
#include "polls/responses_matrix_view.h"

#include "support/window_fixture.h"
#include "ui/brand.h"
#include "ui/elided_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace PollTest;

namespace {

// Collects the header buttons the view currently has, in the fixed order of the list below, so a
// comparison says which buttons exist and not where they sit. A button counts as soon as
// headerButton() returns non-null, even when disabled: an open poll without votes yields all six
// names although its nudge and follow-up buttons cannot be clicked.
QStringList visibleHeaderButtons(PollDetailView &view)
{
    QStringList names;
    for (const QString &name : {QStringLiteral("addSlotsButton"), QStringLiteral("sendInvitesButton"),
                                QStringLiteral("nudgeButton"), QStringLiteral("editButton"),
                                QStringLiteral("followupButton"), QStringLiteral("refreshButton")}) {
        if (view.headerButton(name))
            names << name;
    }
    return names;
}

} // namespace

// Each test declares its WindowFixture first and the view after it, so the view is destroyed
// before the fixture whose context it was given. Keep that order in new tests.
class TestPollDetailView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first init(), so the keychain is already switched to this
    // program's own service name when init() clears it.
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.polldetailview")); }
    void init() { TestSupport::clearKeychain(); }

    // No poll is added to the fixture, so id 42 is unknown to the backend and the first load ends
    // in a 404. The three page states are told apart by showsProgressOnly(), showsPoll() and the
    // error label.
    void progressFirstThenThePollOrAnEmptyPage()
    {
        WindowFixture f;
        PollDetailView missing(42, f.windowContext());
        QVERIFY(missing.showsProgressOnly());
        missing.show();
        QTRY_VERIFY(!missing.store().loading());
        // A failed first load says why where the poll would be.
        QVERIFY(!missing.showsProgressOnly());
        QVERIFY(!missing.showsPoll());
        QVERIFY(missing.loadErrorLabel()->isVisible());
        QCOMPARE(missing.loadErrorLabel()->text(), QStringLiteral("http(404)"));
    }

    // Reloads twice while the user is in the middle of something. The first reload brings the same
    // data, and the very same widgets must survive it; the second brings a new vote, and the
    // scroll positions, selection and focus must survive that too.
    void aQuietReloadKeepsWhatTheUserIsDoing()
    {
        WindowFixture f;
        QStringList texts;
        // Hours 8 to 19 give twelve slots, enough columns to overflow the 700 pixel window. The
        // hour is padded to two digits, so the first text is 2030-03-04T08:00:00.000Z, and text
        // order equals time order.
        for (int hour = 8; hour < 20; ++hour)
            texts << QStringLiteral("2030-03-04T%1:00:00.000Z").arg(hour, 2, 10, QLatin1Char('0'));
        const qint64 id = f.addPoll(QStringLiteral("Wide"), texts);
        f.vote(id, QStringLiteral("Ann"), {texts.first()});
        PollDetailView view(id, f.windowContext());
        view.resize(700, 600);
        view.show();
        QTRY_VERIFY(view.matrixView());
        // A widget inside a QScrollArea has the viewport as its parent and the area as its
        // grandparent, hence the two steps up. The QPointer turns null if a reload destroys the
        // area, which is how the later checks notice a replacement.
        QPointer<QScrollArea> scroll = qobject_cast<QScrollArea *>(view.matrixView()->parentWidget()->parentWidget());
        QVERIFY(scroll);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The scroll range is known only after layout, and setValue() clamps to it. Waiting for a
        // maximum above 300 makes sure that 300 is really reached.
        QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 300);
        scroll->horizontalScrollBar()->setValue(300);
        const int scrolled = scroll->horizontalScrollBar()->value();
        QCOMPARE(scrolled, 300);
        QPointer<QLabel> link = view.findChild<QLabel *>(QStringLiteral("voterLink"));
        QVERIFY(link);
        link->setSelection(0, 5);
        QPointer<QAbstractButton> refresh = view.headerButton(QStringLiteral("refreshButton"));

        QCoro::waitFor(view.store().reload(true));
        // Widgets dropped with deleteLater() live on until their DeferredDelete event is handled.
        // Handling those events here makes the QPointers null at once for anything the reload
        // threw away; without it the checks below could pass on widgets that are about to die.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(link && refresh);
        QCOMPARE(link->selectedText().size(), 5);
        QCOMPARE(view.matrixView()->parentWidget()->parentWidget(), scroll);
        QCOMPARE(scroll->horizontalScrollBar()->value(), scrolled);

        // A new vote changes the responses and the tally in place: the matrix keeps where it was
        // scrolled, the page its own position, the link its selection and a pick its focus.
        view.activateWindow();
        // QApplication::focusWidget() reports a widget only while one of the application's windows
        // is active, so the focus checks below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // findChild() returns the nearest match, so this is the page's own scroll area and not the
        // matrix's, which lies deeper inside it.
        QScrollBar *page = view.findChild<QScrollArea *>()->verticalScrollBar();
        QTRY_VERIFY(page->maximum() > 100);
        page->setValue(100);
        // Looks the row up afresh on each call, by its "slot" property, because a changed tally
        // may come with new row widgets. It returns null when no row carries the slot, so callers
        // check the result before using it.
        const auto pickOf = [&view](const QString &slot) -> QWidget * {
            for (QWidget *row : view.findChildren<QWidget *>(QStringLiteral("tallyRow"))) {
                if (row->property("slot").toString() == slot)
                    return row->findChild<QAbstractButton *>();
            }
            return nullptr;
        };
        QVERIFY(pickOf(texts.last()));
        pickOf(texts.last())->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), pickOf(texts.last()));
        f.vote(id, QStringLiteral("Bo"), {texts.last()});
        QCoro::waitFor(view.store().reload(true));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(view.matrixView()->rowNames(), (QStringList{"Ann", "Bo"}));
        // The last slot now has Bo's single vote and the first slot has Ann's, so both share the
        // top count of one. A shared lead is enough to be marked as recommended.
        QCOMPARE(view.tallyTexts().last(), slotTextLabel(texts.last()) + "|1 yes|recommended");
        QVERIFY(scroll);
        QCOMPARE(view.matrixView()->parentWidget()->parentWidget(), scroll.data());
        QCOMPARE(scroll->horizontalScrollBar()->value(), scrolled);
        QCOMPARE(page->value(), 100);
        QVERIFY(link);
        QCOMPARE(link->selectedText().size(), 5);
        // The row is looked up before the comparison because a missing row gives null, and null
        // would equal focusWidget() when nothing has the focus.
        QTRY_VERIFY(pickOf(texts.last()) && QApplication::focusWidget() == pickOf(texts.last()));
    }

    void returnInTheEditFormsOwnFieldsSaves_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << "Title";
        // The empty name stands for the duration spin box, which the test uses as its target
        // unless a line edit's placeholder matches.
        QTest::newRow("duration") << "";
    }

    // Runs once per data row. The title is changed in both rows and the duration in neither, so
    // the new title arriving at the backend proves the save wherever Return was pressed.
    void returnInTheEditFormsOwnFieldsSaves()
    {
        QFETCH(QString, field);
        WindowFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Before"), {slotA},
                                    QList<DevInvitee>{{QStringLiteral("Cy"), QStringLiteral("cy@example.org")}});
        PollDetailView view(id, f.windowContext());
        view.show();
        QTRY_VERIFY(view.showsPoll());
        view.headerButton(QStringLiteral("editButton"))->click();
        QVERIFY(view.editForm());
        auto *title = view.editForm()->findChild<QLineEdit *>();
        // Selecting the old title first makes the typed text replace it; otherwise the result
        // would be a mix of "Before" and "After".
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("After"));
        QWidget *target = view.editForm()->findChild<QSpinBox *>();
        for (QLineEdit *edit : view.editForm()->findChildren<QLineEdit *>()) {
            // A spin box contains a line edit of its own, which findChildren() also returns. The
            // check for an empty name keeps an edit without a placeholder from being taken as the
            // target in the duration row.
            if (!field.isEmpty() && edit->placeholderText() == field)
                target = edit;
        }
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key_Return);
        QTRY_COMPARE(f.backend.polls().poll(id)->title, QStringLiteral("After"));
        QTRY_VERIFY(!view.editForm());
    }

    // Return in an invitee field neither saves nor loses what is typed there; the invitee, once
    // added, goes out with the next save.
    void returnInAnInviteeFieldKeepsTheInvitee_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("name") << "Name";
        QTest::newRow("address") << "email@…";
    }

    void returnInAnInviteeFieldKeepsTheInvitee()
    {
        QFETCH(QString, field);
        WindowFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Before"), {slotA});
        PollDetailView view(id, f.windowContext());
        view.show();
        QTRY_VERIFY(view.showsPoll());
        view.headerButton(QStringLiteral("editButton"))->click();
        QVERIFY(view.editForm());
        auto *open = view.editForm()->findChild<QAbstractButton *>(QStringLiteral("openToAnyone"));
        QVERIFY(open->isChecked());
        // Without a position, QTest clicks the centre of a widget, which on a wide button can lie
        // beyond the part that reacts. The point six pixels from the left edge, at half height,
        // avoids that, and the next line confirms that the click took effect.
        QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(6, open->height() / 2));
        QVERIFY(!open->isChecked());
        QLineEdit *name = nullptr;
        QLineEdit *email = nullptr;
        for (QLineEdit *edit : view.editForm()->findChildren<QLineEdit *>()) {
            if (edit->placeholderText() == QLatin1String("Name"))
                name = edit;
            else if (edit->placeholderText() == QStringLiteral("email@…"))
                email = edit;
        }
        QVERIFY(name && email);
        QTest::keyClicks(name, QStringLiteral("Dee"));
        QTest::keyClicks(email, QStringLiteral("dee@example.org"));

        // keyClick() delivers the key before it returns, so the checks that follow look at its
        // immediate effect and need no waiting.
        QTest::keyClick(field == QLatin1String("Name") ? name : email, Qt::Key_Return);
        QVERIFY(!view.store().savingEdit());
        QVERIFY(view.editForm());
        QCOMPARE(name->text(), QStringLiteral("Dee"));
        QCOMPARE(email->text(), QStringLiteral("dee@example.org"));

        QTest::mouseClick(view.editForm()->findChild<QAbstractButton *>(QStringLiteral("addInviteeButton")), Qt::LeftButton);
        // Once the invitee has been added, Return in the form's first line edit saves the whole
        // form, the new invitee included.
        QTest::keyClick(view.editForm()->findChild<QLineEdit *>(), Qt::Key_Return);
        QTRY_VERIFY(!view.editForm());
        const std::optional<QList<DevInvitee>> invitees = f.backend.polls().poll(id)->invitees;
        // The list is optional and must exist before its size is read. Exactly one entry shows
        // that the invitee was neither lost nor added twice.
        QVERIFY(invitees);
        QCOMPARE(invitees->size(), 1);
        QCOMPARE(invitees->first().email, QStringLiteral("dee@example.org"));
    }

    // The desktop turning dark while a poll is shown: the blocks, kept by quiet reloads, take the
    // new palette's colours.
    void aNewDesktopPaletteRecoloursThePoll()
    {
        WindowFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Quiet"), {slotB, slotA});
        // The palette belongs to the whole application, so the current one is kept and put back at
        // the end for the tests that run afterwards. Putting it back also checks the change from
        // dark to light.
        const QPalette before = QApplication::palette();
        PollDetailView view(id, f.windowContext());
        view.show();
        QTRY_VERIFY(view.showsPoll());
        // Finds the label and reads its palette on each call, so the result is current after every
        // change. WindowText is the role a QLabel draws its text with.
        const auto infoColour = [&view] {
            return view.findChild<QLabel *>(QStringLiteral("infoLine"))->palette().color(QPalette::WindowText);
        };
        QCOMPARE(infoColour(), secondaryTextColor(before));
        QApplication::setPalette(DesktopPalettes::dark());
        QTRY_COMPARE(infoColour(), secondaryTextColor(DesktopPalettes::dark()));
        QApplication::setPalette(before);
        QTRY_COMPARE(infoColour(), secondaryTextColor(before));
    }

    void anOpenPollWithoutVotes()
    {
        WindowFixture f;
        // The slots are added as B, "whenever", A, so the sorted rows expected further down cannot
        // come from the order of insertion.
        const qint64 id = f.addPoll(QStringLiteral("Quiet"), {slotB, QStringLiteral("whenever"), slotA});
        PollDetailView view(id, f.windowContext());
        view.show();
        QTRY_VERIFY(view.showsPoll());
        QCOMPARE(visibleHeaderButtons(view), (QStringList{"addSlotsButton", "sendInvitesButton", "nudgeButton", "editButton",
                                                          "followupButton", "refreshButton"}));
        QAbstractButton *nudge = view.headerButton(QStringLiteral("nudgeButton"));
        QVERIFY(!nudge->isEnabled());
        QCOMPARE(nudge->toolTip(), QStringLiteral("Nudge available once someone has voted"));
        // No vote and no invitee: nobody to follow up with.
        QVERIFY(!view.headerButton(QStringLiteral("followupButton"))->isEnabled());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("infoLine"))->text(), QStringLiteral("Ann · 30 min · no video"));
        // A label is shown as typed, place markers and all.
        f.backend.identities().identity(DevIdentities::seededIdentitySlug)->label = QStringLiteral("Sales %2 %3");
        QCoro::waitFor(view.store().reload(true));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("infoLine"))->text(), QStringLiteral("Sales %2 %3 · 30 min · no video"));
        QCOMPARE(view.closeButton()->text(), QStringLiteral("Pick a slot above to close"));
        QVERIFY(!view.closeButton()->isEnabled());
        QCOMPARE(view.responsesHeading(), QStringLiteral("0 votes"));
        QVERIFY(!view.matrixView());
        // Rows in text order; a slot that is not a date shows as its text.
        QCOMPARE(view.tallyTexts(), (QStringList{slotTextLabel(slotA) + "|0 yes", slotTextLabel(slotB) + "|0 yes",
                                                 "whenever|0 yes"}));

        // A click on a row picks it for closing.
        view.clickTallyRow(slotB);
        QCOMPARE(view.store().winningPick(), std::optional<QString>(slotB));
        // Button texts write a literal ampersand as "&&", because Qt reads a single one as the
        // mark of a shortcut letter.
        QCOMPARE(view.closeButton()->text(), QStringLiteral("Close && send invite for ") + slotTextLabel(slotB) + "…");
        QVERIFY(view.closeButton()->isEnabled());
        // A pick that is not a date opens a sheet without content.
        view.clickTallyRow(QStringLiteral("whenever"));
        // Any pick enables the button, even one that is not a date; the difference shows only in
        // which of the two sheets opens.
        view.closeButton()->click();
        QVERIFY(view.emptyAnnounceSheet());
        QVERIFY(!view.announceSheet());
        view.emptyAnnounceSheet()->reject();
    }

    // Follows one poll through its whole life: nudge, follow-up, a late vote, then closing. The
    // steps build on each other, so the counts expected later depend on the votes and sends before
    // them.
    void anOpenPollWithVotesRecommendsAndOpensTheSheets()
    {
        WindowFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Busy"), {slotA, slotB, slotC},
                                    QList<DevInvitee>{{QStringLiteral("Cy"), QStringLiteral("cy@example.org")},
                                                      {QStringLiteral("Bo"), QStringLiteral("bo@example.org")}});
        // The voter is "bo" and the invitee "Bo", with the same address. They count as one person,
        // so only Al is awaited below, while the matrix shows the name as it was given with the
        // vote.
        f.vote(id, QStringLiteral("bo"), {slotB, slotC}, QStringLiteral("bo@example.org"));
        f.vote(id, QStringLiteral("Cy"), {slotB, slotC}, QStringLiteral("cy@example.org"));
        f.backend.polls().poll(id)->invitees->append({QStringLiteral("Al"), QStringLiteral("al@example.org")});
        PollDetailView view(id, f.windowContext());
        view.show();
        QTRY_VERIFY(view.showsPoll());
        QCOMPARE(view.headerButton(QStringLiteral("nudgeButton"))->toolTip(),
                 QStringLiteral("Nudge voters — optionally adds new times"));
        // B and C share the top count; the default pick is one of them.
        QCOMPARE(view.tallyTexts(), (QStringList{slotTextLabel(slotA) + "|0 yes", slotTextLabel(slotB) + "|2 yes|recommended",
                                                 slotTextLabel(slotC) + "|2 yes|recommended"}));
        QCOMPARE(view.store().winningPick(), std::optional<QString>(slotB));
        QCOMPARE(view.voterStatusText(), QStringLiteral("Awaiting 1 of 3: Al (al@example.org)"));
        QCOMPARE(view.responsesHeading(), QStringLiteral("2 votes"));
        QVERIFY(view.matrixView());
        QCOMPARE(view.matrixView()->rowNames(), (QStringList{"bo", "Cy"}));

        // Each sheet's send tells the list.
        QSignalSpy listChanged(&view.store(), &PollDetailStore::pollChanged);
        view.headerButton(QStringLiteral("nudgeButton"))->click();
        QVERIFY(view.nudgeSheet());
        QCOMPARE(view.nudgeSheet()->footerNote()->text(), QStringLiteral("2 voters will be notified"));
        view.nudgeSheet()->subjectField()->setText(QStringLiteral("Please vote"));
        view.nudgeSheet()->bodyEditor()->setPlainText(QStringLiteral("Soon."));
        view.nudgeSheet()->send();
        QTRY_COMPARE(listChanged.count(), 1);
        // The sheet stays up for a moment after a clean send and then closes itself, so this wait
        // is given more than QTRY_VERIFY's default five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!view.nudgeSheet(), 10000);
        view.headerButton(QStringLiteral("followupButton"))->click();
        QVERIFY(view.followupSheet());
        // Voters and invitees are merged, not added up: Bo and Cy are both, Al is only an invitee,
        // which makes 3 and not 5. The nudge above counted the 2 voters alone.
        QCOMPARE(view.followupSheet()->footerText(), QStringLiteral("3 recipients (all voters + invitees)."));
        view.followupSheet()->docUrlField()->setText(QStringLiteral("https://docs.example/d/1"));
        view.followupSheet()->subjectField()->setText(QStringLiteral("Notes"));
        view.followupSheet()->bodyEditor()->setPlainText(QStringLiteral("Here."));
        view.followupSheet()->send();
        QTRY_COMPARE(listChanged.count(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!view.followupSheet(), 10000);

        // The close sheet follows the detail's later loads.
        view.closeButton()->click();
        AnnounceSheet *sheet = view.announceSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->facts().yesCount, 2);
        // Al's vote lifts slot B from 2 to 3 and completes the invitees. The same sheet object
        // must show the new count, since its pointer was taken before the reload.
        f.vote(id, QStringLiteral("Al"), {slotB}, QStringLiteral("al@example.org"));
        QCoro::waitFor(view.store().reload(true));
        QCOMPARE(sheet->facts().yesCount, 3);
        QCOMPARE(view.voterStatusText(), QStringLiteral("All 3 invitees voted."));

        // Closing through the sheet reloads the detail: a closed poll.
        sheet->send();
        QTRY_COMPARE(listChanged.count(), 3);
        // The change signal, the reloaded status and the sheet's own closing come at different
        // times, so each is waited for separately.
        QTRY_VERIFY(view.store().detail()->poll.status == QStringLiteral("closed"));
        QTRY_VERIFY(!view.announceSheet());
        QCOMPARE(visibleHeaderButtons(view), (QStringList{"followupButton", "refreshButton"}));
        QVERIFY(!view.closeButton());
        QVERIFY(view.deleteButton()->isEnabled());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("winnerLine"))->text(),
                 QStringLiteral("Closed — winner: ") + slotTextLabel(slotB));
        // Index 1 is slot B in text order. On a closed poll its mark reads "winner" in place of
        // "recommended".
        QCOMPARE(view.tallyTexts()[1], slotTextLabel(slotB) + "|3 yes|winner");
        // Clicks on a closed poll's rows do nothing.
        view.clickTallyRow(slotA);
        QCOMPARE(view.store().winningPick(), std::optional<QString>(slotB));
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPollDetailView)
#include "tst_poll_detail_view.moc"
