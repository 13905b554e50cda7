/*
 * Drives a WelcomeStore through tour moves, relaunches and concierge questions and checks the
 * state it reports and stores. Before every test function and every data row, init() sets up a new
 * settings file and a new FakeConcierge; the test then seeds settings, builds a store over them
 * and acts on it. A question travels from the store into FakeConcierge::answer(), which records it
 * and suspends until the test calls release(), and that call runs the rest of the store's
 * coroutine before it returns. A relaunch is played by replacing the preferences object over the
 * same file and building another store.
 */
#include "support/welcome_test_support.h"

#include "core/preferences.h"
#include "welcome/local_concierge_service.h"
#include "welcome/welcome_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <coroutine>

// The data functions use this optional as a column type, so Qt's meta-type system has to know it.
// The macro belongs at global scope and before the first use of the type in a column.
Q_DECLARE_METATYPE(std::optional<WelcomeStore::TrackChoice>)

namespace {

using Track = WelcomeStore::TrackChoice;
using Role = WelcomeStore::ConciergeMessage::Role;

// A concierge whose answers the test hands out one by one, so the store can be looked at while it
// waits.
class FakeConcierge final : public ConciergeService {
public:
    // The meeting point of one suspended answer() and the test: the coroutine leaves its handle
    // here, and release() leaves the text here.
    struct Gate {
        // Empty means not answered yet. A blank text still counts as an answer, which is what lets
        // cleanup() release with QString() and tell released calls from open ones.
        std::optional<QString> answer;
        // Set while answer() is suspended, and null again once release() has taken it.
        std::coroutine_handle<> waiter;
    };
    struct Call {
        QString question;
        WelcomeChapter chapter;
        // Shared with the coroutine's own local pointer, so the gate stays valid for whichever
        // side lives longer.
        std::shared_ptr<Gate> gate;
    };

    // A QCoro task starts running when it is called, so the call is already in `calls` when the
    // store gets the task back. The parameters are taken by value because they live on in the
    // coroutine frame across the suspension.
    QCoro::Task<QString> answer(QString question, WelcomeChapter currentChapter) override
    {
        auto gate = std::make_shared<Gate>();
        calls.append(Call{question, currentChapter, gate});
        struct Awaiter {
            // A plain pointer is enough: the `gate` variable in the suspended frame keeps the
            // object alive for as long as the awaiter exists.
            Gate *gate;
            bool await_ready() const noexcept { return gate->answer.has_value(); }
            // Returning void means the coroutine stays suspended and control goes back to its
            // caller, here the store, which in turn suspends on the task.
            void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiter = handle; }
            void await_resume() const noexcept {}
        };
        co_await Awaiter{gate.get()};
        // The optional is filled by now, since release() stores the answer before it resumes the
        // handle.
        co_return *gate->answer;
    }

    // Lets call `index` return `text`; the waiting store goes on at once.
    void release(int index, const QString &text)
    {
        // The index is the position in `calls`, so 0 is the first question of the test; at()
        // requires that the question has already been asked.
        Gate &gate = *calls.at(index).gate;
        gate.answer = text;
        // The handle is taken out before it is resumed, because the coroutine may run to its end
        // and free its frame inside resume(). A second release of the same call finds no handle
        // and resumes nothing.
        if (gate.waiter)
            std::exchange(gate.waiter, {}).resume();
    }

    // In the order the questions were asked; entries stay after their release, so a test can still
    // look at the question and chapter.
    QList<Call> calls;
};

// Flattens the conversation so that role, text and order are compared at once: a question "poll"
// from the user becomes "user: poll". An empty conversation gives an empty list.
QStringList texts(const WelcomeStore &store)
{
    QStringList out;
    for (const WelcomeStore::ConciergeMessage &message : store.conciergeMessages())
        out << (message.role == Role::User ? QStringLiteral("user: ") : QStringLiteral("assistant: ")) + message.text;
    return out;
}

// Keeps the order of allCases(), so a comparison with visibleChapters() checks the order as well
// as the members. Leaving out GroupPolls gives 13 of the 14 chapters.
QList<WelcomeChapter> allBut(std::initializer_list<WelcomeChapter> left)
{
    QList<WelcomeChapter> out;
    for (const WelcomeChapter chapter : WelcomeChapter::allCases()) {
        if (std::find(left.begin(), left.end(), chapter) == left.end())
            out.append(chapter);
    }
    return out;
}

} // namespace

// Each slot below builds its own store, so state passes between tests neither through the store
// nor through the settings file.
class TestWelcomeStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir and therefore destroyed before it, which gives the same order at the
    // end of the run that init() keeps by hand between tests.
    std::unique_ptr<Preferences> m_preferences;
    // Shared between the store and the test: the store asks it, and the test keeps its own pointer
    // to release answers, even after the store is gone.
    std::shared_ptr<FakeConcierge> m_concierge;

    QString settingsPath() const { return m_dir->filePath(QStringLiteral("settings.ini")); }

    // A new preferences object over the same file, as after a relaunch.
    void reopenPreferences()
    {
        // The new object is built while the old one still exists, so what the old one holds must
        // be written to the file first or the new one would read stale settings. On the call from
        // init() there is no old object.
        if (m_preferences)
            m_preferences->sync();
        m_preferences = std::make_unique<Preferences>(std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat));
    }

    // The store picks its starting chapter from the preferences, so stored values have to be
    // written before this is called.
    std::unique_ptr<WelcomeStore> makeStore()
    {
        return std::make_unique<WelcomeStore>(m_concierge, *m_preferences);
    }

private slots:
    void initTestCase() { useTestSite(); }

    void init()
    {
        // The old preferences write their file on destruction: they go before their folder does.
        m_preferences.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        reopenPreferences();
        // A new fake starts with no calls, so the indexes passed to release() begin at 0 in every
        // test.
        m_concierge = std::make_shared<FakeConcierge>();
    }

    void cleanup()
    {
        // Nothing may stay suspended past the test.
        for (int i = 0; i < m_concierge->calls.size(); ++i) {
            // Calls that the test has answered are skipped; the others are finished with an empty
            // text so that their coroutines run to the end.
            if (!m_concierge->calls.at(i).gate->answer)
                m_concierge->release(i, QString());
        }
    }

    // Pins the defaults that come from an empty settings file. lastChapterRaw() answers "welcome"
    // although nothing is stored, which the check of the keys at the end confirms.
    void freshInstallStartsAtTheBeginning()
    {
        auto store = makeStore();
        QCOMPARE(store->current(), WelcomeChapter(WelcomeChapter::Welcome));
        QVERIFY(store->enabled());
        QVERIFY(!store->completed());
        QCOMPARE(store->lastChapterRaw(), QStringLiteral("welcome"));
        QVERIFY(!store->trackChoice());
        QCOMPARE(store->visibleChapters(), WelcomeChapter::allCases());
        QVERIFY(store->conciergeMessages().isEmpty());
        QVERIFY(store->conciergeInput().isEmpty());
        QVERIFY(store->conciergeVisible());
        QVERIFY(!store->conciergeSending());
        // Starting up writes nothing.
        for (const QString &key : {WelcomeStore::enabledKey, WelcomeStore::completedKey, WelcomeStore::lastChapterKey})
            QVERIFY(!m_preferences->contains(key));
    }

    void startsOnTheStoredChapter_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<WelcomeChapter>("expected");
        QTest::newRow("groupPolls") << "groupPolls" << WelcomeChapter(WelcomeChapter::GroupPolls);
        QTest::newRow("last chapter") << "ready" << WelcomeChapter(WelcomeChapter::Ready);
        QTest::newRow("capitalised") << "Welcome" << WelcomeChapter(WelcomeChapter::Welcome);
        // Titles are not identifiers: "Group polls" names no stored chapter, so the tour starts at
        // Welcome, whereas "groupPolls" in the first row is found.
        QTest::newRow("sidebar title") << "Group polls" << WelcomeChapter(WelcomeChapter::Welcome);
        QTest::newRow("empty") << "" << WelcomeChapter(WelcomeChapter::Welcome);
    }

    void startsOnTheStoredChapter()
    {
        QFETCH(QString, stored);
        m_preferences->setString(WelcomeStore::lastChapterKey, stored);
        // Sends the text through the file, so the store reads what a later launch would read and
        // not a value still held by the old object.
        reopenPreferences();
        auto store = makeStore();
        QTEST(store->current(), "expected");
        QCOMPARE(store->lastChapterRaw(), stored); // an unknown text stays until the next move
    }

    void tracksDecideTheVisibleChapters_data()
    {
        QTest::addColumn<std::optional<Track>>("track");
        QTest::addColumn<QList<WelcomeChapter>>("visible");
        // No choice hides nothing, just like GroupMeetings and Everything.
        QTest::newRow("none") << std::optional<Track>() << WelcomeChapter::allCases();
        QTest::newRow("oneOnOne") << std::optional(Track::OneOnOne) << allBut({WelcomeChapter::GroupPolls});
        QTest::newRow("groupMeetings") << std::optional(Track::GroupMeetings) << WelcomeChapter::allCases();
        // The only track that hides two chapters, which leaves 12 of the 14.
        QTest::newRow("unifyCalendars") << std::optional(Track::UnifyCalendars)
                                        << allBut({WelcomeChapter::GroupPolls, WelcomeChapter::AiFeatures});
        QTest::newRow("everything") << std::optional(Track::Everything) << WelcomeChapter::allCases();
    }

    void tracksDecideTheVisibleChapters()
    {
        QFETCH(std::optional<Track>, track);
        auto store = makeStore();
        // The track is set on the living store because it is not among the settings; a relaunch
        // starts without one.
        store->setTrackChoice(track);
        QTEST(store->visibleChapters(), "visible");
    }

    // The stored identifiers stay exactly these texts, whatever the enumerators are called, and each
    // reads back as its own choice.
    void trackChoicesInPickerOrder()
    {
        QStringList raw;
        // The loop checks the round trip of every choice and collects the texts, so the comparison
        // below also pins their order. The picker's cards in the view test are indexed by this
        // same order.
        for (const Track choice : WelcomeStore::allTrackChoices()) {
            raw << WelcomeStore::rawValue(choice);
            QCOMPARE(WelcomeStore::trackChoiceFromRawValue(raw.constLast()), std::optional<Track>(choice));
        }
        QCOMPARE(raw, (QStringList{"oneOnOne", "groupMeetings", "unifyCalendars", "everything"}));
        // Case-sensitive, and nothing else names a choice.
        QCOMPARE(WelcomeStore::trackChoiceFromRawValue(u"OneOnOne"), std::nullopt);
        QCOMPARE(WelcomeStore::trackChoiceFromRawValue(u""), std::nullopt);
    }

    void nextAndPrevious_data()
    {
        QTest::addColumn<std::optional<Track>>("track");
        QTest::addColumn<WelcomeChapter>("from");
        QTest::addColumn<bool>("forward");
        // Where the tour ends up; `from` itself when it did not move.
        QTest::addColumn<WelcomeChapter>("to");
        QTest::addColumn<bool>("completed");

        // A typed empty optional: a column accepts just its declared type, so a bare std::nullopt
        // would not fit.
        const std::optional<Track> none;
        QTest::newRow("next from the first") << none << WelcomeChapter(WelcomeChapter::Welcome) << true
                                             << WelcomeChapter(WelcomeChapter::ConnectPrimary) << false;
        // On the last visible chapter a step forward sets the completed flag in place of moving.
        QTest::newRow("next from the last completes")
            << none << WelcomeChapter(WelcomeChapter::Ready) << true << WelcomeChapter(WelcomeChapter::Ready) << true;
        // YourPath has index 8; polls (9) and AI (10) are hidden by this track, so the next stop
        // is Pricing at 11.
        QTest::newRow("unifyCalendars skips polls and AI")
            << std::optional(Track::UnifyCalendars) << WelcomeChapter(WelcomeChapter::YourPath) << true
            << WelcomeChapter(WelcomeChapter::Pricing) << false;
        QTest::newRow("oneOnOne skips polls") << std::optional(Track::OneOnOne) << WelcomeChapter(WelcomeChapter::YourPath)
                                              << true << WelcomeChapter(WelcomeChapter::AiFeatures) << false;
        QTest::newRow("groupMeetings shows polls")
            << std::optional(Track::GroupMeetings) << WelcomeChapter(WelcomeChapter::YourPath) << true
            << WelcomeChapter(WelcomeChapter::GroupPolls) << false;
        // A chapter that the track hides has no place in the visible list, so there is no
        // following one: the tour completes where it stands.
        QTest::newRow("next from a hidden chapter completes")
            << std::optional(Track::OneOnOne) << WelcomeChapter(WelcomeChapter::GroupPolls) << true
            << WelcomeChapter(WelcomeChapter::GroupPolls) << true;
        QTest::newRow("previous from the first does nothing")
            << none << WelcomeChapter(WelcomeChapter::Welcome) << false << WelcomeChapter(WelcomeChapter::Welcome)
            << false;
        QTest::newRow("previous from the last") << none << WelcomeChapter(WelcomeChapter::Ready) << false
                                                << WelcomeChapter(WelcomeChapter::GettingHelp) << false;
        QTest::newRow("previous skips hidden chapters")
            << std::optional(Track::UnifyCalendars) << WelcomeChapter(WelcomeChapter::Pricing) << false
            << WelcomeChapter(WelcomeChapter::YourPath) << false;
        // The same missing place in the list gives no preceding chapter either, and unlike next()
        // this leaves the completed flag alone.
        QTest::newRow("previous from a hidden chapter does nothing")
            << std::optional(Track::OneOnOne) << WelcomeChapter(WelcomeChapter::GroupPolls) << false
            << WelcomeChapter(WelcomeChapter::GroupPolls) << false;
    }

    void nextAndPrevious()
    {
        QFETCH(std::optional<Track>, track);
        QFETCH(WelcomeChapter, from);
        QFETCH(bool, forward);
        QFETCH(WelcomeChapter, to);

        // Starting through the settings makes the stored chapter equal to `from`, so the check of
        // lastChapterRaw() below can tell a move from standing still.
        m_preferences->setString(WelcomeStore::lastChapterKey, from.rawValue());
        auto store = makeStore();
        // Set after the start so that `from` may be a hidden chapter; choosing a track does not
        // move the tour off it.
        store->setTrackChoice(track);
        forward ? store->next() : store->previous();

        QCOMPARE(store->current(), to);
        QTEST(store->completed(), "completed");
        // A move is remembered; completing or standing still leaves the stored chapter alone.
        QCOMPARE(store->lastChapterRaw(), to.rawValue());
        QCOMPARE(store->trackChoice(), track);
    }

    void progressSurvivesARelaunch()
    {
        {
            auto store = makeStore();
            store->setTrackChoice(Track::UnifyCalendars);
            store->setConciergeVisible(false);
            store->setConciergeInput(QStringLiteral("half a question"));
            // Eight steps lead from Welcome (index 0) to YourPath (8), and the ninth jumps over 9
            // and 10 to Pricing (11).
            for (int i = 0; i < 9; ++i) // welcome … yourPath, then past the hidden chapters
                store->next();
            QCOMPARE(store->current(), WelcomeChapter(WelcomeChapter::Pricing));
            store->setEnabled(false);
        }
        // The first store has left its scope here, so the second one can know its progress only
        // from the file.
        reopenPreferences();
        auto store = makeStore();
        QCOMPARE(store->current(), WelcomeChapter(WelcomeChapter::Pricing));
        QVERIFY(!store->enabled());
        QVERIFY(!store->completed());
        // The rest starts afresh: no track, so all chapters again.
        QVERIFY(!store->trackChoice());
        QCOMPARE(store->visibleChapters().size(), 14);
        QVERIFY(store->conciergeVisible());
        QVERIFY(store->conciergeInput().isEmpty());

        // Completing on the last chapter is remembered as well, with the chapter where it ended.
        store->setCurrent(WelcomeChapter::Ready);
        // Stored by hand too, so the relaunch check does not depend on whether setCurrent() writes
        // the chapter.
        store->setLastChapterRaw(QStringLiteral("ready"));
        store->next();
        reopenPreferences();
        auto relaunched = makeStore();
        QVERIFY(relaunched->completed());
        QCOMPARE(relaunched->current(), WelcomeChapter(WelcomeChapter::Ready));
    }

    void restartBeginsAgain()
    {
        // Begins well into the tour and then changes every value, so that each check after
        // restart() shows either a real reset or a value really kept.
        m_preferences->setString(WelcomeStore::lastChapterKey, QStringLiteral("gettingHelp"));
        auto store = makeStore();
        store->setTrackChoice(Track::OneOnOne);
        store->setCompleted(true);
        store->setEnabled(false);
        store->setConciergeVisible(false);
        store->setConciergeInput(QStringLiteral("draft"));
        store->setConciergeMessages({{QUuid::createUuid(), Role::User, QStringLiteral("hi")}});

        // Created after setCompleted(true), so it counts just the change made by restart().
        QSignalSpy completedSpy(store.get(), &WelcomeStore::completedChanged);
        store->restart();

        QCOMPARE(store->current(), WelcomeChapter(WelcomeChapter::Welcome));
        // Read from the preferences and not from the store: the restart has to reach the settings,
        // or the next launch would go back to gettingHelp.
        QCOMPARE(m_preferences->string(WelcomeStore::lastChapterKey), std::optional(QStringLiteral("welcome")));
        QVERIFY(!store->trackChoice());
        QVERIFY(!store->completed());
        QCOMPARE(completedSpy.count(), 1);
        QVERIFY(store->conciergeMessages().isEmpty());
        // Left alone:
        QVERIFY(!store->enabled());
        QCOMPARE(store->conciergeInput(), QStringLiteral("draft"));
        QVERIFY(!store->conciergeVisible());
    }

    void settingsWrittenElsewhereAreAnnounced()
    {
        auto store = makeStore();
        QSignalSpy enabledSpy(store.get(), &WelcomeStore::enabledChanged);
        QSignalSpy lastSpy(store.get(), &WelcomeStore::lastChapterRawChanged);
        // Writes past the store, as another part of the program would; the store must pick the
        // change up and signal it before this call returns.
        m_preferences->setBool(WelcomeStore::enabledKey, false);
        QCOMPARE(enabledSpy.count(), 1);
        QVERIFY(!store->enabled());
        // A move writes the stored chapter, and that one write must give one signal, not one from
        // the store and another from the preferences.
        store->next();
        QCOMPARE(lastSpy.count(), 1);
    }

    void sendTrimsAndWaitsForTheAnswer()
    {
        auto store = makeStore();
        store->setCurrent(WelcomeChapter::DoubleBook);
        store->setConciergeInput(QStringLiteral("   poll  \n"));
        // Runs up to the first suspension, so the checks that follow see the store in the middle
        // of its wait. The task is kept to ask later whether it has finished.
        QCoro::Task<> send = store->sendConciergeMessage();

        QCOMPARE(m_concierge->calls.size(), 1);
        QCOMPARE(m_concierge->calls.at(0).question, QStringLiteral("poll"));
        QCOMPARE(m_concierge->calls.at(0).chapter, WelcomeChapter(WelcomeChapter::DoubleBook));
        // The field is emptied as soon as the question is sent, so the user can type the next one
        // during the wait.
        QVERIFY(store->conciergeInput().isEmpty());
        QVERIFY(store->conciergeSending());
        QCOMPARE(texts(*store), QStringList{QStringLiteral("user: poll")});

        store->setCurrent(WelcomeChapter::Ready); // moving on meanwhile changes nothing of this question
        m_concierge->release(0, QStringLiteral("Polls schedule meetings."));
        // Releasing runs the store's coroutine to its end within the call, so no event loop is
        // needed before this check.
        QVERIFY(send.isReady());
        QVERIFY(!store->conciergeSending());
        QCOMPARE(texts(*store), (QStringList{"user: poll", "assistant: Polls schedule meetings."}));
        const auto &messages = store->conciergeMessages();
        QVERIFY(messages.at(0).id != messages.at(1).id);
    }

    void blankInputSendsNothing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces and line breaks") << QStringLiteral("  \n \t\r\n ");
    }

    void blankInputSendsNothing()
    {
        QFETCH(QString, input);
        auto store = makeStore();
        store->setConciergeInput(input);
        QSignalSpy messagesSpy(store.get(), &WelcomeStore::conciergeMessagesChanged);
        // With nothing left after trimming, the task ends without suspending and is ready at once.
        QVERIFY(store->sendConciergeMessage().isReady());
        QVERIFY(m_concierge->calls.isEmpty());
        // The input stays exactly as typed: it is neither cleared nor trimmed when nothing is
        // sent.
        QCOMPARE(store->conciergeInput(), input);
        QCOMPARE(messagesSpy.count(), 0);
        QVERIFY(!store->conciergeSending());
    }

    void secondQuestionDuringAWait()
    {
        auto store = makeStore();
        store->setConciergeInput(QStringLiteral("first"));
        QCoro::Task<> one = store->sendConciergeMessage();
        store->setConciergeInput(QStringLiteral("second"));
        // A wait in progress does not block sending: the second question is added and asked while
        // the first is still open.
        QCoro::Task<> two = store->sendConciergeMessage();
        QCOMPARE(texts(*store), (QStringList{"user: first", "user: second"}));

        m_concierge->release(0, QStringLiteral("A1"));
        // The first answer to arrive ends the waiting state, though the second is still awaited.
        QVERIFY(!store->conciergeSending());
        m_concierge->release(1, QStringLiteral("A2"));
        // Answers are appended as they arrive and are not placed under their questions, so both
        // follow the two user lines.
        QCOMPARE(texts(*store), (QStringList{"user: first", "user: second", "assistant: A1", "assistant: A2"}));
        QVERIFY(one.isReady() && two.isReady());
    }

    void answerAfterClearingLandsInTheEmptyConversation()
    {
        auto store = makeStore();
        store->setConciergeInput(QStringLiteral("question"));
        QCoro::Task<> send = store->sendConciergeMessage();
        // Clearing the messages does not cancel the open question; its answer is still appended,
        // now as the only entry.
        store->setConciergeMessages({});
        m_concierge->release(0, QStringLiteral("late answer"));
        QCOMPARE(texts(*store), QStringList{QStringLiteral("assistant: late answer")});
    }

    // The answer arrives after the store has gone. Nothing outside the store would show it being
    // written into the freed store, so this test leans on the sanitized run (SANITIZE=1 ./test.sh),
    // which reports that write as a use after free.
    void storeGoneBeforeTheAnswer()
    {
        auto store = makeStore();
        store->setConciergeInput(QStringLiteral("question"));
        QCoro::Task<> send = store->sendConciergeMessage();
        // Destroys the store while its coroutine is suspended. The frame lives on through the
        // task, so it is resumed below without a store to return to.
        store.reset();
        m_concierge->release(0, QStringLiteral("nobody listens")); // must not touch the dead store
        QVERIFY(send.isReady());
    }

    void builtInConciergeAnswersThroughTheStore()
    {
        WelcomeStore store(std::make_shared<LocalConciergeService>(), *m_preferences);
        store.setConciergeInput(QStringLiteral("What's an identity?"));
        // Runs an event loop until the task is done, so this holds whether the built-in service
        // answers at once or later.
        QCoro::waitFor(store.sendConciergeMessage());
        QCOMPARE(store.conciergeMessages().size(), 2);
        QCOMPARE(store.conciergeMessages().at(1).role, Role::Assistant);
        // The question belongs to the first entry of the service's own list, so the expected text
        // is taken from there and follows any rewording.
        QCOMPARE(store.conciergeMessages().at(1).text, LocalConciergeService::qa().at(0).answer);
    }
};

// Needs no widgets, so it creates a QCoreApplication and runs without a display. The .moc include
// is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestWelcomeStore)
#include "tst_welcome_store.moc"
