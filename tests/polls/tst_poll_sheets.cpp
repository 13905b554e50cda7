// The nudge, close-and-announce and follow-up sheets against the development backend: AI drafts
// with and without the user's key, sends with their result lines, per-recipient failures, the
// close 1.5 s after a clean send, Esc during a send, and a sheet closed while its draft is out.

#include "polls/announce_sheet.h"
#include "polls/followup_sheet.h"
#include "polls/nudge_sheet.h"

#include "support/poll_fixture.h"
#include "ui/elided_label.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace PollTest;
using namespace std::chrono_literals;

namespace {

// The refusal as the sheets display it: the HTTP status followed by the backend's message. The
// nudge, announce and follow-up tests all compare against this one text.
const QString noKeyError = QStringLiteral("HTTP 400 No Anthropic API key is set for this account. Add yours in Settings "
                                          "to use AI drafts.");

// A poll with two invitees, two votes (one from outside the list) and its loaded detail.
struct SheetFixture : PollFixture {
    // Parent of the sheets. Being a member of the derived struct, it is destroyed before the
    // PollFixture base, so any sheet it still owns goes while the backend exists.
    QWidget host;
    qint64 id = 0;
    // A snapshot taken by load(). Later changes in the backend do not reach it, which lets a test
    // give a sheet data that has gone stale.
    PollDetail detail;
    // Counts the calls of the callback from onSent(), so a test can tell that a sheet reported
    // success exactly once or not at all.
    int sent = 0;

    // Slot A ends up with two yes votes and slot B with one. The detail is loaded last so that it
    // contains both votes.
    SheetFixture()
    {
        id = addPoll(QStringLiteral("Kickoff & plan"), {slotA, slotB},
                     QList<DevInvitee>{{QStringLiteral("Ann"), QStringLiteral("ann@example.org")},
                                       {QStringLiteral("Bo"), QStringLiteral("bo@example.org")}});
        vote(id, QStringLiteral("Ann"), {slotA});
        vote(id, QStringLiteral("Bo"), {slotA, slotB});
        host.resize(400, 300);
        host.show();
        load();
    }

    void load()
    {
        auto client = backend.client();
        detail = *TestSupport::await(client->getPoll(id)).value;
    }

    // The callback captures the fixture itself, so the fixture must outlive every sheet that holds
    // it. Declaring the fixture first in each test ensures this.
    std::function<void()> onSent()
    {
        return [this] { ++sent; };
    }
};

} // namespace

// Sheets are held in two ways here. Those allocated with new are opened and watched through a
// QPointer, because they delete themselves when closed; those on the stack are never opened and
// stay available for checks after a failed send.
class TestPollSheets : public QObject {
    Q_OBJECT

private slots:
    // The name differs from the one the detail view's tests use, so each test program has a
    // keychain service to itself.
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.pollsheets")); }
    void init() { TestSupport::clearKeychain(); }

    // Takes one sheet through a refused draft, a successful draft, an unticked suggestion, the
    // send and the closing by timer. After the final wait the sheet is deleted, so only the
    // fixture may be read from then on.
    void nudgeDraftsSuggestsAndSends()
    {
        SheetFixture f;
        auto *sheet = new NudgeSheet(f.detail.poll, f.detail.votes.size(), f.onSent(), f.context(), &f.host);
        QPointer<NudgeSheet> guard = sheet;
        sheet->open();
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Nudge voters of \"Kickoff & plan\""));
        QCOMPARE(sheet->footerNote()->text(), QStringLiteral("2 voters will be notified"));
        QCOMPARE(sheet->errorLabel()->maxLines(), 5);
        // Subject and body are both needed; blanks count.
        QVERIFY(!sheet->sendButton()->isEnabled());
        QVERIFY(sheet->sendButton()->isDefault());
        // Qt lets a focused autoDefault button take over the default role. With the property off
        // on both buttons, Send stays the default one wherever the focus is.
        QVERIFY(!sheet->sendButton()->autoDefault());
        QVERIFY(!sheet->cancelButton()->autoDefault());

        // Without the user's key the backend refuses; the typed texts stay.
        sheet->subjectField()->setText(QStringLiteral(" "));
        // The single space typed above can be told apart from an empty field, so the check after
        // this refused draft would notice if the subject had been cleared.
        QCoro::waitFor(sheet->generate());
        QCOMPARE(sheet->errorLabel()->text(), noKeyError);
        QCOMPARE(sheet->subjectField()->text(), QStringLiteral(" "));

        f.setAiKey(true);
        sheet->guidanceEditor()->setPlainText(QStringLiteral("evenings"));
        QCoro::waitFor(sheet->generate());
        QVERIFY(sheet->errorLabel()->isHidden());
        QCOMPARE(f.lastBody("POST", pollPath(f.id, "/ai-suggest")).value(QStringLiteral("guidance")).toString(),
                 QStringLiteral("evenings"));
        QCOMPARE(sheet->subjectField()->text(), QStringLiteral("Reminder: Kickoff & plan"));
        // The {name} marker stays unfilled in the editor, so the user edits one text for all
        // voters.
        QVERIFY(sheet->bodyEditor()->toPlainText().startsWith(QStringLiteral("Hi {name}")));
        QCOMPARE(sheet->suggestions().size(), 1);
        // A new suggestion starts out ticked, so the label already counts it. Unticking it below
        // brings the label back to the plain "Send to 2".
        QCOMPARE(sheet->sendButton()->text(), QStringLiteral("Add 1 slot && send to 2"));
        // Unticked, nothing is added and the key is left out.
        sheet->suggestionToggles().first()->setChecked(false);
        QCOMPARE(sheet->sendButton()->text(), QStringLiteral("Send to 2"));
        QVERIFY(sheet->sendButton()->isEnabled());

        // The task is not awaited, so the following lines see the sheet while its request is still
        // out. Waiting here, as with the drafts above, would skip that state.
        sheet->send();
        QVERIFY(sheet->isSending());
        QVERIFY(!sheet->sendButton()->isEnabled());
        QVERIFY(!sheet->cancelButton()->isEnabled());
        // Esc waits for the send.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isVisible());
        QTRY_VERIFY(sheet->resultLabel()->isVisible());
        QCOMPARE(sheet->resultLabel()->text(), QStringLiteral("Sent to 2 of 2 voters."));
        QVERIFY(!f.lastBody("POST", pollPath(f.id, "/nudge")).contains(QStringLiteral("addSlots")));
        // The callback ran when the answer came, before the sheet closed. The same check after the
        // closing shows that it does not run a second time.
        QCOMPARE(f.sent, 1);
        // Readable for 1.5 s with everything disabled, then the sheet closes itself.
        QVERIFY(sheet->closeTimer().isActive());
        QCOMPARE(sheet->closeTimer().interval(), 1500);
        // Qt's coarse timers may be off by about 5 percent, some 75 ms of the 1500; a precise
        // timer keeps to milliseconds.
        QCOMPARE(sheet->closeTimer().timerType(), Qt::PreciseTimer);
        QVERIFY(!sheet->sendButton()->isEnabled());
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(f.sent, 1);
    }

    // Uses prepared answers under a path prefix, so the draft's content and the failing send are
    // fixed by the test while the backend's ordinary routes stay as they are.
    void nudgeSendsIncludedSuggestionsInOrder()
    {
        SheetFixture f;
        const QString prefix = QStringLiteral("/canned");
        f.backend.addCanned("POST", prefix + pollPath(f.id, "/ai-suggest"),
                            DevResponse::json(200, QJsonObject{{QStringLiteral("suggestedSlots"),
                                                                QJsonArray{slotC, QStringLiteral("not a date"), slotB}},
                                                               {QStringLiteral("emailSubject"), QString()},
                                                               {QStringLiteral("emailBody"), QStringLiteral("New body")}}));
        f.backend.server.addRoute("POST", prefix + pollPath(f.id, "/nudge"), [](const DevRequest &, const QStringList &) {
            return DevResponse::json(500, QJsonObject{{QStringLiteral("x"), 1}});
        });
        // The sheet is told of 5 voters although the poll has 2 votes, which shows that its label
        // uses the number passed in.
        NudgeSheet sheet(f.detail.poll, 5, f.onSent(), f.context(10000ms, prefix), &f.host);
        sheet.subjectField()->setText(QStringLiteral("Mine"));
        QCoro::waitFor(sheet.generate());
        // An empty subject in the reply leaves the typed one.
        QCOMPARE(sheet.subjectField()->text(), QStringLiteral("Mine"));
        QCOMPARE(sheet.bodyEditor()->toPlainText(), QStringLiteral("New body"));
        QCOMPARE(sheet.suggestionToggles().size(), 3);
        QCOMPARE(sheet.suggestionToggles()[1]->text(), QStringLiteral("not a date"));
        QCOMPARE(sheet.sendButton()->text(), QStringLiteral("Add 3 slots && send to 5"));
        sheet.suggestionToggles()[2]->setChecked(false);
        // The label function returns plain text with a single ampersand; the doubling seen in the
        // button's own text is needed only for display on a button.
        QCOMPARE(sheet.sendButtonLabel(), QStringLiteral("Add 2 slots & send to 5"));

        QCoro::waitFor(sheet.send());
        const QJsonObject body = f.lastBody("POST", prefix + pollPath(f.id, "/nudge"));
        // The third toggle was slot B. What remains keeps the order of the reply, and the text
        // that is not a date is sent unchanged.
        QCOMPARE(body.value(QStringLiteral("addSlots")).toArray(), (QJsonArray{slotC, QStringLiteral("not a date")}));
        // A failed send: the red line, no result, nothing reported sent, the sheet usable again.
        QVERIFY(sheet.errorLabel()->text().startsWith(QStringLiteral("HTTP 500")));
        QVERIFY(sheet.resultLabel()->isHidden());
        QCOMPARE(f.sent, 0);
        QVERIFY(!sheet.isSending());
        QVERIFY(sheet.sendButton()->isEnabled());

        // A second draft replaces every suggestion, all ticked again.
        QCoro::waitFor(sheet.generate());
        // Had the new suggestions been appended to the old ones, the count would be 2 + 3 = 5, and
        // had the untick been kept it would be 2.
        QCOMPARE(sheet.addCount(), 3);
    }

    void nudgeResultText_data()
    {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("added");
        QTest::addColumn<QString>("text");
        // Qt Test requires each value to have exactly the type of its column, so the numbers are
        // written as qint64; a bare 3 would be an int and be rejected.
        QTest::newRow("none added") << qint64(3) << qint64(5) << qint64(0) << "Sent to 3 of 5 voters.";
        QTest::newRow("one added") << qint64(3) << qint64(5) << qint64(1) << "Sent to 3 of 5 voters. Added 1 new slot.";
        QTest::newRow("two added") << qint64(3) << qint64(5) << qint64(2) << "Sent to 3 of 5 voters. Added 2 new slots.";
        // The word "voters" stays plural even for one, unlike "slot", which follows the number
        // added.
        QTest::newRow("one of one") << qint64(1) << qint64(1) << qint64(0) << "Sent to 1 of 1 voters.";
    }

    // resultText() is static and works on the result alone, so the wording can be checked without
    // a sheet or a backend. With no added slots the second sentence is dropped entirely.
    void nudgeResultText()
    {
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(qint64, added);
        QFETCH(QString, text);
        NudgeResult r;
        r.sent = sent;
        r.totalVoters = total;
        r.addedSlots = added;
        QCOMPARE(NudgeSheet::resultText(r), text);
    }

    void announceClosesThePollOnThePick()
    {
        SheetFixture f;
        // No pick, or a pick that is not a date: no sheet content.
        QVERIFY(!AnnounceSheet::factsFor(f.detail, std::nullopt));
        QVERIFY(!AnnounceSheet::factsFor(f.detail, QStringLiteral("soon")));
        // A detail that has not been loaded also yields no facts, even with a valid pick.
        QVERIFY(!AnnounceSheet::factsFor(std::nullopt, slotA));
        const auto facts = AnnounceSheet::factsFor(f.detail, slotA);
        QVERIFY(facts);
        QCOMPARE(facts->yesCount, 2);
        // Ann and Bo are both invitees and voters, and each is counted once: 2 recipients, not 4.
        QCOMPARE(facts->recipientCount, 2);

        auto *sheet = new AnnounceSheet(*facts, f.onSent(), f.context(), &f.host);
        QPointer<AnnounceSheet> guard = sheet;
        sheet->open();
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Send the invite for \"Kickoff & plan\""));
        QCOMPARE(sheet->detailsLine()->text(), QStringLiteral("30 min · 2 said yes · invite goes to all 2"));
        QCOMPARE(sheet->footerNote()->text(), QStringLiteral("Closing the poll is irreversible. 2 invites will go out "
                                                             "(everyone who voted + any uninvited-yet-pending)."));
        QVERIFY(sheet->deliveryNote()->text().startsWith(QStringLiteral("Sent as a Gmail .ics invite")));
        QCOMPARE(sheet->sendButton()->text(), QStringLiteral("Close && send invite"));
        // Nothing typed is needed.
        QVERIFY(sheet->sendButton()->isEnabled());
        QVERIFY(sheet->aiButton()->isEnabled());

        QCoro::waitFor(sheet->generate());
        QCOMPARE(sheet->errorLabel()->text(), noKeyError);
        f.setAiKey(true);
        QCoro::waitFor(sheet->generate());
        QCOMPARE(sheet->subjectField()->text(), QStringLiteral("Kickoff & plan: it's set"));
        QVERIFY(sheet->errorLabel()->isHidden());

        // A blank message is left out of the request.
        sheet->bodyEditor()->clear();
        sheet->send();
        // Read straight after the unawaited send, while the request is still out; the result line
        // is then waited for.
        QCOMPARE(sheet->sendButton()->text(), QStringLiteral("Sending…"));
        QTRY_VERIFY(sheet->resultLabel()->isVisible());
        QCOMPARE(sheet->resultLabel()->text(), QStringLiteral("Closed. Invite sent to 2 attendees."));
        const QJsonObject body = f.lastBody("POST", pollPath(f.id, "/close"));
        QCOMPARE(body.value(QStringLiteral("winningSlot")).toString(), slotA);
        QCOMPARE(body.value(QStringLiteral("announcementSubject")).toString(), QStringLiteral("Kickoff & plan: it's set"));
        QVERIFY(!body.contains(QStringLiteral("announcementBody")));
        QCOMPARE(f.backend.polls().poll(f.id)->status, QStringLiteral("closed"));
        QCOMPARE(f.sent, 1);
        QTRY_VERIFY(guard.isNull());

        PollCloseResult one;
        // The same result object is reused for both numbers. Only 1 takes the singular "attendee";
        // 0 takes the plural.
        one.invited = 1;
        QCOMPARE(AnnounceSheet::resultText(one), QStringLiteral("Closed. Invite sent to 1 attendee."));
        one.invited = 0;
        QCOMPARE(AnnounceSheet::resultText(one), QStringLiteral("Closed. Invite sent to 0 attendees."));
    }

    void announceFailureKeepsTheSheetOpen()
    {
        SheetFixture f;
        // Closes the poll behind the sheet's back. The fixture's detail was loaded earlier and
        // still shows it as open, so facts are available and the refusal comes from the backend as
        // a 409.
        f.backend.polls().poll(f.id)->status = QStringLiteral("closed");
        // Set only in the local copy, which is enough to switch the details line and the delivery
        // note to their Google Meet wording.
        f.detail.poll.useMeet = true;
        AnnounceSheet sheet(*AnnounceSheet::factsFor(f.detail, slotB), f.onSent(), f.context(), &f.host);
        QVERIFY(sheet.detailsLine()->text().endsWith(QStringLiteral(" · Google Meet")));
        QVERIFY(sheet.deliveryNote()->text().startsWith(QStringLiteral("Google sends the actual invite")));
        sheet.subjectField()->setText(QStringLiteral(" "));
        QCoro::waitFor(sheet.send());
        QCOMPARE(sheet.errorLabel()->text(), QStringLiteral("HTTP 409 poll is already closed"));
        QVERIFY(!sheet.isSending());
        QVERIFY(sheet.sendButton()->isEnabled());
        QCOMPARE(f.sent, 0);
        // A subject of one space went out as typed.
        QCOMPARE(f.lastBody("POST", pollPath(f.id, "/close")).value(QStringLiteral("announcementSubject")).toString(),
                 QStringLiteral(" "));
    }

    // A request that succeeds but fails for single recipients counts as sent, yet does not start
    // the closing timer. The failures appear in the result line and not in the error line.
    void followupListsPerRecipientFailuresAndStaysOpen()
    {
        SheetFixture f;
        auto *sheet = new FollowupSheet(f.detail.poll, 2, f.onSent(), f.context(), &f.host);
        QPointer<FollowupSheet> guard = sheet;
        sheet->open();
        QCOMPARE(sheet->role(), QStringLiteral("commenter"));
        QCOMPARE(sheet->sendButton()->text(), QStringLiteral("Share && send"));
        QCOMPARE(sheet->footerText(), QStringLiteral("2 recipients (all voters + invitees)."));
        QCOMPARE(sheet->errorLabel()->maxLines(), 6);
        QCOMPARE(sheet->resultLabel()->maxLines(), 6);
        // Both buttons wait for a document address.
        QVERIFY(!sheet->aiButton()->isEnabled());
        QVERIFY(!sheet->sendButton()->isEnabled());
        // Any text will do: the buttons check that an address is present, not that it is a valid
        // link. Send also needs the subject and the body filled in below.
        sheet->docUrlField()->setText(QStringLiteral("x"));
        QVERIFY(sheet->aiButton()->isEnabled());
        sheet->subjectField()->setText(QStringLiteral("s"));
        sheet->bodyEditor()->setPlainText(QStringLiteral("b"));
        QVERIFY(sheet->sendButton()->isEnabled());

        QCoro::waitFor(sheet->generate());
        QCOMPARE(sheet->errorLabel()->text(), noKeyError);

        f.backend.polls().failEmailTo(QStringLiteral("bo@example.org"));
        // Two different failures, one per person. Sharing fails for Ann, so 1 of 2 is shared; the
        // mail fails for Bo, so 1 is sent. The share failure has no message, which the result line
        // shows as "?".
        f.backend.polls().failShareWith(QStringLiteral("ann@example.org"), std::nullopt);
        QCoro::waitFor(sheet->send());
        QCOMPARE(f.lastBody("POST", pollPath(f.id, "/followup")).value(QStringLiteral("driveRole")).toString(),
                 QStringLiteral("commenter"));
        QCOMPARE(sheet->resultLabel()->text(),
                 QStringLiteral("Shared with 1 of 2. Emailed 1. 1 email send(s) failed. Share failures: ann@example.org: ?"));
        QVERIFY(sheet->errorLabel()->isHidden());
        // The request succeeded: the detail is told, and the sheet stays for another try.
        QCOMPARE(f.sent, 1);
        QVERIFY(!sheet->isSending());
        QVERIFY(!sheet->closeTimer().isActive());
        QVERIFY(sheet->sendButton()->isEnabled());
        QVERIFY(sheet->isVisible());
        sheet->reject();
        QTRY_VERIFY(guard.isNull());
    }

    void followupCleanSendClosesTheSheet()
    {
        SheetFixture f;
        f.setAiKey(true);
        auto *sheet = new FollowupSheet(f.detail.poll, 2, f.onSent(), f.context(), &f.host);
        QPointer<FollowupSheet> guard = sheet;
        sheet->open();
        sheet->docUrlField()->setText(QStringLiteral("https://docs.example/d/1"));
        // The click goes through the button group, where id 2 belongs to the "writer" role; the
        // share recorded by the backend at the end must carry the same role.
        sheet->roleGroup()->button(2)->click();
        QCOMPARE(sheet->role(), QStringLiteral("writer"));
        QCoro::waitFor(sheet->generate());
        QCOMPARE(sheet->subjectField()->text(), QStringLiteral("Follow-up: Kickoff & plan"));
        sheet->send();
        QTRY_COMPARE(sheet->resultLabel()->text(), QStringLiteral("Shared with 2 of 2. Emailed 2."));
        QVERIFY(sheet->closeTimer().isActive());
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Esc is also ignored during the pause after a clean send; the timer alone closes the
        // sheet. The pointer is tested first because a deleted sheet must not be asked whether it
        // is visible.
        QVERIFY(!guard.isNull() && sheet->isVisible());
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(f.backend.polls().shares().size(), 2);
        QCOMPARE(f.backend.polls().shares().first().role, QStringLiteral("writer"));
    }

    void followupResultText_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("tail");
        // Three failures are the most that are written out. A fourth is replaced by "(and more)",
        // without its address or a count.
        QTest::newRow("three listed") << 3 << "Share failures: p0@x: e0; p1@x: e1; p2@x: e2";
        QTest::newRow("four: three and more") << 4 << "Share failures: p0@x: e0; p1@x: e1; p2@x: e2 (and more)";
    }

    void followupResultText()
    {
        QFETCH(int, failures);
        QFETCH(QString, tail);
        FollowupResult r;
        // The counts are fixed and need not agree with the number of failures, because
        // resultText() prints each part as it is given. With no failed mails, the sentence about
        // them is left out.
        r.shared = 1;
        r.totalRecipients = 5;
        r.emailed = 5;
        for (int i = 0; i < failures; ++i)
            r.shareFailures.append({QStringLiteral("p%1@x").arg(i), QStringLiteral("e%1").arg(i)});
        QCOMPARE(FollowupSheet::resultText(r), QStringLiteral("Shared with 1 of 5. Emailed 5. ") + tail);
    }

    // Covers both ways a draft can outlive its sheet: one sheet is closed but kept in memory, the
    // other is deleted with its request still out.
    void aSheetClosedDuringItsDraftIgnoresTheLateAnswer()
    {
        SheetFixture f;
        f.setAiKey(true);
        // The draft never answers; the client gives up after 90 s × 0.01.
        const QString prefix = QStringLiteral("/slow");
        f.backend.addCanned("POST", prefix + pollPath(f.id, "/ai-followup-draft"), DevResponse::never());
        PollContext context = f.context(10000ms, prefix);
        // The factor shortens the draft's limit to 0.9 s, well within the ten seconds allowed for
        // it at the end.
        context.client.timeoutScale = 0.01;

        // Kept after closing, to see that the answer changes nothing.
        auto kept = std::make_unique<FollowupSheet>(f.detail.poll, 2, f.onSent(), context, &f.host);
        // An ordinary sheet deletes itself on closing. That must be off here, or the unique_ptr
        // would delete it a second time.
        kept->setAttribute(Qt::WA_DeleteOnClose, false);
        kept->open();
        kept->docUrlField()->setText(QStringLiteral("https://docs.example/d/1"));
        bool draftEnded = false;
        // The flag tells the test when the coroutine is over, since the sheet itself gives no sign
        // of it. It is captured by reference and has to live until then.
        auto draft = kept->generate().then([&draftEnded] { draftEnded = true; });
        QVERIFY(kept->generating());
        // The sheet stays usable meanwhile, and Cancel still closes it.
        QVERIFY(kept->cancelButton()->isEnabled());
        QVERIFY(kept->sendButton()->isEnabled() == false);
        kept->subjectField()->setText(QStringLiteral("typed"));
        kept->cancelButton()->click();
        QVERIFY(kept->isFinished());

        // Deleted once closed, as sheets are.
        auto *gone = new NudgeSheet(f.detail.poll, 2, f.onSent(), context, &f.host);
        f.backend.addCanned("POST", prefix + pollPath(f.id, "/ai-suggest"), DevResponse::never());
        QPointer<NudgeSheet> guard = gone;
        gone->open();
        gone->generate();
        // Closing destroys this sheet in the middle of generate(), so the rest of that coroutine
        // must not touch it. The event loop keeps running in the waits below.
        gone->reject();
        QTRY_VERIFY(guard.isNull());

        // The draft request ends (it times out); its answer finds the sheet closed.
        QTRY_VERIFY_WITH_TIMEOUT(draftEnded, 10000);
        QVERIFY(kept->errorLabel()->isHidden());
        // Even this flag stays as it was when the sheet closed: after that, the late answer
        // changes neither the fields, nor the error line, nor the state.
        QVERIFY(kept->generating());
        QCOMPARE(kept->subjectField()->text(), QStringLiteral("typed"));
    }
};

// Runs the private slots in the order they are declared. The two result text tests run once per
// row of their _data() functions, with init() before each row.
QTEST_MAIN(TestPollSheets)
#include "tst_poll_sheets.moc"
