#include "support/welcome_test_support.h"

#include "welcome/chapter_content.h"
#include "welcome/welcome_chapter.h"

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
        QTest::newRow("welcome") << WelcomeChapter(WelcomeChapter::welcome) << 2
                                 << std::optional(CTA{"Let's set up", Kind::next})
                                 << QStringList{"Read the full docs at site.quorumdesk.example:8443/docs", site("/docs/")};
        QTest::newRow("connectPrimary") << WelcomeChapter(WelcomeChapter::connectPrimary) << 3
                                        << std::optional(CTA{"Connect Google account", Kind::openAddIdentity})
                                        << QStringList{"Docs: Connecting identities", site("/docs/identities.html")};
        QTest::newRow("connectSecondary") << WelcomeChapter(WelcomeChapter::connectSecondary) << 2
                                          << std::optional(CTA{"Add another account", Kind::openAddIdentity})
                                          << QStringList{};
        QTest::newRow("pickCalendars") << WelcomeChapter(WelcomeChapter::pickCalendars) << 3
                                       << std::optional(CTA{"Open Calendars picker", Kind::openCalendarPicker})
                                       << QStringList{"Docs: Calendar selection", site("/docs/work-mirror.html")};
        QTest::newRow("doubleBook") << WelcomeChapter(WelcomeChapter::doubleBook) << 3 << std::optional<CTA>()
                                    << QStringList{"Docs: Cross-calendar blockers", site("/docs/work-mirror.html")};
        QTest::newRow("oneCalendar") << WelcomeChapter(WelcomeChapter::oneCalendar) << 3
                                     << std::optional(CTA{"Open Calendars picker", Kind::openCalendarPicker})
                                     << QStringList{"Docs: Work-calendar mirror", site("/docs/work-mirror.html")};
        QTest::newRow("eventTypes") << WelcomeChapter(WelcomeChapter::eventTypes) << 3
                                    << std::optional(CTA{"Open Event Types", Kind::openEventTypes})
                                    << QStringList{"Docs: Event types &amp; booking links",
                                                   site("/docs/event-types.html")};
        QTest::newRow("shareTest") << WelcomeChapter(WelcomeChapter::shareTest) << 3
                                   << std::optional(CTA{"Copy my first link", Kind::copyBookingLink}) << QStringList{};
        QTest::newRow("yourPath") << WelcomeChapter(WelcomeChapter::yourPath) << 0 << std::optional<CTA>()
                                  << QStringList{};
        QTest::newRow("groupPolls") << WelcomeChapter(WelcomeChapter::groupPolls) << 4
                                    << std::optional(CTA{"Open the Polls window", Kind::openPollWindow})
                                    << QStringList{"Docs: Group polls", site("/docs/polls.html")};
        QTest::newRow("aiFeatures")
            << WelcomeChapter(WelcomeChapter::aiFeatures) << 3
            << std::optional(CTA{"Get an Anthropic key", Action::openURL(ChapterContentBuilder::anthropicConsoleURL())})
            << QStringList{"Docs: AI features &amp; Anthropic key", site("/docs/ai-features.html")};
        QTest::newRow("gettingHelp") << WelcomeChapter(WelcomeChapter::gettingHelp) << 3
                                     << std::optional(CTA{"Open the docs", Action::openURL(site("/docs/"))})
                                     << QStringList{"Contact support", site("/contact.html")};
        QTest::newRow("ready") << WelcomeChapter(WelcomeChapter::ready) << 2
                               << std::optional(CTA{"Finish tour", Kind::finish})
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
        const ChapterContent page = ChapterContentBuilder::content(WelcomeChapter::pricing);
        QVERIFY(page.primaryCTA.has_value());
        QCOMPARE(page.primaryCTA->action.kind(), Kind::openURL);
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
                const bool calloutHere = chapter == WelcomeChapter::welcome && i == 1;
                QVERIFY2(section.callout.has_value() == calloutHere, qPrintable(section.heading));
                const bool bulletsHere = i == 0
                    && (chapter == WelcomeChapter::welcome || chapter == WelcomeChapter::connectPrimary
                        || chapter == WelcomeChapter::aiFeatures);
                QVERIFY2(section.bullets.isEmpty() != bulletsHere, qPrintable(section.heading));
            }
        }

        const ChapterContent welcome = ChapterContentBuilder::content(WelcomeChapter::welcome);
        QCOMPARE(welcome.title, QStringLiteral("Quorumdesk — scheduling without the calendar chaos."));
        QCOMPARE(welcome.sections.at(0).heading, QStringLiteral("How this works"));
        QCOMPARE(welcome.sections.at(0).bullets,
                 (QStringList{"Steps 2–8: setup (~5 min total)", "Step 9: choose what to explore next",
                              "Steps 10–13: features + pricing + help"}));
        QCOMPARE(welcome.sections.at(1).heading, QStringLiteral("The Concierge is here for you"));
        QCOMPARE(*welcome.sections.at(1).callout,
                 QStringLiteral("Skippable — turn the tour off from the toggle at the bottom of the sidebar."));

        QCOMPARE(ChapterContentBuilder::content(WelcomeChapter::connectPrimary).sections.at(0).bullets,
                 (QStringList{"Gmail — send calendar invites", "Calendar — create and update meetings you book",
                              "Drive — optional, for auto-sharing Google Docs in follow-up emails"}));
        const ChapterContent ai = ChapterContentBuilder::content(WelcomeChapter::aiFeatures);
        QCOMPARE(ai.sections.at(0).body, QStringLiteral("Only messaging around your polls — never event contents."));
        QCOMPARE(ai.sections.at(0).bullets,
                 (QStringList{"Nudge emails to voters who haven't responded",
                              "Close announcements that become the invite description",
                              "Follow-up emails with framing for your audience"}));
    }

    void bookingAddressExampleNamesTheSite()
    {
        const ChapterContent page = ChapterContentBuilder::content(WelcomeChapter::eventTypes);
        QVERIFY(page.sections.at(1).body.contains(QStringLiteral("site.quorumdesk.example:8443/b/personal/30min-chat")));
    }

    void actionsCompareByKindAndText()
    {
        QVERIFY(Action::openURL(QStringLiteral("https://a.example/")) == Action::openURL(QStringLiteral("https://a.example/")));
        QVERIFY(!(Action::openURL(QStringLiteral("https://a.example/")) == Action::openURL(QStringLiteral("https://b.example/"))));
        QVERIFY(!(Action::openURL(QStringLiteral("/docs/")) == Action::openDocs(QStringLiteral("/docs/"))));
        QVERIFY(Action(Kind::next) == Action(Kind::next));
        QVERIFY(!(Action(Kind::next) == Action(Kind::finish)));
    }
};

QTEST_GUILESS_MAIN(TestWelcomeChapter)
#include "tst_welcome_chapter.moc"
