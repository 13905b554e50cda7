#include "support/welcome_test_support.h"

#include "backend/app_config.h"
#include "welcome/chapter_content.h"
#include "welcome/local_concierge_service.h"
#include "welcome/remote_concierge_service.h"

#include <QElapsedTimer>
#include <QTest>


namespace {

constexpr int fallbackAnswer = -1;

// The bank entry (1-based, as people count them) whose answer `text` is, or fallbackAnswer.
int entryOf(const QString &text)
{
    const QList<LocalConciergeService::QAEntry> &bank = LocalConciergeService::qa();
    for (int i = 0; i < bank.size(); ++i) {
        if (bank.at(i).answer == text)
            return i + 1;
    }
    return fallbackAnswer;
}

} // namespace

class TestConciergeService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTestSite(); }

    void bankIsElevenLowerCaseEntries()
    {
        const QList<LocalConciergeService::QAEntry> &bank = LocalConciergeService::qa();
        QCOMPARE(bank.size(), 11);
        QSet<QString> answers;
        for (const LocalConciergeService::QAEntry &entry : bank) {
            QVERIFY(!entry.matches.isEmpty());
            // An upper-case keyword could never match a lower-cased question.
            for (const QString &keyword : entry.matches)
                QCOMPARE(keyword, keyword.toLower());
            answers.insert(entry.answer);
        }
        QCOMPARE(answers.size(), 11);
        QCOMPARE(bank.at(0).matches, (QStringList{"identity", "identities", "multiple google", "multiple account"}));
        QCOMPARE(bank.at(5).matches, (QStringList{"claude", "ai", "anthropic", "api key", "byo"}));
        QCOMPARE(bank.at(10).matches, (QStringList{"turn off", "disable", "hide tour", "stop showing"}));
    }

    void keywordMatching_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("entry");

        QTest::newRow("identity") << "What's an identity?" << 1;
        QTest::newRow("plural keyword") << "how many identities can I have" << 1;
        QTest::newRow("two-word keyword") << "can I use multiple google logins" << 1;
        QTest::newRow("event type") << "how do I make an event type" << 2;
        QTest::newRow("booking link") << "where is my booking link" << 2;
        QTest::newRow("poll") << "How do polls work?" << 3;
        QTest::newRow("hyphen defeats work calendar, mirror wins") << "What does the work-calendar mirror do?" << 4;
        QTest::newRow("blocker") << "what is a blocker" << 5;
        QTest::newRow("double book with a space") << "how do I stop double book situations" << 5;
        QTest::newRow("double-book with a hyphen") << "how do I stop double-booking" << fallbackAnswer;
        QTest::newRow("anthropic") << "Where do I paste my Anthropic key?" << 6;
        // Short keywords count only as words of their own (or their plural): "ai" inside email,
        // detail, wait, available or explain is not the AI feature.
        QTest::newRow("email is not ai") << "can I email support" << 10;
        QTest::newRow("ai inside detail") << "show me the detail" << fallbackAnswer;
        QTest::newRow("ai inside wait, available, explain") << "explain why I wait, is it available" << fallbackAnswer;
        QTest::newRow("ai as a word") << "is the AI expensive?" << 6;
        QTest::newRow("ai before punctuation") << "what do the AI's drafts say" << 6;
        QTest::newRow("byo as a word") << "is it BYO?" << 6;
        QTest::newRow("capitals") << "IS MY DATA SAFE?" << 7;
        QTest::newRow("store inside restore") << "restore my settings" << fallbackAnswer;
        QTest::newRow("data inside database") << "which database do you use" << fallbackAnswer;
        QTest::newRow("store as a word") << "do you store my calendar?" << 7;
        QTest::newRow("safe inside unsafe") << "is that unsafe" << fallbackAnswer;
        QTest::newRow("mirror beats mirror not working") << "my mirror not working" << 4;
        QTest::newRow("no events") << "I see no events" << 8;
        QTest::newRow("poll beats empty poll") << "my empty poll" << 3;
        QTest::newRow("past slot") << "voters see a past slot" << 9;
        QTest::newRow("help") << "help me" << 10;
        QTest::newRow("help inside helpful") << "be helpful" << fallbackAnswer;
        QTest::newRow("plural of a short keyword") << "emails about polls" << 3;
        QTest::newRow("poll inside a longer word") << "pollen season" << fallbackAnswer;
        QTest::newRow("turn off") << "how do I turn off the tour" << 11;
        QTest::newRow("earlier entry wins over later keyword") << "turn off the mirror" << 4;
        QTest::newRow("no keyword") << "Do you see my meeting titles?" << fallbackAnswer;
        QTest::newRow("empty") << "" << fallbackAnswer;
        QTest::newRow("longer keywords ignore word boundaries") << "nonidentityish" << 1;
    }

    void keywordMatching()
    {
        QFETCH(QString, question);
        QTEST(entryOf(LocalConciergeService::reply(question, WelcomeChapter::Welcome)), "entry");
    }

    void everyKeywordAnswers_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("entry");
        // Each keyword asked alone, and the entry the assistant answers with: its own, or an earlier
        // entry whose keyword it holds ("mirror not working" holds "mirror").
        const struct {
            const char *keyword;
            int entry;
        } rows[] = {
            {"identity", 1}, {"identities", 1}, {"multiple google", 1}, {"multiple account", 1},
            {"event type", 2}, {"booking link", 2}, {"share link", 2},
            {"poll", 3}, {"group meeting", 3},
            {"work calendar", 4}, {"work mirror", 4}, {"one calendar", 4}, {"mirror", 4},
            {"blocker", 5}, {"double book", 5}, {"cross calendar", 5}, {"prevent overlap", 5},
            {"claude", 6}, {"ai", 6}, {"anthropic", 6}, {"api key", 6}, {"byo", 6},
            {"privacy", 7}, {"data", 7}, {"store", 7}, {"server", 7}, {"safe", 7},
            {"missing event", 8}, {"not syncing", 8}, {"mirror not working", 4}, {"no events", 8},
            {"past slot", 9}, {"old slot", 9}, {"empty poll", 3}, {"no times", 9},
            {"help", 10}, {"support", 10}, {"contact", 10}, {"email", 10},
            {"turn off", 11}, {"disable", 11}, {"hide tour", 11}, {"stop showing", 11},
        };
        int count = 0;
        for (const auto &row : rows) {
            QTest::newRow(row.keyword) << QString::fromUtf8(row.keyword) << row.entry;
            ++count;
        }
        int inBank = 0;
        for (const LocalConciergeService::QAEntry &entry : LocalConciergeService::qa())
            inBank += int(entry.matches.size());
        QCOMPARE(count, inBank); // every keyword of the bank has its row
    }

    void everyKeywordAnswers()
    {
        QFETCH(QString, keyword);
        QFETCH(int, entry);
        // The keyword is one of that entry's own, or shadowed by an earlier one.
        bool listed = false;
        for (const LocalConciergeService::QAEntry &e : LocalConciergeService::qa())
            listed = listed || e.matches.contains(keyword);
        QVERIFY(listed);
        QCOMPARE(entryOf(LocalConciergeService::reply(keyword, WelcomeChapter::Welcome)), entry);
        QCOMPARE(entryOf(LocalConciergeService::reply(keyword.toUpper(), WelcomeChapter::Ready)), entry);
    }

    void fallbackDescribesTheCurrentChapter_data()
    {
        QTest::addColumn<WelcomeChapter>("chapter");
        QTest::addColumn<QString>("docs");
        QTest::newRow("first link") << WelcomeChapter(WelcomeChapter::GroupPolls)
                                    << QLatin1String(testSiteOrigin()) + QLatin1String("/docs/polls.html");
        QTest::newRow("page without links") << WelcomeChapter(WelcomeChapter::Pricing)
                                            << QLatin1String(testSiteOrigin()) + QLatin1String("/docs/");
        QTest::newRow("welcome") << WelcomeChapter(WelcomeChapter::Welcome)
                                 << QLatin1String(testSiteOrigin()) + QLatin1String("/docs/");
    }

    void fallbackDescribesTheCurrentChapter()
    {
        QFETCH(WelcomeChapter, chapter);
        QFETCH(QString, docs);
        const QString expected =
            QStringLiteral("I'm not sure how to answer that yet — I'm a lightweight assistant during the tour.\n\n"
                           "This chapter (")
            + chapter.title() + QStringLiteral(") is about: ") + ChapterContentBuilder::content(chapter).lede
            + QStringLiteral("\n\nThe full docs cover it here: ") + docs
            + QStringLiteral("\n\nYou can also email ") + AppConfig::supportEmail()
            + QStringLiteral(" — a human replies within a business day.");
        QCOMPARE(LocalConciergeService::reply(QStringLiteral("Do you see my meeting titles?"), chapter), expected);
    }

    // The support mailbox is the build's setting wherever the tour or the concierge names it.
    void supportAddressIsTheBuildSetting()
    {
        const QString mailbox = AppConfig::supportEmail();
        QVERIFY(!mailbox.isEmpty());
        const ChapterContent help = ChapterContentBuilder::content(WelcomeChapter::GettingHelp);
        QVERIFY(help.sections.first().body.startsWith(QStringLiteral("Write to ") + mailbox + QLatin1Char(' ')));
        QVERIFY(LocalConciergeService::qa().at(9).answer.contains(QStringLiteral(" write to ") + mailbox + QLatin1Char(';')));
        QVERIFY(LocalConciergeService::fallback(WelcomeChapter::Ready).contains(QStringLiteral("email ") + mailbox + QLatin1Char(' ')));
    }

    void fallbackNamesTheSidebarTitle()
    {
        QVERIFY(LocalConciergeService::fallback(WelcomeChapter::Welcome)
                    .contains(QStringLiteral("This chapter (Welcome to Quorumdesk) is about: ")));
    }

    void answerComesOnlyAfterThePause()
    {
        LocalConciergeService service;
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<QString> task = service.answer(QStringLiteral("What's an identity?"), WelcomeChapter::Welcome);
        QVERIFY(!task.isReady());
        const QString answer = QCoro::waitFor(task);
        QVERIFY(clock.elapsed() >= LocalConciergeService::pause.count());
        QCOMPARE(answer, LocalConciergeService::qa().at(0).answer);
    }

    void remoteServiceAnswersLikeTheLocalOne()
    {
        RemoteConciergeService remote(QUrl(QStringLiteral("https://concierge.example")),
                                      [] { return std::optional<QString>(QStringLiteral("token")); });
        for (const QString &question : {QStringLiteral("privacy?"), QStringLiteral("meeting titles?")}) {
            QCOMPARE(QCoro::waitFor(remote.answer(question, WelcomeChapter::ShareTest)),
                     LocalConciergeService::reply(question, WelcomeChapter::ShareTest));
        }
    }
};

QTEST_GUILESS_MAIN(TestConciergeService)
#include "tst_concierge_service.moc"
