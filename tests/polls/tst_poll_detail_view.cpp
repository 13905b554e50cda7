// The poll detail's page: what it shows before and after its first load, the header's buttons by
// status and votes, the tally's badges and the pick, the footer, the responses, and the sheets it
// opens.

#include "polls/announce_sheet.h"
#include "polls/followup_sheet.h"
#include "polls/nudge_sheet.h"
#include "polls/poll_detail_store.h"
#include "polls/poll_detail_view.h"
#include "polls/poll_slot_dates.h"
#include "polls/responses_matrix_view.h"

#include "support/window_fixture.h"
#include "ui/elided_label.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace PollTest;

namespace {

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

class TestPollDetailView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.polldetailview")); }
    void init() { TestSupport::clearKeychain(); }

    void progressFirstThenThePollOrAnEmptyPage()
    {
        WindowFixture f;
        PollDetailView missing(42, f.windowContext());
        QVERIFY(missing.showsProgressOnly());
        missing.show();
        QTRY_VERIFY(!missing.store().loading());
        // A failed first load: an empty page, the error waits for a poll to show it under.
        QVERIFY(!missing.showsProgressOnly());
        QVERIFY(!missing.showsPoll());
    }

    void anOpenPollWithoutVotes()
    {
        WindowFixture f;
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
        QCOMPARE(view.closeButton()->text(), QStringLiteral("Close && send invite for ") + slotTextLabel(slotB) + "…");
        QVERIFY(view.closeButton()->isEnabled());
        // A pick that is not a date opens a sheet without content.
        view.clickTallyRow(QStringLiteral("whenever"));
        view.closeButton()->click();
        QVERIFY(view.emptyAnnounceSheet());
        QVERIFY(!view.announceSheet());
        view.emptyAnnounceSheet()->reject();
    }

    void anOpenPollWithVotesRecommendsAndOpensTheSheets()
    {
        WindowFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Busy"), {slotA, slotB, slotC},
                                    QList<DevInvitee>{{QStringLiteral("Cy"), QStringLiteral("cy@example.org")},
                                                      {QStringLiteral("Bo"), QStringLiteral("bo@example.org")}});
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

        view.headerButton(QStringLiteral("nudgeButton"))->click();
        QVERIFY(view.nudgeSheet());
        QCOMPARE(view.nudgeSheet()->footerNote()->text(), QStringLiteral("2 voters will be notified"));
        view.nudgeSheet()->reject();
        view.headerButton(QStringLiteral("followupButton"))->click();
        QVERIFY(view.followupSheet());
        QCOMPARE(view.followupSheet()->footerText(), QStringLiteral("3 recipients (all voters + invitees)."));
        view.followupSheet()->reject();

        // The close sheet follows the detail's later loads.
        view.closeButton()->click();
        AnnounceSheet *sheet = view.announceSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->facts().yesCount, 2);
        f.vote(id, QStringLiteral("Al"), {slotB}, QStringLiteral("al@example.org"));
        QCoro::waitFor(view.store().reload(true));
        QCOMPARE(sheet->facts().yesCount, 3);
        QCOMPARE(view.voterStatusText(), QStringLiteral("All 3 invitees voted."));

        // Closing through the sheet reloads the detail: a closed poll.
        sheet->send();
        QTRY_VERIFY(view.store().detail()->poll.status == QStringLiteral("closed"));
        QTRY_VERIFY(!view.announceSheet());
        QCOMPARE(visibleHeaderButtons(view), (QStringList{"followupButton", "refreshButton"}));
        QVERIFY(!view.closeButton());
        QVERIFY(view.deleteButton()->isEnabled());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("winnerLine"))->text(),
                 QStringLiteral("Closed — winner: ") + slotTextLabel(slotB));
        QCOMPARE(view.tallyTexts()[1], slotTextLabel(slotB) + "|3 yes|winner");
        // Clicks on a closed poll's rows do nothing.
        view.clickTallyRow(slotA);
        QCOMPARE(view.store().winningPick(), std::optional<QString>(slotB));
    }
};

QTEST_MAIN(TestPollDetailView)
#include "tst_poll_detail_view.moc"
