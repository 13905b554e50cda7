// The page of a chapter as shown: upper-cased eyebrow, sections with their call-outs and bullets,
// the call-to-action button and the links, texts shown as they stand.

#include "support/welcome_test_support.h"

#include "platform/url_opener.h"
#include "welcome/chapter_content_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using Kind = ChapterContent::CTA::Action::Kind;
using Action = ChapterContent::CTA::Action;

namespace {

QStringList texts(const QWidget &view, const char *name)
{
    QStringList out;
    for (const QLabel *label : view.findChildren<QLabel *>(QLatin1String(name)))
        out << label->text();
    return out;
}

} // namespace

class TestChapterContentView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTestSite(); }
    void cleanup() { UrlOpener::setHandlerForTesting({}); }

    void eyebrowIsUpperCased_data()
    {
        QTest::addColumn<QString>("eyebrow");
        QTest::addColumn<QString>("shown");
        QTest::newRow("dash and digits unchanged") << "Setup — step 1 of 7" << "SETUP — STEP 1 OF 7";
        QTest::newRow("full mapping") << "Straße" << "STRASSE";
        QTest::newRow("ligature") << "ﬁle" << "FILE";
    }

    void eyebrowIsUpperCased()
    {
        QFETCH(QString, eyebrow);
        QTEST(ChapterContentView::eyebrowText(eyebrow), "shown");
    }

    void eyebrowLooksAsDesigned()
    {
        ChapterContentView view(WelcomeChapter::ConnectPrimary, {});
        QCOMPARE(view.eyebrowLabel()->text(), QStringLiteral("SETUP — STEP 1 OF 7"));
        QCOMPARE(view.eyebrowLabel()->font().letterSpacing(), 0.5);
        QCOMPARE(view.eyebrowLabel()->font().letterSpacingType(), QFont::AbsoluteSpacing);
        QCOMPARE(view.eyebrowLabel()->textFormat(), Qt::PlainText);
    }

    void pageParts_data()
    {
        QTest::addColumn<WelcomeChapter>("chapter");
        QTest::addColumn<int>("sections");
        QTest::addColumn<QStringList>("callouts");
        QTest::addColumn<int>("bullets");
        QTest::addColumn<QString>("cta");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("welcome") << WelcomeChapter(WelcomeChapter::Welcome) << 2
                                 << QStringList{"Skippable — turn the tour off from the toggle at the bottom of the sidebar."}
                                 << 3 << "Let's set up"
                                 << QStringList{"Read the full docs at site.quorumdesk.example:8443/docs"};
        QTest::newRow("your path: headline only") << WelcomeChapter(WelcomeChapter::YourPath) << 0 << QStringList{}
                                                  << 0 << "" << QStringList{};
        QTest::newRow("double-booking: no button") << WelcomeChapter(WelcomeChapter::DoubleBook) << 3 << QStringList{}
                                                   << 0 << "" << QStringList{"Docs: Cross-calendar blockers"};
        QTest::newRow("entity shown literally") << WelcomeChapter(WelcomeChapter::EventTypes) << 3 << QStringList{} << 0
                                                << "Open Event Types"
                                                << QStringList{"Docs: Event types &amp; booking links"};
        QTest::newRow("AI") << WelcomeChapter(WelcomeChapter::AiFeatures) << 3 << QStringList{} << 3
                            << "Get an Anthropic key" << QStringList{"Docs: AI features &amp; Anthropic key"};
    }

    void pageParts()
    {
        QFETCH(WelcomeChapter, chapter);
        QFETCH(QString, cta);
        ChapterContentView view(chapter, {});
        const ChapterContent page = ChapterContentBuilder::content(chapter);
        QCOMPARE(view.titleLabel()->text(), page.title);
        QCOMPARE(view.ledeLabel()->text(), page.lede);
        QTEST(int(texts(view, "heading").size()), "sections");
        QTEST(texts(view, "calloutText"), "callouts");
        QTEST(int(texts(view, "bullet").size()), "bullets");
        QCOMPARE(view.ctaButton() ? view.ctaButton()->text() : QString(), cta);
        QTEST(texts(view, "linkLabel"), "links");
        for (const QLabel *label : view.findChildren<QLabel *>()) {
            if (label->pixmap().isNull()) // symbols are pictures
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    void buttonPassesItsActionAndLinksOpenThemselves()
    {
        QList<QUrl> opened;
        UrlOpener::setHandlerForTesting([&](const QUrl &url) {
            opened << url;
            return true;
        });
        QList<Action> actions;
        ChapterContentView view(WelcomeChapter::AiFeatures, [&](const Action &action) { actions << action; });
        view.ctaButton()->click();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first().kind(), Kind::OpenUrl);
        QCOMPARE(actions.first().text(), ChapterContentBuilder::anthropicConsoleURL());
        QVERIFY(opened.isEmpty()); // the window decides what a call to action does

        QCOMPARE(view.linkButtons().size(), 1);
        view.linkButtons().first()->click();
        QCOMPARE(actions.size(), 1); // a link never goes through the window
        QCOMPARE(opened, (QList<QUrl>{QUrl(QLatin1String(testSiteOrigin()) + QLatin1String("/docs/ai-features.html"))}));

        ChapterContentView welcome(WelcomeChapter::Welcome, [&](const Action &action) { actions << action; });
        welcome.ctaButton()->click();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.last().kind(), Kind::Next);
    }
};

QTEST_MAIN(TestChapterContentView)
#include "tst_chapter_content_view.moc"
