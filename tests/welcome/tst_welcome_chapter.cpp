#include "support/welcome_test_support.h"

#include "welcome/chapter_content.h"
#include "welcome/welcome_chapter.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>

using Kind = ChapterContent::CTA::Action::Kind;
using Action = ChapterContent::CTA::Action;

Q_DECLARE_METATYPE(std::optional<ChapterContent::CTA>)

class TestWelcomeChapter : public QObject {
    Q_OBJECT

    static QString site(const char *path) { return QLatin1String(testSiteOrigin()) + QLatin1String(path); }

private slots:
    void initTestCase() { useTestSite(); }

    void chaptersInTourOrder_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("minutes");
        const struct {
            const char *raw, *title, *symbol;
            int minutes;
        } rows[] = {
            {"welcome", "Welcome to Quorumdesk", "hand.wave", 1},
            {"connectPrimary", "Connect your Google account", "person.crop.circle.badge.plus", 2},
            {"connectSecondary", "Add another account", "person.2", 2},
            {"pickCalendars", "Pick which calendars count", "list.bullet.rectangle", 2},
            {"doubleBook", "Prevent double-booking", "shield.lefthalf.filled", 2},
            {"oneCalendar", "See everything in one place", "square.stack.3d.up", 2},
            {"eventTypes", "Create your first booking link", "link", 2},
            {"shareTest", "Share and test your link", "paperplane", 1},
            {"yourPath", "What brought you here?", "signpost.right", 1},
            {"groupPolls", "Group polls", "chart.bar", 3},
            {"aiFeatures", "AI features", "sparkles", 2},
            {"pricing", "Pricing", "creditcard", 2},
            {"gettingHelp", "Getting help", "questionmark.circle", 1},
            {"ready", "You're set", "checkmark.seal", 1},
        };
        int index = 0;
        for (const auto &row : rows) {
            QTest::newRow(row.raw) << index++ << QString::fromUtf8(row.raw) << QString::fromUtf8(row.title)
                                   << QString::fromUtf8(row.symbol) << row.minutes;
        }
    }

    void chaptersInTourOrder()
    {
        QFETCH(int, index);
        QFETCH(QString, raw);
        QCOMPARE(WelcomeChapter::allCases().size(), 14);
        const WelcomeChapter chapter = WelcomeChapter::allCases().at(index);
        QCOMPARE(chapter.index(), index);
        QCOMPARE(chapter.rawValue(), raw);
        QCOMPARE(chapter.id(), raw);
        QTEST(chapter.title(), "title");
        QTEST(chapter.sidebarSymbol(), "symbol");
        QTEST(chapter.minutes(), "minutes");
        // The stored raw value brings back the same chapter.
        const std::optional<WelcomeChapter> back = WelcomeChapter::fromRawValue(raw);
        QVERIFY(back.has_value());
        QCOMPARE(*back, chapter);
        QCOMPARE(qHash(*back), qHash(chapter));
    }

    void unknownRawValuesNameNoChapter_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::newRow("capitalised") << QStringLiteral("Welcome");
        QTest::newRow("upper case") << QStringLiteral("GROUPPOLLS");
        QTest::newRow("empty") << QString();
        QTest::newRow("trailing space") << QStringLiteral("ready ");
        QTest::newRow("sidebar title") << QStringLiteral("Group polls");
        QTest::newRow("index") << QStringLiteral("3");
    }

    void unknownRawValuesNameNoChapter()
    {
        QFETCH(QString, raw);
        QVERIFY(!WelcomeChapter::fromRawValue(raw).has_value());
    }

    void everyPageHasHeadlineAndIsRebuiltEqual()
    {
        QSet<QString> titles;
        for (const WelcomeChapter chapter : WelcomeChapter::allCases()) {
            const ChapterContent page = ChapterContentBuilder::content(chapter);
            QVERIFY2(!page.eyebrow.isEmpty() && !page.title.isEmpty() && !page.lede.isEmpty(),
                     qPrintable(chapter.rawValue()));
            QVERIFY(page == ChapterContentBuilder::content(chapter));
            titles.insert(page.title);
            for (const ChapterContent::SecondaryLink &link : page.secondaryLinks) {
                const QUrl url(link.url, QUrl::StrictMode);
                QVERIFY2(url.isValid() && link.url.startsWith(QLatin1String(testSiteOrigin()) + u'/'),
                         qPrintable(link.url));
            }
        }
        QCOMPARE(titles.size(), 14); // no page borrowed another's copy
    }

    void pageShapes_data()
    {
        QTest::addColumn<WelcomeChapter>("chapter");
        QTest::addColumn<int>("sections");
        QTest::addColumn<std::optional<ChapterContent::CTA>>("cta");
        QTest::addColumn<QStringList>("links"); // label, url, label, url...

        using CTA = ChapterContent::CTA;
        QTest::newRow("welcome") << WelcomeChapter(WelcomeChapter::Welcome) << 2
                                 << std::optional(CTA{"Let's set up", Kind::Next})
                                 << QStringList{"Read the full docs at site.quorumdesk.example:8443/docs", site("/docs/")};
        QTest::newRow("connectPrimary") << WelcomeChapter(WelcomeChapter::ConnectPrimary) << 3
                                        << std::optional(CTA{"Connect Google account", Kind::OpenAddIdentity})
                                        << QStringList{"Docs: Connecting identities", site("/docs/identities.html")};
        QTest::newRow("connectSecondary") << WelcomeChapter(WelcomeChapter::ConnectSecondary) << 2
                                          << std::optional(CTA{"Add another account", Kind::OpenAddIdentity})
                                          << QStringList{};
        QTest::newRow("pickCalendars") << WelcomeChapter(WelcomeChapter::PickCalendars) << 3
                                       << std::optional(CTA{"Open Calendars picker", Kind::OpenCalendarPicker})
                                       << QStringList{"Docs: Calendar selection", site("/docs/work-mirror.html")};
        QTest::newRow("doubleBook") << WelcomeChapter(WelcomeChapter::DoubleBook) << 3 << std::optional<CTA>()
                                    << QStringList{"Docs: Cross-calendar blockers", site("/docs/work-mirror.html")};
        QTest::newRow("oneCalendar") << WelcomeChapter(WelcomeChapter::OneCalendar) << 3
                                     << std::optional(CTA{"Open Calendars picker", Kind::OpenCalendarPicker})
                                     << QStringList{"Docs: Work-calendar mirror", site("/docs/work-mirror.html")};
        QTest::newRow("eventTypes") << WelcomeChapter(WelcomeChapter::EventTypes) << 3
                                    << std::optional(CTA{"Open Event Types", Kind::OpenEventTypes})
                                    << QStringList{"Docs: Event types &amp; booking links",
                                                   site("/docs/event-types.html")};
        QTest::newRow("shareTest") << WelcomeChapter(WelcomeChapter::ShareTest) << 3
                                   << std::optional(CTA{"Copy my first link", Kind::CopyBookingLink}) << QStringList{};
        QTest::newRow("yourPath") << WelcomeChapter(WelcomeChapter::YourPath) << 0 << std::optional<CTA>()
                                  << QStringList{};
        QTest::newRow("groupPolls") << WelcomeChapter(WelcomeChapter::GroupPolls) << 4
                                    << std::optional(CTA{"Open the Polls window", Kind::OpenPollWindow})
                                    << QStringList{"Docs: Group polls", site("/docs/polls.html")};
        QTest::newRow("aiFeatures")
            << WelcomeChapter(WelcomeChapter::AiFeatures) << 3
            << std::optional(CTA{"Get an Anthropic key", Action::openURL(ChapterContentBuilder::anthropicConsoleURL())})
            << QStringList{"Docs: AI features &amp; Anthropic key", site("/docs/ai-features.html")};
        QTest::newRow("gettingHelp") << WelcomeChapter(WelcomeChapter::GettingHelp) << 3
                                     << std::optional(CTA{"Open the docs", Action::openURL(site("/docs/"))})
                                     << QStringList{"Contact support", site("/contact.html")};
        QTest::newRow("ready") << WelcomeChapter(WelcomeChapter::Ready) << 2
                               << std::optional(CTA{"Finish tour", Kind::Finish})
                               << QStringList{"See what's new (changelog)", site("/changelog.html")};
    }

    void pageShapes()
    {
        QFETCH(WelcomeChapter, chapter);
        QFETCH(std::optional<ChapterContent::CTA>, cta);
        QFETCH(QStringList, links);
        const ChapterContent page = ChapterContentBuilder::content(chapter);
        QTEST(int(page.sections.size()), "sections");
        QCOMPARE(page.primaryCTA.has_value(), cta.has_value());
        if (cta) {
            QCOMPARE(page.primaryCTA->label, cta->label);
            QVERIFY(page.primaryCTA->action == cta->action);
        }
        QStringList actual;
        for (const ChapterContent::SecondaryLink &link : page.secondaryLinks)
            actual << link.label << link.url;
        QCOMPARE(actual, links);
    }

    void pricingLinksIntoTheSite()
    {
        // Its copy is ours to choose; what matters is a call to action onto the site and no links.
        const ChapterContent page = ChapterContentBuilder::content(WelcomeChapter::Pricing);
        QVERIFY(page.primaryCTA.has_value());
        QCOMPARE(page.primaryCTA->action.kind(), Kind::OpenUrl);
        QVERIFY(page.primaryCTA->action.text().startsWith(QLatin1String(testSiteOrigin()) + u'/'));
        QVERIFY(!page.primaryCTA->label.isEmpty());
        QVERIFY(page.secondaryLinks.isEmpty());
    }

    void calloutsAndBulletsOnlyWhereGiven()
    {
        for (const WelcomeChapter chapter : WelcomeChapter::allCases()) {
            const ChapterContent page = ChapterContentBuilder::content(chapter);
            for (int i = 0; i < page.sections.size(); ++i) {
                const ChapterContent::Section &section = page.sections.at(i);
                const bool calloutHere = chapter == WelcomeChapter::Welcome && i == 1;
                QVERIFY2(section.callout.has_value() == calloutHere, qPrintable(section.heading));
                const bool bulletsHere = i == 0
                    && (chapter == WelcomeChapter::Welcome || chapter == WelcomeChapter::ConnectPrimary
                        || chapter == WelcomeChapter::AiFeatures);
                QVERIFY2(section.bullets.isEmpty() != bulletsHere, qPrintable(section.heading));
            }
        }

        const ChapterContent welcome = ChapterContentBuilder::content(WelcomeChapter::Welcome);
        QCOMPARE(welcome.title, QStringLiteral("Quorumdesk — scheduling without the calendar chaos."));
        QCOMPARE(welcome.sections.at(0).heading, QStringLiteral("How this works"));
        QCOMPARE(welcome.sections.at(0).bullets,
                 (QStringList{"Steps 2–8: setup (~5 min total)", "Step 9: choose what to explore next",
                              "Steps 10–13: features + pricing + help"}));
        QCOMPARE(welcome.sections.at(1).heading, QStringLiteral("The Concierge is here for you"));
        QCOMPARE(*welcome.sections.at(1).callout,
                 QStringLiteral("Skippable — turn the tour off from the toggle at the bottom of the sidebar."));

        QCOMPARE(ChapterContentBuilder::content(WelcomeChapter::ConnectPrimary).sections.at(0).bullets,
                 (QStringList{"Gmail — send calendar invites", "Calendar — create and update meetings you book",
                              "Drive — optional, for auto-sharing Google Docs in follow-up emails"}));
        const ChapterContent ai = ChapterContentBuilder::content(WelcomeChapter::AiFeatures);
        QCOMPARE(ai.sections.at(0).body, QStringLiteral("Only messaging around your polls — never event contents."));
        QCOMPARE(ai.sections.at(0).bullets,
                 (QStringList{"Nudge emails to voters who haven't responded",
                              "Close announcements that become the invite description",
                              "Follow-up emails with framing for your audience"}));
    }

    void bookingAddressExampleNamesTheSite()
    {
        const ChapterContent page = ChapterContentBuilder::content(WelcomeChapter::EventTypes);
        QVERIFY(page.sections.at(1).body.contains(QStringLiteral("site.quorumdesk.example:8443/b/personal/30min-chat")));
    }

    void pageHeadlines_data()
    {
        QTest::addColumn<WelcomeChapter>("chapter");
        QTest::addColumn<QString>("eyebrow");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("headings");
        const struct {
            WelcomeChapter::Case chapter;
            const char *eyebrow, *title;
            QStringList headings;
        } rows[] = {
            {WelcomeChapter::Welcome, "5-minute setup", "Quorumdesk — scheduling without the calendar chaos.",
             {"How this works", "The Concierge is here for you"}},
            {WelcomeChapter::ConnectPrimary, "Setup — step 1 of 7", "Connect your primary Google account.",
             {"What you'll grant", "Nothing leaks", "How the flow works"}},
            {WelcomeChapter::ConnectSecondary, "Setup — step 2 of 7 (optional)", "Add another Google account.",
             {"Why you'd want this", "Only have one Google account?"}},
            {WelcomeChapter::PickCalendars, "Setup — step 3 of 7", "Pick which calendars count.",
             {"The default is: everything counts", "Common ones to uncheck", "You can change this later"}},
            {WelcomeChapter::DoubleBook, "Setup — step 4 of 7", "Prevent double-booking across accounts.",
             {"What actually happens", "Only visible to you", "Turn it on with the toggle below"}},
            // "one Mac calendar" in the desktop's words.
            {WelcomeChapter::OneCalendar, "Setup — step 5 of 7", "See everything in one local calendar.",
             {"Why bother", "How to set the destination", "Every mirrored event carries traceability"}},
            {WelcomeChapter::EventTypes, "Setup — step 6 of 7", "Create your first booking link.",
             {"The essentials", "One link per identity per event type", "Add buffer time to avoid back-to-backs"}},
            {WelcomeChapter::ShareTest, "Setup — step 7 of 7", "Share your link (and test it).",
             {"Copy your link", "What you'll see as a guest", "Then cancel the test booking"}},
            {WelcomeChapter::YourPath, "Setup done — now tailor what's next", "What brought you here?", {}},
            {WelcomeChapter::GroupPolls, "Feature — for meetings with 3+ people", "Run a group poll.",
             {"How it works", "Nudge with a click", "Close and invite in one step", "Follow up with a shared doc"}},
            {WelcomeChapter::AiFeatures, "Feature — AI that saves keystrokes, not surprises you with bills",
             "Bring your own Claude key.", {"What Claude drafts", "Get an Anthropic key", "Paste it into Quorumdesk"}},
            {WelcomeChapter::Pricing, "Plans", "Pricing that follows you, not your calendars.",
             {"One plan, every identity", "AI costs stay yours"}},
            {WelcomeChapter::GettingHelp, "When you get stuck", "Getting help.",
             {"Talk to us", "Search the docs", "Restart this tour any time"}},
            {WelcomeChapter::Ready, "You're set", "That's the tour.",
             {"Feedback shapes what we build next", "See what's new"}},
        };
        for (const auto &row : rows) {
            const WelcomeChapter chapter(row.chapter);
            QTest::newRow(qPrintable(chapter.rawValue()))
                << chapter << QString::fromUtf8(row.eyebrow) << QString::fromUtf8(row.title) << row.headings;
        }
    }

    void pageHeadlines()
    {
        QFETCH(WelcomeChapter, chapter);
        const ChapterContent page = ChapterContentBuilder::content(chapter);
        QTEST(page.eyebrow, "eyebrow");
        QTEST(page.title, "title");
        QStringList headings;
        for (const ChapterContent::Section &section : page.sections)
            headings << section.heading;
        QTEST(headings, "headings");
    }

    void quotedBodiesSayTrayIcon_data()
    {
        QTest::addColumn<WelcomeChapter>("chapter");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("body");
        QTest::newRow("calendars later") << WelcomeChapter(WelcomeChapter::PickCalendars) << 2
                                         << "Tray icon → Calendars… any time.";
        QTest::newRow("restart the tour")
            << WelcomeChapter(WelcomeChapter::GettingHelp) << 2
            << "Tray icon → Help → Show welcome tour. Or turn it off entirely with the toggle in this sidebar.";
    }

    void quotedBodiesSayTrayIcon()
    {
        QFETCH(WelcomeChapter, chapter);
        QFETCH(int, section);
        QTEST(ChapterContentBuilder::content(chapter).sections.at(section).body, "body");
    }

    void noTextNamesTheOtherPlatform()
    {
        // The other desktop's places and programs, in the words a text would use for them.
        const QRegularExpression foreign(QStringLiteral(
            "\\bMac\\b|Menubar|menu bar|Finder|iCloud|System Settings|Calendar\\.app|Internet Accounts|EventKit|⌘|command-R"));
        for (const WelcomeChapter chapter : WelcomeChapter::allCases()) {
            const ChapterContent page = ChapterContentBuilder::content(chapter);
            QStringList all{page.eyebrow, page.title, page.lede};
            for (const ChapterContent::Section &section : page.sections)
                all << section.heading << section.body << section.callout.value_or(QString()) << section.bullets;
            if (page.primaryCTA)
                all << page.primaryCTA->label;
            for (const ChapterContent::SecondaryLink &link : page.secondaryLinks)
                all << link.label;
            for (const QString &text : std::as_const(all))
                QVERIFY2(!foreign.match(text).hasMatch(), qPrintable(chapter.rawValue() + QStringLiteral(": ") + text));
        }
    }
};

QTEST_GUILESS_MAIN(TestWelcomeChapter)
#include "tst_welcome_chapter.moc"
