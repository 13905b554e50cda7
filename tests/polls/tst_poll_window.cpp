// The poll window's views against the development backend: one window for the run, the list and
// its error, and the whole road of a poll: create → list → detail → edit → add slots → invite →
// delete.

#include "polls/add_slots_sheet.h"
#include "polls/existing_polls_view.h"
#include "polls/poll_create_form.h"
#include "polls/poll_create_view.h"
#include "polls/poll_detail_store.h"
#include "polls/poll_detail_view.h"
#include "polls/poll_list_model.h"
#include "polls/poll_list_store.h"
#include "polls/poll_view.h"
#include "polls/poll_window.h"

#include "eventtypes/week_grid_view.h"
#include "support/window_fixture.h"
#include "ui/elided_label.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PollTest;

namespace {

// A free quarter-hour of next week (the grid opens on this week).
QDateTime nextWeekCell(WeekSlotPicker &picker, int day, int index)
{
    // addDays moves the date and keeps the local clock time, so a daylight-saving change between
    // the two weeks does not shift the cell to another hour.
    return picker.cellStart(day, index).addDays(7);
}

} // namespace

// Each test builds its own WindowFixture, so backend state does not carry over from one to the
// next. Checks come in two kinds: plain QCOMPARE or QVERIFY for what must hold as soon as a call
// returns, and the QTRY_ forms for what arrives with a reply through the event loop. Changing one
// into the other changes what the test proves.
class TestPollWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. The service name is set before anything reads the keychain,
    // so this run's entries stay apart from those kept under other names.
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.pollwindow")); }
    // Runs again before each test and each data row, so a token stored by one row cannot sign in
    // the next.
    void init() { TestSupport::clearKeychain(); }

    // Closing hides the window and does not destroy it: after the second show() both the window
    // and its view must be the same pointers as before.
    void oneWindowForTheRun()
    {
        WindowFixture f;
        PollWindow host;
        host.show(f.windowContext());
        QWidget *window = host.window();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Meeting Polls"));
        QCOMPARE(window->objectName(), QStringLiteral("Polls"));
        QCOMPARE(window->size(), QSize(980, 640));
        PollView *view = host.view();
        QVERIFY(view);
        window->close();
        QVERIFY(!window->isVisible());
        host.show(f.windowContext());
        QCOMPARE(host.window(), window);
        QCOMPARE(host.view(), view);
        QVERIFY(window->isVisible());
    }

    void listShowsPollsAndKeepsItsErrorAboveThem()
    {
        WindowFixture f;
        const qint64 one = f.addPoll(QStringLiteral("One vote"));
        // This vote is what makes the row of the older poll read "1 vote" below, in the singular,
        // against "0 votes" for the other.
        f.vote(one, QStringLiteral("Ann"), {slotA});
        f.addPoll(QStringLiteral("Closed & done"));
        // Ids count up from 1 within a fixture, so 2 is the poll added just above. The status is
        // changed in the backend directly, before the view loads its list.
        f.backend.polls().poll(2)->status = QStringLiteral("closed");

        PollView view(f.windowContext());
        view.show();
        QTRY_COMPARE(view.store().polls().size(), 2);
        // The count shows in both modes; a literal & would be a mnemonic.
        QCOMPARE(view.modeGroup()->button(1)->text(), QStringLiteral("Existing (2)"));
        // The halves are built on demand: after this click the existing half is there and
        // createView() is null.
        view.modeGroup()->button(1)->click();
        ExistingPollsView *existing = view.existingView();
        QVERIFY(existing);
        QVERIFY(!view.createView());
        QCOMPARE(existing->placeholder()->text(), QStringLiteral("Select a poll on the left."));
        PollListModel *model = existing->model();
        QCOMPARE(model->rowCount(), 2);
        // The backend's order (newest first), no sorting.
        QCOMPARE(model->index(0).data().toString(), QStringLiteral("Closed & done"));
        QCOMPARE(model->index(0).data(PollListModel::DetailLineRole).toString(), QStringLiteral("Ann · closed · 0 votes"));
        QCOMPARE(model->index(1).data(PollListModel::DetailLineRole).toString(), QStringLiteral("Ann · open · 1 vote"));

        // A failed reload keeps the list and shows its error above it, until the next reload.
        f.backend.signIn(); // a fresh token…
        f.backend.server.revokeTokens(f.email);
        // waitFor runs the event loop until the reload has ended, so the checks that follow need
        // no retrying.
        QCoro::waitFor(view.store().reload());
        // Three rows are the error at index 0 plus the two polls kept from the earlier load. Code
        // that turns a row into a poll has to allow for that shift by one.
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(0).data().toString(), QStringLiteral("http(401)"));
        QCOMPARE(model->index(0).data(PollListModel::KindRole).value<PollListModel::Kind>(), PollListModel::Kind::Error);
        // The error sits in the list as a row of its own, so it must refuse selection; otherwise a
        // click on it would select a row that has no poll behind it.
        QVERIFY(!(model->flags(model->index(0)) & Qt::ItemIsSelectable));
    }

    // The stages build on one another: the poll created first is the one edited, extended, invited
    // to and deleted, so a failure early on ends the test there.
    void aPollFromCreationToDeletion()
    {
        WindowFixture f;
        // Has to come before the view is built, because the form picks its identity as it appears;
        // identities that arrive later do not choose themselves, as formRulesBeforeCreating shows.
        f.loadIdentities();
        PollView view(f.windowContext());
        view.resize(980, 640);
        view.show();

        // Create: the identity is chosen when the form comes on screen.
        auto *form = qobject_cast<PollCreateView *>(view.createView());
        QVERIFY(form);
        QCOMPARE(form->form().identitySlug, DevIdentities::seededIdentitySlug);
        QCOMPARE(form->identityPicker()->itemText(0), QStringLiteral("Choose…"));
        QVERIFY(form->picker().enabled());
        QTest::keyClicks(form->titleField(), QStringLiteral("Team sync"));
        WeekSlotPicker &grid = form->picker();
        const QDateTime first = nextWeekCell(grid, 0, 10);
        const QDateTime second = nextWeekCell(grid, 1, 12);
        grid.showNextWeek();
        // Tapped in reverse on purpose: the later slot goes first, yet slotTexts() must list the
        // earlier one first, so the order comes from the times and not from the clicks.
        grid.handleTap(second);
        grid.handleTap(first);
        QCOMPARE(form->slotTexts(), (QStringList{slotLabel(first), slotLabel(second)}));
        // Not open to anyone and nobody invited yet.
        QVERIFY(!form->createButton()->isEnabled());
        QTest::keyClicks(form->inviteeNameField(), QStringLiteral("Bo"));
        QTest::keyClicks(form->inviteeEmailField(), QStringLiteral("Bo@Example.org"));
        form->addInviteeButton()->click();
        QCOMPARE(form->form().invitees, (QList<PollInviteeDTO>{{QStringLiteral("Bo"), QStringLiteral("bo@example.org")}}));
        QVERIFY(form->inviteeEmailField()->text().isEmpty());
        QVERIFY(form->createButton()->isEnabled());
        form->createButton()->click();

        // The window switches to the new poll.
        QTRY_VERIFY(view.existingView());
        QCOMPARE(view.store().mode(), PollListStore::Mode::Existing);
        const qint64 id = f.backend.polls().polls().last().id;
        QCOMPARE(view.store().selectedPollId(), std::optional<qint64>(id));
        const QJsonObject created = f.lastBody("POST", QStringLiteral("/api/polls"));
        // A description left blank is omitted from the request body altogether; it is not sent as
        // an empty string.
        QVERIFY(!created.contains(QStringLiteral("description")));
        QCOMPARE(created.value(QStringLiteral("slots")).toArray().size(), 2);
        PollDetailView *detail = view.existingView()->detail();
        QVERIFY(detail);
        // The detail view exists as soon as the poll is selected, but its content comes with a
        // later reply, hence the wait before its buttons are used.
        QTRY_VERIFY(detail->showsPoll());
        QCOMPARE(view.existingView()->list()->currentIndex().data(PollListModel::PollIdRole).toLongLong(), id);

        // Edit the title.
        detail->headerButton(QStringLiteral("editButton"))->click();
        QVERIFY(detail->editForm());
        // With no object name given, findChild returns the first line edit it finds, so this
        // relies on the title being that one. A new line edit ahead of it in the edit form would
        // break the test.
        auto *title = detail->editForm()->findChild<QLineEdit *>();
        // The field already holds the old title; without the selection the typed text would be
        // added to it and not replace it.
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Team sync (v2)"));
        detail->editForm()->findChild<QPushButton *>(QStringLiteral("saveEditButton"))->click();
        // One save is followed through three places: the backend's record, the edit form closing,
        // and the list on the left, which has to pick up the new title too.
        QTRY_COMPARE(f.backend.polls().poll(id)->title, QStringLiteral("Team sync (v2)"));
        QTRY_VERIFY(!detail->store().editing());
        QTRY_COMPARE(view.store().polls().first().title, QStringLiteral("Team sync (v2)"));

        // Add a slot on the sheet's grid: the poll's slots are marked there.
        detail->headerButton(QStringLiteral("addSlotsButton"))->click();
        auto *sheet = qobject_cast<AddSlotsSheet *>(detail->addSlotsSheet());
        QVERIFY(sheet);
        QCOMPARE(sheet->countText(), QStringLiteral("2 on poll · 0 new"));
        QVERIFY(!sheet->addButton()->isEnabled());
        QCOMPARE(sheet->picker().existingMarkers().size(), 2);
        // The duration is in seconds: 1800 is 30 minutes, so the sheet's grid draws slots at the
        // poll's own length.
        QCOMPARE(sheet->picker().slotDuration(), 1800.0);
        sheet->picker().showNextWeek();
        // A click on a slot already on the poll is ignored.
        sheet->picker().handleTap(first);
        QCOMPARE(sheet->countText(), QStringLiteral("2 on poll · 0 new"));
        sheet->picker().handleTap(sheet->picker().cellStart(2, 8));
        QCOMPARE(sheet->countText(), QStringLiteral("2 on poll · 1 new"));
        sheet->addButton()->click();
        QTRY_VERIFY(!detail->addSlotsSheet());
        // The two slots from creation plus the one new tap make three; the ignored tap on an
        // existing slot adds nothing.
        QTRY_COMPARE(detail->store().detail()->poll.slots_.size(), 3);

        // Invite.
        detail->headerButton(QStringLiteral("sendInvitesButton"))->click();
        QTRY_COMPARE(detail->store().sendInvitesMessage(),
                     std::optional<QString>(QStringLiteral("Sent invite email to 1 recipient.")));

        // Delete, after the confirmation.
        detail->deleteButton()->click();
        // The click has returned with the box still up, so the box must be opened without
        // blocking. A nested exec() would hold the test at the click and it could not press
        // "Delete".
        QMessageBox *confirm = detail->deleteConfirmation();
        QVERIFY(confirm);
        QCOMPARE(confirm->text(), QStringLiteral("Delete this poll?"));
        // The button is found by its visible text. If that wording changes, nothing is clicked and
        // the wait below runs out.
        for (QAbstractButton *button : confirm->buttons()) {
            if (button->text() == QStringLiteral("Delete"))
                button->click();
        }
        QTRY_VERIFY(!f.backend.polls().poll(id));
        QTRY_VERIFY(view.store().polls().isEmpty());
        // The deleted poll is no longer selected: its page goes, and nothing asks for it again.
        QCOMPARE(view.store().selectedPollId(), std::nullopt);
        QTRY_VERIFY(!view.existingView()->detail());
        QVERIFY(view.existingView()->placeholder()->isVisible());
    }

    // Three changes times two places to go makes six rows, for example "edit, the form", which
    // saves an edit and then switches to the create half.
    void aChangeReachesTheListAfterTheUserMovedOn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("toForm");

        for (const char *change : {"delete", "edit", "send"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, another poll").arg(QLatin1String(change))))
                << QString::fromLatin1(change) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, the form").arg(QLatin1String(change))))
                << QString::fromLatin1(change) << true;
        }
    }

    // The request is started from the detail's store, and the detail is then taken away before the
    // answer. The list must be reloaded all the same, so the news cannot depend on the detail view
    // being alive.
    void aChangeReachesTheListAfterTheUserMovedOn()
    {
        QFETCH(QString, change);
        QFETCH(bool, toForm);

        WindowFixture f;
        const qint64 other = f.addPoll(QStringLiteral("Other"));
        const qint64 id = f.addPoll(QStringLiteral("Changed"));
        PollView view(f.windowContext());
        view.show();
        QTRY_COMPARE(view.store().polls().size(), 2);
        view.store().setMode(PollListStore::Mode::Existing);
        view.store().setSelectedPollId(id);
        PollDetailView *detail = view.existingView()->detail();
        QTRY_VERIFY(detail->showsPoll());
        // Counted after the detail has loaded, so that the first list load is already included and
        // the change accounts for exactly one more GET.
        const int lists = f.count("GET", QStringLiteral("/api/polls"));

        PollDetailStore &store = detail->store();
        if (change == QLatin1String("delete")) {
            store.deletePoll();
        } else if (change == QLatin1String("edit")) {
            store.startEditing();
            store.draftForTyping().title = QStringLiteral("Renamed");
            store.saveEdit();
        } else {
            // Calls the step that follows a send directly, without the invite button. No poll data
            // changes here, so both titles are expected back as they were.
            store.reloadAfterSend();
        }
        // Before the answer: the detail (and with it the request's store) goes.
        if (toForm)
            view.store().setMode(PollListStore::Mode::Create);
        else
            view.store().setSelectedPollId(other);
        // A QPointer turns null when its object is destroyed, so this wait proves the detail is
        // really gone and not merely hidden.
        QPointer<PollDetailView> gone = detail;
        QTRY_VERIFY(gone.isNull());

        // The list still hears of the change when the request ends.
        QTRY_COMPARE(f.count("GET", QStringLiteral("/api/polls")), lists + 1);
        // The backend counts a request when it receives it, which is before the list has taken in
        // the reply. Reading the titles without this wait could still give the old ones.
        QTRY_VERIFY(!view.store().loadingPolls());
        QStringList titles;
        for (const PollSummary &poll : view.store().polls())
            titles << poll.title;
        // Expected titles are newest first: "Changed" was added after "Other", so it leads, under
        // its new name after an edit, and drops out after a delete.
        if (change == QLatin1String("delete"))
            QCOMPARE(titles, QStringList{QStringLiteral("Other")});
        else if (change == QLatin1String("edit"))
            QCOMPARE(titles, (QStringList{QStringLiteral("Renamed"), QStringLiteral("Other")}));
        else
            QCOMPARE(titles, (QStringList{QStringLiteral("Changed"), QStringLiteral("Other")}));
    }

    void aCreateEndingAfterTheSwitchIsSelected()
    {
        WindowFixture f;
        f.loadIdentities();
        PollView view(f.windowContext());
        view.show();
        auto *form = qobject_cast<PollCreateView *>(view.createView());
        QVERIFY(form);
        QTest::keyClicks(form->titleField(), QStringLiteral("Late"));
        // Being open to anyone takes the place of an invitee, so a title, a slot and this switch
        // are enough to enable the button.
        form->openToAnyoneSwitch()->setChecked(true);
        form->picker().showNextWeek();
        form->picker().handleTap(nextWeekCell(form->picker(), 2, 8));
        QVERIFY(form->createButton()->isEnabled());
        form->createButton()->click();
        // The user switches halves before the answer; the form goes with its request's end.
        view.modeGroup()->button(1)->click();
        QPointer<QWidget> gone = form;
        QTRY_VERIFY(gone.isNull());

        QTRY_COMPARE(f.backend.polls().polls().size(), 1);
        const qint64 id = f.backend.polls().polls().last().id;
        // The backend stores the poll before the view has handled the reply, so the selection
        // needs a wait of its own.
        QTRY_COMPARE(view.store().selectedPollId(), std::optional<qint64>(id));
        QCOMPARE(view.store().mode(), PollListStore::Mode::Existing);
        QVERIFY(view.existingView()->detail());
        QCOMPARE(view.existingView()->detail()->pollId(), id);
    }

    // Back in the create half before the answer: the created poll is listed and selected; a new
    // poll begun there keeps the user where they are, with everything typed, and an empty form does not.
    void aLateCreateLeavesTheNextPollBegun_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("a poll begun") << true;
        QTest::newRow("an empty form") << false;
    }

    // Leaves the create half and returns to it while the first create is still pending, so two
    // forms are involved: the one that sent the request and a new one.
    void aLateCreateLeavesTheNextPollBegun()
    {
        QFETCH(bool, typed);
        WindowFixture f;
        f.loadIdentities();
        PollView view(f.windowContext());
        view.show();
        auto *form = qobject_cast<PollCreateView *>(view.createView());
        QTest::keyClicks(form->titleField(), QStringLiteral("First"));
        form->openToAnyoneSwitch()->setChecked(true);
        form->picker().showNextWeek();
        form->picker().handleTap(nextWeekCell(form->picker(), 2, 8));
        QTest::mouseClick(form->createButton(), Qt::LeftButton);
        QTest::mouseClick(view.modeGroup()->button(1), Qt::LeftButton);
        QTest::mouseClick(view.modeGroup()->button(0), Qt::LeftButton);
        // Held by QPointer because this form may be destroyed: in the empty row the view moves on
        // to the existing polls once the create is answered.
        QPointer<PollCreateView> next = qobject_cast<PollCreateView *>(view.createView());
        QVERIFY(next && next != form);
        if (typed)
            QTest::keyClicks(next->titleField(), QStringLiteral("Second"));

        QTRY_COMPARE(f.backend.polls().polls().size(), 1);
        const qint64 id = f.backend.polls().polls().last().id;
        QTRY_COMPARE(view.store().selectedPollId(), std::optional<qint64>(id));
        QCOMPARE(view.store().polls().size(), 1);
        // The new poll is selected in both rows, but here the mode must stay Create and the form
        // must be the same object with its text, not a rebuilt copy.
        if (typed) {
            QCOMPARE(view.store().mode(), PollListStore::Mode::Create);
            QVERIFY(next);
            QCOMPARE(view.createView(), next.data());
            QCOMPARE(next->titleField()->text(), QStringLiteral("Second"));
            QCOMPARE(next->form().title, QStringLiteral("Second"));
            // The created poll is the one shown on going to the existing polls.
            QTest::mouseClick(view.modeGroup()->button(1), Qt::LeftButton);
        }
        // Both rows meet here: the typed one by the click just above, the empty one because the
        // view switched by itself.
        QCOMPARE(view.store().mode(), PollListStore::Mode::Existing);
        QVERIFY(view.existingView()->detail());
        QCOMPARE(view.existingView()->detail()->pollId(), id);
    }

    void formRulesBeforeCreating()
    {
        WindowFixture f;
        PollCreateView view(f.windowContext());
        view.show();
        // No identities yet: nothing chosen, the grid takes no clicks.
        QVERIFY(view.form().identitySlug.isEmpty());
        QVERIFY(!view.picker().enabled());
        // Identities arriving later do not choose themselves.
        f.loadIdentities();
        // Two entries are the "Choose…" line at index 0 and the one seeded identity at index 1.
        QCOMPARE(view.identityPicker()->count(), 2);
        QVERIFY(view.form().identitySlug.isEmpty());
        view.identityPicker()->setCurrentIndex(1);
        // QComboBox emits activated when the user picks an entry, not when setCurrentIndex is
        // called from code, so the test emits it by hand to act as the user's choice.
        emit view.identityPicker()->activated(1);
        QVERIFY(view.picker().enabled());

        // The chosen identity leaves the list: it is no longer chosen.
        f.backend.identities().identity(DevIdentities::seededIdentitySlug)->slug = QStringLiteral("renamed");
        f.loadIdentities();
        // Back on "Choose…": the choice is tied to the slug, so a renamed identity counts as a
        // different one and has to be picked again.
        QCOMPARE(view.identityPicker()->currentIndex(), 0);
        QVERIFY(view.form().identitySlug.isEmpty());
        QVERIFY(!view.picker().enabled());
        view.identityPicker()->setCurrentIndex(1);
        emit view.identityPicker()->activated(1);
        QCOMPARE(view.form().identitySlug, QStringLiteral("renamed"));

        view.openToAnyoneSwitch()->setChecked(true);
        // A single space is enough for the button, which leaves the refusal to the backend and
        // gives the last part of the test its error.
        QTest::keyClicks(view.titleField(), QStringLiteral(" "));
        view.picker().showNextWeek();
        view.picker().handleTap(view.picker().cellStart(3, 4));
        QVERIFY(view.createButton()->isEnabled());
        // A duration of 0 disables the button; the grid gets 0 s.
        view.durationField()->setValue(0);
        QVERIFY(!view.createButton()->isEnabled());
        QCOMPARE(view.picker().slotDuration(), 0.0);
        view.durationField()->setValue(45);
        // Minutes become seconds on the way to the grid: 45 × 60 = 2700.
        QCOMPARE(view.picker().slotDuration(), 2700.0);
        QVERIFY(view.createButton()->isEnabled());

        // A refusal is shown under the button and keeps everything typed.
        f.backend.polls(); // the backend refuses a blank title
        view.createButton()->click();
        QTRY_VERIFY(view.errorLabel()->isVisible());
        QCOMPARE(view.errorLabel()->text(), QStringLiteral("HTTP 400 title must not be empty"));
        QCOMPARE(view.titleField()->text(), QStringLiteral(" "));
        // The button comes back on after the refusal, so the user can correct the title and try
        // again.
        QVERIFY(view.createButton()->isEnabled());
    }
};

// Supplies main(), which creates the application object and runs the slots above. The .moc include
// after it is needed because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(TestPollWindow)
#include "tst_poll_window.moc"
