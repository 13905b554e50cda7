// The poll detail's state against the development backend: the first load and the default pick,
// quiet reloads, the periodic reload while on screen, editing, invitations, new slots, deletion,
// and a detail that goes away while its load is in flight.

#include "polls/poll_detail_store.h"

#include "support/poll_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace PollTest;
using namespace std::chrono_literals;

class TestPollDetailStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.polldetail")); }
    void init() { TestSupport::clearKeychain(); }

    void firstLoadPicksTheLeaderAndMarksVotesRead()
    {
        PollFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Offsite"));
        f.vote(id, QStringLiteral("Ann"), {slotA, slotB});
        // The watcher's first check only records; the second counts the new vote as unread.
        QCoro::waitFor(f.watcher->check());
        f.vote(id, QStringLiteral("Bo"), {slotB});
        QCoro::waitFor(f.watcher->check());
        QCOMPARE(f.watcher->unreadCount(), 1);

        PollDetailStore store(id, f.context());
        QVERIFY(store.loading());
        QVERIFY(!store.detail());
        QCoro::waitFor(store.reload(false));
        QVERIFY(store.detail());
        QVERIFY(!store.loading());
        QCOMPARE(store.detail()->votes.size(), 2);
        QCOMPARE(store.winningPick(), std::optional<QString>(slotB));
        QCOMPARE(f.watcher->unreadCount(), 0);
    }

    void quietLoadsKeepTheIndicatorAndTheError()
    {
        PollFixture f;
        // The first load of a poll that is not there yet fails: no poll, an empty page.
        const qint64 id = 1;
        PollDetailStore store(id, f.context());
        QCoro::waitFor(store.reload(false));
        QVERIFY(!store.detail());
        QVERIFY(!store.loading());
        QCOMPARE(store.actionError(), std::optional<QString>(QStringLiteral("http(404)")));

        // A quiet success shows the poll but keeps the old error.
        QCOMPARE(f.addPoll(QStringLiteral("Late")), id);
        QCoro::waitFor(store.reload(true));
        QVERIFY(store.detail());
        QCOMPARE(store.actionError(), std::optional<QString>(QStringLiteral("http(404)")));
        // A non-quiet success clears it.
        QCoro::waitFor(store.reload(false));
        QVERIFY(!store.actionError());

        // A quiet failure reports itself and keeps the poll; it never touches the indicator.
        f.backend.polls().removePoll(id);
        QCoro::waitFor(store.reload(true));
        QCOMPARE(store.actionError(), std::optional<QString>(QStringLiteral("http(404)")));
        QCOMPARE(store.detail()->poll.title, QStringLiteral("Late"));
        QVERIFY(!store.loading());
    }

    void aPickIsNeverMovedByLaterLoads()
    {
        PollFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Standup"));
        PollDetailStore store(id, f.context());
        // No yes-vote: no default pick.
        QCoro::waitFor(store.reload(false));
        QVERIFY(!store.winningPick());
        store.pick(slotA);
        f.vote(id, QStringLiteral("Ann"), {slotC});
        f.vote(id, QStringLiteral("Bo"), {slotC});
        QCoro::waitFor(store.reload(false));
        QCOMPARE(store.winningPick(), std::optional<QString>(slotA));

        // A closed poll takes no pick, by default or by a click.
        const qint64 closed = f.addPoll(QStringLiteral("Closed"));
        f.vote(closed, QStringLiteral("Cy"), {slotB});
        f.backend.polls().poll(closed)->status = QStringLiteral("closed");
        PollDetailStore closedStore(closed, f.context());
        QCoro::waitFor(closedStore.reload(false));
        QVERIFY(!closedStore.winningPick());
        closedStore.pick(slotB);
        QVERIFY(!closedStore.winningPick());
    }

    void reloadsAfterEachLoadWhileOnScreen()
    {
        PollFixture f;
        {
            // The loop's timer: one shot after each load, precise, 10 s by default.
            PollDetailStore store(f.addPoll(QStringLiteral("Defaults")), f.context());
            QVERIFY(store.reloadTimer().isSingleShot());
            QCOMPARE(store.reloadTimer().interval(), 10000);
            QCOMPARE(store.reloadTimer().timerType(), Qt::PreciseTimer);
        }
        const qint64 id = f.addPoll(QStringLiteral("Live"));
        PollDetailStore store(id, f.context(100ms));
        QSignalSpy changed(&store, &PollDetailStore::changed);
        store.setOnScreen(true);
        QTRY_VERIFY(store.detail());
        QVERIFY(store.reloadTimer().isActive());

        // A vote cast on the poll's page appears without any action.
        f.vote(id, QStringLiteral("Ann"), {slotA});
        QTRY_COMPARE(store.detail()->votes.size(), 1);
        QCOMPARE(store.winningPick(), std::optional<QString>(slotA));
        // The quiet loads never showed the indicator.
        QVERIFY(!store.loading());

        // Off screen: no timer, no further requests.
        store.setOnScreen(false);
        QVERIFY(!store.reloadTimer().isActive());
        const int requests = f.count("GET", pollPath(id));
        QTest::qWait(400);
        QCOMPARE(f.count("GET", pollPath(id)), requests);

        // Back on screen: a new loop, starting with a load that shows the indicator.
        store.setOnScreen(true);
        QVERIFY(store.loading());
        QTRY_VERIFY(!store.loading());
        QTRY_VERIFY(f.count("GET", pollPath(id)) >= requests + 2);
        store.setOnScreen(false);
    }

    void editingSavesTheWholeStateAsTyped()
    {
        PollFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Kickoff"), {slotA}, std::nullopt, 45);
        PollDetailStore store(id, f.context());
        QCoro::waitFor(store.reload(false));
        QSignalSpy listChanged(&store, &PollDetailStore::pollChanged);

        store.startEditing();
        QVERIFY(store.editing());
        // Open to anyone: the switch is on and the list empty.
        QVERIFY(store.draft().openToAnyone);
        QVERIFY(store.draft().invitees.isEmpty());
        QCOMPARE(store.draft().durationMin, 45);

        PollDetailStore::Draft &draft = store.draftForTyping();
        draft.title = QStringLiteral("  Kickoff v2 ");
        draft.openToAnyone = false;
        draft.inviteeName = QStringLiteral("Cy");
        draft.inviteeEmail = QStringLiteral("no-at-sign");
        QVERIFY(!store.canAddDraftInvitee());
        draft.inviteeEmail = QStringLiteral("Cy@Example.ORG");
        QVERIFY(store.canAddDraftInvitee());
        store.addDraftInvitee();
        // The same address again, in another case and name: only the fields clear.
        draft.inviteeName = QStringLiteral("Someone");
        draft.inviteeEmail = QStringLiteral("cy@example.org");
        store.addDraftInvitee();
        QCOMPARE(store.draft().invitees, (QList<PollInviteeDTO>{{QStringLiteral("Cy"), QStringLiteral("cy@example.org")}}));
        QVERIFY(store.draft().inviteeName.isEmpty());
        QVERIFY(store.draft().inviteeEmail.isEmpty());

        QCoro::waitFor(store.saveEdit());
        const QJsonObject body = f.lastBody("PATCH", pollPath(id));
        QCOMPARE(body.value(QStringLiteral("title")).toString(), QStringLiteral("  Kickoff v2 "));
        // A missing description goes as the empty text, never left out; no slots are added.
        QCOMPARE(body.value(QStringLiteral("description")), QJsonValue(QString()));
        QCOMPARE(body.value(QStringLiteral("openToAnyone")), QJsonValue(false));
        QCOMPARE(body.value(QStringLiteral("durationMin")).toInteger(), 45);
        QVERIFY(!body.contains(QStringLiteral("addSlots")));
        QVERIFY(!store.editing());
        QVERIFY(!store.savingEdit());
        QCOMPARE(listChanged.count(), 1);
        QCOMPARE(store.detail()->poll.title, QStringLiteral("  Kickoff v2 "));
        QCOMPARE(store.detail()->poll.invitees->size(), 1);

        // A refusal keeps the form open with the drafts.
        store.startEditing();
        store.draftForTyping().durationMin = 0;
        QCoro::waitFor(store.saveEdit());
        QVERIFY(store.editing());
        QVERIFY(!store.savingEdit());
        QCOMPARE(store.actionError(), std::optional<QString>(QStringLiteral("HTTP 400 durationMin must be positive")));
        QCOMPARE(listChanged.count(), 1);
        // An empty title cannot be saved; blanks can.
        store.draftForTyping().title.clear();
        QVERIFY(!store.canSaveEdit());
        store.draftForTyping().title = QStringLiteral(" ");
        QVERIFY(store.canSaveEdit());
    }

    void invitationsReportTheirCountOrFailure()
    {
        PollFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Invites"), {slotA},
                                    QList<DevInvitee>{{QStringLiteral("Bo"), QStringLiteral("bo@x.org")}});
        PollDetailStore store(id, f.context());
        QCoro::waitFor(store.reload(false));
        QSignalSpy listChanged(&store, &PollDetailStore::pollChanged);
        QCoro::waitFor(store.sendInvites());
        QCOMPARE(store.sendInvitesMessage(), std::optional<QString>(QStringLiteral("Sent invite email to 1 recipient.")));
        QVERIFY(!store.sendingInvites());

        f.backend.polls().poll(id)->status = QStringLiteral("closed");
        QCoro::waitFor(store.sendInvites());
        QCOMPARE(store.sendInvitesMessage(), std::optional<QString>(QStringLiteral("Send failed: HTTP 409 poll is closed")));
        // The failure goes to the header line, not under the footer; the list is not told.
        QVERIFY(!store.actionError());
        QCOMPARE(listChanged.count(), 0);

        QCOMPARE(PollDetailStore::invitesSentText(0), QStringLiteral("Sent invite email to 0 recipients."));
        QCOMPARE(PollDetailStore::invitesSentText(3), QStringLiteral("Sent invite email to 3 recipients."));
    }

    void newSlotsAreAddedToThePollAsLoaded()
    {
        PollFixture f;
        const qint64 id = f.addPoll(QStringLiteral("More"), {slotA},
                                    QList<DevInvitee>{{QStringLiteral("Bo"), QStringLiteral("Bo@X.org")}});
        PollDetailStore store(id, f.context());
        QCoro::waitFor(store.reload(false));
        QSignalSpy listChanged(&store, &PollDetailStore::pollChanged);
        QSignalSpy closeSheet(&store, &PollDetailStore::addSlotsSaved);

        // Nothing picked: nothing sent.
        store.beginAddingSlots();
        QCoro::waitFor(store.saveNewSlots());
        QCOMPARE(f.count("PATCH", pollPath(id)), 0);

        const QDateTime start = QDateTime::fromString(slotC, Qt::ISODateWithMs);
        store.setNewSlots({start});
        QCoro::waitFor(store.saveNewSlots());
        const QJsonObject body = f.lastBody("PATCH", pollPath(id));
        QCOMPARE(body.value(QStringLiteral("addSlots")).toArray(), (QJsonArray{slotC}));
        // The rest is the poll as loaded, not the edit form's drafts.
        QCOMPARE(body.value(QStringLiteral("title")).toString(), QStringLiteral("More"));
        QCOMPARE(body.value(QStringLiteral("openToAnyone")), QJsonValue(false));
        QCOMPARE(body.value(QStringLiteral("invitees")).toArray().first().toObject().value(QStringLiteral("email")),
                 QJsonValue(QStringLiteral("Bo@X.org")));
        QCOMPARE(closeSheet.count(), 1);
        QCOMPARE(listChanged.count(), 1);
        QVERIFY(!store.addingSlots());
        QCOMPARE(store.detail()->poll.slots_, (QStringList{slotA, slotC}));
        // The picks stay until the sheet opens again.
        QCOMPARE(store.newSlots().size(), 1);
        store.beginAddingSlots();
        QVERIFY(store.newSlots().isEmpty());
    }

    void deletionTellsTheListAndKeepsThePoll()
    {
        PollFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Gone"));
        PollDetailStore store(id, f.context());
        QCoro::waitFor(store.reload(false));
        QSignalSpy listChanged(&store, &PollDetailStore::pollChanged);
        QCoro::waitFor(store.deletePoll());
        QCOMPARE(listChanged.count(), 1);
        QVERIFY(!store.closing());
        QVERIFY(!f.backend.polls().poll(id));
        // Still shown until another poll is selected; the next load reports it missing.
        QCOMPARE(store.detail()->poll.title, QStringLiteral("Gone"));
        QCoro::waitFor(store.reload(true));
        QCOMPARE(store.actionError(), std::optional<QString>(QStringLiteral("http(404)")));
        // A failed deletion says why and tells nobody.
        QCoro::waitFor(store.deletePoll());
        QCOMPARE(listChanged.count(), 1);
    }

    void aDetailReplacedMidLoadDropsTheAnswer()
    {
        PollFixture f;
        const qint64 id = f.addPoll(QStringLiteral("Busy"));
        f.vote(id, QStringLiteral("Ann"), {slotA});
        QCoro::waitFor(f.watcher->check());
        f.vote(id, QStringLiteral("Bo"), {slotA});
        QCoro::waitFor(f.watcher->check());
        QCOMPARE(f.watcher->unreadCount(), 1);

        const int before = f.count("GET", pollPath(id)); // the watcher's own
        auto store = std::make_unique<PollDetailStore>(id, f.context(50ms));
        store->setOnScreen(true);
        QVERIFY(store->loading());
        // Another poll is selected before the answer is in.
        store.reset();
        QTRY_COMPARE(f.count("GET", pollPath(id)), before + 1);
        QTest::qWait(200);
        // The answer found nobody: the votes were not marked read and no further load ran.
        QCOMPARE(f.watcher->unreadCount(), 1);
        QCOMPARE(f.count("GET", pollPath(id)), before + 1);
    }
};

QTEST_MAIN(TestPollDetailStore)
#include "tst_poll_detail_store.moc"
