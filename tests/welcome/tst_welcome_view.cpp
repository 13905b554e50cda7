// The tour window's content: navigation and the Next/Finish rule, the sidebar's marks and
// progress, the track picker, the calls to action, the switch cards, and the window that only
// hides when it closes. Runs on the offscreen platform.

#include "support/tour_fixture.h"

#include "common/desktop_palettes.h"
#include "common/test_deadline.h"

#include "core/signal_hub.h"
#include "feedback/feedback_overlay.h"
#include "platform/url_opener.h"
#include "ui/elided_label.h"
#include "ui/window_host.h"
#include "welcome/chapter_content_view.h"
#include "welcome/concierge_input.h"
#include "welcome/concierge_sidebar.h"
#include "welcome/double_book_inline_toggle.h"
#include "welcome/one_calendar_inline_toggle.h"
#include "welcome/welcome_view.h"
#include "welcome/welcome_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Kind = ChapterContent::CTA::Action::Kind;
using Track = WelcomeStore::TrackChoice;

// Needed before the `track` columns below; this is a separate test program, so it makes its own
// declaration.
Q_DECLARE_METATYPE(std::optional<WelcomeStore::TrackChoice>)

namespace {

// Wraps the enumerator so that it has the type of the WelcomeChapter columns and comparisons. A
// test with a local variable of the same name hides this function and cannot call it there.
WelcomeChapter chapter(WelcomeChapter::Case value)
{
    return WelcomeChapter(value);
}

// isVisibleTo() asks whether a row would show if the view were shown, so the count also works on a
// view that was never opened. The cast is there because Qt takes the ancestor as a non-const
// pointer.
int visibleRows(const WelcomeView &view)
{
    int count = 0;
    for (QAbstractButton *row : view.sidebarRows())
        count += row->isVisibleTo(const_cast<WelcomeView *>(&view)) ? 1 : 0;
    return count;
}


// What the tour window draws cut: texts narrower than they need (a wrapped one narrower than its
// longest word, or shorter than its lines), texts or buttons clipped sideways by what holds them,
// and controls under the comment tab. Elided labels cut with an ellipsis by design.
QStringList cutTexts(QWidget *window)
{
    QStringList faults;
    // Stays null when the window has no overlay, and then both the skipping of the tab and the
    // check for controls beneath it fall away.
    const QWidget *tab = nullptr;
    if (FeedbackOverlay *overlay = FeedbackOverlay::of(window))
        tab = overlay->tab();
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Widgets that are windows themselves, such as popups, are skipped: the ancestors up to
        // `window` do not clip them.
        if (!widget->isVisibleTo(window) || widget == tab || widget->isWindow())
            continue;
        // The tab's own contents lie within its area and would otherwise all be reported as being
        // under it.
        if (tab && tab->isAncestorOf(widget))
            continue;
        const QString name = QString::fromLatin1(widget->metaObject()->className());
        // Clipped sideways by an ancestor (a scroll area's viewport, a column).
        QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
        // Starts as the whole widget and is cut down by each ancestor and finally by the window. A
        // label 200 wide in a viewport 150 wide ends with 150 visible and is reported as "150 of
        // 200".
        QRect visible = shown;
        for (QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget())
            visible &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
        visible &= window->rect();
        QString text;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            text = label->text();
            if (text.isEmpty())
                continue;
            const QFontMetrics metrics(label->font());
            // The space inside margins and frame, which is what the text can really use.
            const int room = label->contentsRect().width();
            if (label->wordWrap()) {
                // The tour's own wrapping labels break a word too long for a line.
                const bool breaksWords = label->inherits("WrappingLabel");
                // A line can break between words but not inside one, so the longest word decides
                // the width needed. One pixel of slack is allowed: with 100 of room, a word of 101
                // passes and one of 102 is a fault.
                for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                    if (!breaksWords && metrics.horizontalAdvance(word) > room + 1)
                        faults << QStringLiteral("word cut: \"%1\" in \"%2\"").arg(word, text);
                // Asks the label how tall its text is at the present width. Here too one pixel may
                // be missing: 39 for a needed 40 passes, 38 does not.
                if (label->height() + 1 < label->heightForWidth(label->width())) {
                    faults << QStringLiteral("lines cut: \"%1\"").arg(text);
                }
            } else {
                // Without wrapping, the text breaks only at its own line ends, so each line is
                // measured alone and not the whole text as one.
                for (const QString &line : text.split(QLatin1Char('\n')))
                    if (metrics.horizontalAdvance(line) > room + 1)
                        faults << QStringLiteral("text cut: \"%1\" (%2 of %3)").arg(line).arg(room).arg(metrics.horizontalAdvance(line));
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty()) {
            text = button->text();
            // The size hint counts the button's padding and icon as well as its text, so it is a
            // stricter measure than the text width.
            if (button->width() < button->sizeHint().width())
                faults << QStringLiteral("button cut: \"%1\" (%2 of %3)").arg(text).arg(button->width()).arg(button->sizeHint().width());
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            text = combo->currentText();
            if (combo->width() < combo->minimumWidth())
                faults << QStringLiteral("box cut: \"%1\"").arg(text);
        } else if (!qobject_cast<ElidedLabel *>(widget) && !qobject_cast<QScrollBar *>(widget)) {
            // Containers, and buttons without text, end here. An elided label or scroll bar that
            // reaches this branch passes on to the position checks without its text being
            // measured.
            continue;
        }
        // Out of view above or below (scrolled away) is not cut.
        if (!visible.isEmpty() && visible.width() < shown.width() && !qobject_cast<QScrollBar *>(widget))
            faults << QStringLiteral("clipped sideways: %1 \"%2\" (%3 of %4)").arg(name, text).arg(visible.width()).arg(shown.width());
        // Uses the visible part, so a control scrolled out of sight does not count even if its
        // position falls behind the tab.
        if (tab && visible.intersects(tab->geometry()))
            faults << QStringLiteral("under the comment tab: %1 \"%2\"").arg(name, text);
    }
    // All faults are gathered and not just the first, so one run names everything that needs
    // fixing.
    return faults;
}
} // namespace

// Most tests build a TourFixture, put the tour in the state they need and then lay a WelcomeView
// over it, so they can press the real controls and read the result from the tour.
class TestWelcomeView : public QObject {
    Q_OBJECT

    QList<QUrl> m_opened;

private slots:
    void initTestCase() { useTestSite(); }

    void init()
    {
        m_opened.clear();
        // Stands in for the desktop's opener: addresses are recorded and reported as opened, so no
        // browser starts during the tests.
        UrlOpener::setHandlerForTesting([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }

    // The handler holds a pointer to this object and is kept in static state, so it is taken out
    // after every test.
    void cleanup() { UrlOpener::setHandlerForTesting({}); }

    void forwardAndBack_data()
    {
        QTest::addColumn<std::optional<Track>>("track");
        QTest::addColumn<WelcomeChapter>("start");
        QTest::addColumn<QString>("forwardTitle");
        QTest::addColumn<bool>("backEnabled");
        QTest::addColumn<WelcomeChapter>("afterForward");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<WelcomeChapter>("afterBack");

        const std::optional<Track> none;
        QTest::newRow("first chapter") << none << chapter(WelcomeChapter::Welcome) << "Next" << false
                                       << chapter(WelcomeChapter::ConnectPrimary) << false << false
                                       << chapter(WelcomeChapter::Welcome);
        QTest::newRow("middle") << none << chapter(WelcomeChapter::YourPath) << "Next" << true
                                << chapter(WelcomeChapter::GroupPolls) << false << false
                                << chapter(WelcomeChapter::ShareTest);
        // Finishing is the one case among these rows that closes the view; Back then starts from
        // Ready again.
        QTest::newRow("last chapter finishes") << none << chapter(WelcomeChapter::Ready) << "Finish tour" << true
                                               << chapter(WelcomeChapter::Ready) << true << true
                                               << chapter(WelcomeChapter::GettingHelp);
        QTest::newRow("1:1 skips the polls") << std::optional(Track::OneOnOne) << chapter(WelcomeChapter::YourPath)
                                             << "Next" << true << chapter(WelcomeChapter::AiFeatures) << false << false
                                             << chapter(WelcomeChapter::ShareTest);
        QTest::newRow("unify skips polls and AI")
            << std::optional(Track::UnifyCalendars) << chapter(WelcomeChapter::YourPath) << "Next" << true
            << chapter(WelcomeChapter::Pricing) << false << false << chapter(WelcomeChapter::ShareTest);
        // Going back from Pricing (index 11) passes over 10 and 9 and lands on YourPath (8).
        QTest::newRow("unify: back over the hidden chapters")
            << std::optional(Track::UnifyCalendars) << chapter(WelcomeChapter::Pricing) << "Next" << true
            << chapter(WelcomeChapter::GettingHelp) << false << false << chapter(WelcomeChapter::YourPath);
        // A chapter the track hides: forward completes without closing, back stays.
        QTest::newRow("on a hidden chapter") << std::optional(Track::OneOnOne) << chapter(WelcomeChapter::GroupPolls)
                                             << "Next" << true << chapter(WelcomeChapter::GroupPolls) << true << false
                                             << chapter(WelcomeChapter::GroupPolls);
        QTest::newRow("everything: last") << std::optional(Track::Everything) << chapter(WelcomeChapter::Ready)
                                          << "Finish tour" << true << chapter(WelcomeChapter::Ready) << true << true
                                          << chapter(WelcomeChapter::GettingHelp);
    }

    void forwardAndBack()
    {
        QFETCH(std::optional<Track>, track);
        QFETCH(WelcomeChapter, start);
        QFETCH(WelcomeChapter, afterForward);
        QFETCH(bool, closed);
        QFETCH(WelcomeChapter, afterBack);

        // Both ways of moving on run against the same row, each with its own fixture, since the
        // first pass changes the tour.
        for (const bool byKey : {false, true}) {
            TourFixture f;
            f.tour->setCurrent(start);
            f.tour->setTrackChoice(track);
            WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
            view.show();
            QTEST(view.forwardButton()->text(), "forwardTitle");
            // The button is disabled only on the first chapter. On a hidden chapter it is enabled
            // although pressing it does not move the tour.
            QTEST(view.backButton()->isEnabled(), "backEnabled");

            if (byKey) // Return from a control that does not take it (the Back button) moves on too.
                QTest::keyClick(view.backButton(), Qt::Key_Return);
            else
                view.forwardButton()->click();
            QCOMPARE(f.tour->current(), afterForward);
            QTEST(f.tour->completed(), "completed");
            // Closing shows as the view no longer being visible, which is why the view had to be
            // shown first.
            QCOMPARE(!view.isVisible(), closed);

            // Puts the tour back, because the step forward may have moved it. The view may be
            // hidden by now, but click() works on a hidden button; on a disabled one it does
            // nothing, which is what keeps Welcome in place.
            f.tour->setCurrent(start);
            view.backButton()->click();
            QCOMPARE(f.tour->current(), afterBack);
        }
    }

    void returnInTheConciergeFieldDoesNotMoveOn()
    {
        TourFixture f;
        f.tour->setCurrent(WelcomeChapter::ConnectPrimary);
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        view.show();
        // The view takes Return as a step forward, so the field has to keep the key for itself
        // even when it has nothing to send.
        QTest::keyClick(view.concierge()->input(), Qt::Key_Return); // empty field: nothing at all
        QCOMPARE(f.tour->current(), chapter(WelcomeChapter::ConnectPrimary));
        QVERIFY(f.tour->conciergeMessages().isEmpty());

        view.concierge()->input()->setPlainText(QStringLiteral("What's an identity?"));
        QTest::keyClick(view.concierge()->input(), Qt::Key_Return);
        QCOMPARE(f.tour->current(), chapter(WelcomeChapter::ConnectPrimary));
        // Only the question is in the conversation at this moment.
        QCOMPARE(f.tour->conciergeMessages().size(), 1);
    }

    void sidebarFollowsTheTrack_data()
    {
        QTest::addColumn<std::optional<Track>>("track");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("progress");
        QTest::newRow("no track") << std::optional<Track>() << 14 << "9 of 14";
        // The position stays 9 for every track because the hidden chapters come after YourPath;
        // just the total shrinks.
        QTest::newRow("1:1") << std::optional(Track::OneOnOne) << 13 << "9 of 13";
        QTest::newRow("group") << std::optional(Track::GroupMeetings) << 14 << "9 of 14";
        QTest::newRow("unify") << std::optional(Track::UnifyCalendars) << 12 << "9 of 12";
        QTest::newRow("everything") << std::optional(Track::Everything) << 14 << "9 of 14";
    }

    void sidebarFollowsTheTrack()
    {
        QFETCH(std::optional<Track>, track);
        TourFixture f;
        f.tour->setCurrent(WelcomeChapter::YourPath);
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        // The view is built before a track is chosen, so the same list of rows has to adapt later
        // and not only at construction.
        QCOMPARE(visibleRows(view), 14);
        QCOMPARE(view.progressLabel()->text(), QStringLiteral("9 of 14"));
        // Tapping a card changes the list at once.
        QList<QAbstractButton *> cards = view.trackCards();
        QCOMPARE(cards.size(), 4);
        // Cards stand in the order of allTrackChoices(), so the index of a choice is the index of
        // its card. Without a track no card is pressed and the starting state is checked again.
        if (track)
            cards.at(WelcomeStore::allTrackChoices().indexOf(*track))->click();
        QTEST(visibleRows(view), "rows");
        QTEST(view.progressLabel()->text(), "progress");
        QCOMPARE(f.tour->current(), chapter(WelcomeChapter::YourPath)); // a card never moves on
    }

    void sidebarJumpsMarkChaptersDone()
    {
        TourFixture f;
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        const QList<QAbstractButton *> rows = view.sidebarRows();

        // The enumerator serves as the row's index, which holds because the sidebar has one row
        // for each chapter in the order of allCases(), hidden ones included.
        rows.at(WelcomeChapter::ShareTest)->click(); // ahead: every earlier chapter counts as done
        QCOMPARE(f.tour->current(), chapter(WelcomeChapter::ShareTest));
        QCOMPARE(f.tour->lastChapterRaw(), QStringLiteral("shareTest"));
        for (const WelcomeChapter c : WelcomeChapter::allCases()) {
            // ShareTest has index 7, so chapters 0 to 6 are marked done although the tour never
            // visited most of them, and the progress reads 8 of 14.
            QCOMPARE(view.rowIsDone(c), c.index() < WelcomeChapter::ShareTest);
            QCOMPARE(view.rowIsCurrent(c), c == chapter(WelcomeChapter::ShareTest));
        }
        QCOMPARE(view.progressLabel()->text(), QStringLiteral("8 of 14"));

        rows.at(WelcomeChapter::ConnectPrimary)->click(); // back: marks at and after it go
        // Going back must be stored as well, or a relaunch would return to the farther chapter.
        QCOMPARE(f.preferences().string(WelcomeStore::lastChapterKey), QStringLiteral("connectPrimary"));
        for (const WelcomeChapter c : WelcomeChapter::allCases())
            QCOMPARE(view.rowIsDone(c), c == chapter(WelcomeChapter::Welcome));
        QVERIFY(!f.tour->completed());
    }

    void progressIsKeptAcrossARestart()
    {
        TourFixture f;
        {
            WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
            view.sidebarRows().at(WelcomeChapter::YourPath)->click();
            // Card 0 is the 1:1 track, so the step forward below skips the polls and lands on
            // AiFeatures.
            view.trackCards().at(0)->click(); // the track is not kept
            view.forwardButton()->click();
            QCOMPARE(f.tour->current(), chapter(WelcomeChapter::AiFeatures));
        }
        f.relaunch();
        QCOMPARE(f.tour->current(), chapter(WelcomeChapter::AiFeatures));
        QVERIFY(!f.tour->trackChoice());
        QVERIFY(!f.tour->completed());
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        QCOMPARE(view.page()->chapter(), chapter(WelcomeChapter::AiFeatures));
        // AiFeatures has index 10, so it is the eleventh chapter. With the 1:1 track still set
        // this would read 10 of 13, so the text also shows that the track is gone.
        QCOMPARE(view.progressLabel()->text(), QStringLiteral("11 of 14"));

        // Finishing is kept too, and the next run still starts where the tour ended.
        view.sidebarRows().at(WelcomeChapter::Ready)->click();
        view.forwardButton()->click();
        f.relaunch();
        QVERIFY(f.tour->completed());
        QCOMPARE(f.tour->current(), chapter(WelcomeChapter::Ready));
    }

    void trackPicker()
    {
        TourFixture f;
        f.tour->setCurrent(WelcomeChapter::YourPath);
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        QVERIFY(!view.page()); // the picker stands in for the page
        QCOMPARE(view.continueButton()->text(), QStringLiteral("Choose a path to continue"));
        QVERIFY(!view.continueButton()->isEnabled());
        // Only the picker's own button waits for a choice; Next in the footer lets the user pass
        // without one.
        QVERIFY(view.forwardButton()->isEnabled());

        const QList<QAbstractButton *> cards = view.trackCards();
        QStringList titles;
        // The titles are read as accessible names, so this also checks what a screen reader would
        // announce for each card.
        for (QAbstractButton *card : cards)
            titles << card->accessibleName();
        QCOMPARE(titles, (QStringList{"Book 1:1 meetings", "Schedule group meetings", "Unify my calendars",
                                      "Show me everything"}));

        // Index 2 is "Unify my calendars" in the list of titles above. The choice reaches the tour
        // at once, without waiting for Continue.
        cards.at(2)->click();
        QCOMPARE(f.tour->trackChoice(), std::optional(Track::UnifyCalendars));
        QCOMPARE(view.continueButton()->text(), QStringLiteral("Continue"));
        QVERIFY(view.continueButton()->isEnabled());
        cards.at(1)->click(); // the mark moves
        QCOMPARE(f.tour->trackChoice(), std::optional(Track::GroupMeetings));
        view.continueButton()->click();
        // The second choice counts: under the first one, Continue would have gone to Pricing.
        QCOMPARE(f.tour->current(), chapter(WelcomeChapter::GroupPolls));
    }

    void nextWithoutATrackKeepsEveryChapter()
    {
        TourFixture f;
        f.tour->setCurrent(WelcomeChapter::YourPath);
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        view.forwardButton()->click();
        QCOMPARE(f.tour->current(), chapter(WelcomeChapter::GroupPolls));
        QCOMPARE(visibleRows(view), 14);
    }

    void callsToAction_data()
    {
        QTest::addColumn<WelcomeChapter>("chapter");
        // The expected effect as one line of text, put together in callsToAction() from hub
        // signals, fixture requests, opened addresses and changes of the tour.
        QTest::addColumn<QString>("effect");
        QTest::newRow("let's set up") << chapter(WelcomeChapter::Welcome) << "next";
        QTest::newRow("connect Google") << chapter(WelcomeChapter::ConnectPrimary) << "hub addIdentity";
        QTest::newRow("another account") << chapter(WelcomeChapter::ConnectSecondary) << "hub addIdentity";
        QTest::newRow("calendars picker") << chapter(WelcomeChapter::PickCalendars) << "hub calendars";
        QTest::newRow("one calendar picker") << chapter(WelcomeChapter::OneCalendar) << "hub calendars";
        QTest::newRow("event types") << chapter(WelcomeChapter::EventTypes) << "eventTypes";
        // Names the first event type of the first identity that the test sets up, and not its
        // second one, 60min.
        QTest::newRow("copy link") << chapter(WelcomeChapter::ShareTest) << "copy ann/30min";
        QTest::newRow("polls") << chapter(WelcomeChapter::GroupPolls) << "polls";
        QTest::newRow("anthropic key") << chapter(WelcomeChapter::AiFeatures)
                                       << "url " + ChapterContentBuilder::anthropicConsoleURL();
        QTest::newRow("pricing") << chapter(WelcomeChapter::Pricing)
                                 << "url " + QLatin1String(testSiteOrigin()) + "/pricing.html";
        QTest::newRow("docs") << chapter(WelcomeChapter::GettingHelp)
                              << "url " + QLatin1String(testSiteOrigin()) + "/docs/";
        QTest::newRow("finish") << chapter(WelcomeChapter::Ready) << "finish";
    }

    void callsToAction()
    {
        QFETCH(WelcomeChapter, chapter);
        QFETCH(QString, effect);
        TourFixture f;
        // Set before the view is built; the two event types let the copy row show which one is
        // taken.
        f.identities = {TourFixture::identity(QStringLiteral("ann"), {QStringLiteral("30min"), QStringLiteral("60min")})};
        f.tour->setCurrent(chapter);
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        view.show();
        QStringList effects;
        // The hub is shared by the whole program, so anything connected to it outlives this test
        // unless it is disconnected.
        SignalHub &hub = SignalHub::shared();
        QMetaObject::Connection c1 = connect(&hub, &SignalHub::welcomeOpenAddIdentity, this,
                                             [&] { effects << QStringLiteral("hub addIdentity"); });
        QMetaObject::Connection c2 = connect(&hub, &SignalHub::welcomeOpenCalendars, this,
                                             [&] { effects << QStringLiteral("hub calendars"); });
        // No row expects this signal; it is watched so that a button raising it by mistake fails
        // its row.
        QMetaObject::Connection c3 = connect(&hub, &SignalHub::welcomeOpenClaudeLogin, this,
                                             [&] { effects << QStringLiteral("hub claudeLogin"); });

        QPushButton *cta = view.page()->ctaButton();
        QVERIFY(cta && cta->isVisibleTo(&view));
        cta->click();
        // The slots write into the local list `effects`, so the connections must be gone before
        // the function returns.
        disconnect(c1);
        disconnect(c2);
        disconnect(c3);

        effects << f.requests;
        for (const QUrl &url : std::as_const(m_opened))
            effects << QStringLiteral("url ") + url.toString();
        // A change of chapter leaves no request behind, so it is read from the tour after the
        // press.
        if (f.tour->current() != chapter)
            effects << QStringLiteral("next");
        if (f.tour->completed())
            effects << QStringLiteral("finish");
        // Comparing the whole list requires the expected effect exactly once and nothing beside
        // it.
        QCOMPARE(effects, QStringList{effect});
        // Only finishing closes the window; every other call leaves it where it is.
        QCOMPARE(view.isVisible(), effect != QLatin1String("finish"));
    }

    void actionsNoChapterUses()
    {
        TourFixture f;
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        QSignalSpy claude(&SignalHub::shared(), &SignalHub::welcomeOpenClaudeLogin);
        // Passed straight to the handler, since no page has a button that leads to it.
        view.handleCTA(ChapterContent::CTA::Action(Kind::OpenClaudeLogin));
        QCOMPARE(claude.size(), 1);
        view.handleCTA(ChapterContent::CTA::Action::openDocs(QStringLiteral("/docs/polls.html")));
        // An address that does not parse must be dropped: the list below holds just the
        // documentation page, whose path was joined to the site's origin.
        view.handleCTA(ChapterContent::CTA::Action::openURL(QStringLiteral("not a url with spaces")));
        QCOMPARE(m_opened, (QList<QUrl>{QUrl(QLatin1String(testSiteOrigin()) + QLatin1String("/docs/polls.html"))}));
    }

    // Without a program to open it, a page's button or link says why instead of doing nothing.
    void addressThatCannotBeOpenedSaysWhy_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("call to action") << false;
        QTest::newRow("link") << true;
    }

    void addressThatCannotBeOpenedSaysWhy()
    {
        QFETCH(bool, link);
        bool browser = false;
        // Captures `browser` by reference, so changing the variable later changes the answer
        // without another handler.
        UrlOpener::setHandlerForTesting([&](const QUrl &) { return browser; });
        TourFixture f;
        f.tour->setCurrent(WelcomeChapter::AiFeatures);
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        view.show();
        ChapterContentView *page = view.page();
        // AiFeatures is used because its page has a call to action as well as link buttons, so
        // both rows can run on it.
        QAbstractButton *press = link ? page->linkButtons().first() : page->ctaButton();
        QVERIFY(!page->openErrorLabel()->isVisibleTo(&view));

        press->click();
        QVERIFY(page->openErrorLabel()->isVisibleTo(&view));
        // The handler still refuses, so opening an address directly returns the error text that
        // the page should show; the expected wording comes from its source and is not repeated
        // here.
        QCOMPARE(page->openErrorLabel()->text(), *UrlOpener::open(QUrl(QStringLiteral("https://example.com/"))));

        // Once the same press succeeds, the old message has to disappear.
        browser = true;
        press->click();
        QVERIFY(!page->openErrorLabel()->isVisibleTo(&view));
    }

    // The desktop's opener starts and then fails (xdg-open on a machine with no browser): the
    // page says so once it has.
    void openerThatFailsSaysWhy_data() { addressThatCannotBeOpenedSaysWhy_data(); }

    void openerThatFailsSaysWhy()
    {
        QFETCH(bool, link);
        // Removes the handler that init() installed, so the address really goes out through the
        // desktop's opener.
        UrlOpener::setHandlerForTesting({});
        QTemporaryDir bin;
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        const QString given = bin.filePath(QStringLiteral("given"));
        script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + given + "'\nexit 4\n").toUtf8());
        script.close();
        // Without the execute permission the script could not be started, and the test would meet
        // a different failure from the one it is about.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The folder replaces the whole search path, so a real xdg-open cannot be found. The
        // script still runs because it names its shell by a full path.
        qputenv("PATH", bin.path().toLocal8Bit());
        // A failed check returns from the function early, and the guard restores the path then
        // too, so later tests are not affected.
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

        TourFixture f;
        f.tour->setCurrent(WelcomeChapter::AiFeatures);
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        view.show();
        ChapterContentView *page = view.page();
        QAbstractButton *press = link ? page->linkButtons().first() : page->ctaButton();
        QTest::mouseClick(press, Qt::LeftButton);
        // The failure is known only after the started program has ended, so the check is repeated
        // until the deadline while events are processed.
        QTRY_VERIFY_WITH_TIMEOUT(page->openErrorLabel()->isVisibleTo(&view), TestDeadline::ms());
        QCOMPARE(page->openErrorLabel()->text(), QStringLiteral("No program on this computer could open the link."));
        // It was the opener that failed, given the page's address.
        QFile sent(given);
        // The file exists only if the script was run, which rules out that the message came from
        // failing to start it.
        QVERIFY(sent.open(QIODevice::ReadOnly));
        QVERIFY(sent.readAll().startsWith("https://"));
    }

    // At the window's first size and at its smallest, on a light and a dark desktop, every page of
    // the tour and its footer show every text whole (wrapped where needed), no page is wider than
    // its column, and no control lies under the comment tab, even with a chat long enough to scroll.
    void everyTextFitsTheWindow_data()
    {
        QTest::addColumn<bool>("smallest");
        QTest::addColumn<bool>("dark");
        QTest::newRow("first size, light") << false << false;
        QTest::newRow("first size, dark") << false << true;
        QTest::newRow("smallest, light") << true << false;
        QTest::newRow("smallest, dark") << true << true;
    }

    void everyTextFitsTheWindow()
    {
        QFETCH(bool, smallest);
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        // Palette and decorator belong to the whole program; the guard puts them back even when a
        // check below ends the test early.
        const auto restore = qScopeGuard([&] {
            QApplication::setPalette(before);
            WindowHost::setDecorator({});
        });
        QApplication::setPalette(DesktopPalettes::all().at(dark ? 3 : 0).palette);
        // Has to be set before the window is shown, as it attaches the overlay whose tab
        // cutTexts() looks for.
        WindowHost::setDecorator([](QWidget *window, const QString &name) { FeedbackOverlay::attach(window, name); });
        TourFixture f;
        // Even numbers are questions and odd ones answers, twelve in all. They are there to make
        // the conversation scroll, so the texts are also measured with the scroll bar taking its
        // share of the width.
        QList<WelcomeStore::ConciergeMessage> chat;
        for (int i = 0; i < 12; ++i)
            chat.append({QUuid::createUuid(), i % 2 ? WelcomeStore::ConciergeMessage::Role::Assistant
                                                    : WelcomeStore::ConciergeMessage::Role::User,
                         QStringLiteral("A question or an answer long enough to take two lines, number %1").arg(i)});
        f.tour->setConciergeMessages(chat);
        WindowHost host(QStringLiteral("Welcome"), QStringLiteral("Welcome to Quorumdesk"), QSize(900, 620));
        QWidget *window = host.show([&] { return new WelcomeView(*f.tour, *f.selection, f.preferences(), f.reach()); });
        auto *view = window->findChild<WelcomeView *>();
        if (smallest)
            window->resize(window->minimumSizeHint());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Pins the size that is really tested: the smallest is 820 plus the strip for the tab, by
        // 560. Without this, a larger minimum would quietly make the test easier.
        QCOMPARE(window->size(), smallest ? QSize(820 + FeedbackOverlay::tabStripWidth, 560) : QSize(900, 620));
        // Confirms that the chat is long enough; otherwise the case with a scroll bar would not be
        // tested at all.
        QVERIFY(view->findChild<ConciergeSidebar *>()->conversation()->verticalScrollBar()->isVisible());

        QStringList faults;
        for (const WelcomeChapter chapter : f.tour->visibleChapters()) {
            f.tour->setCurrent(chapter);
            // Changing the chapter leaves layout work in the event queue. It has to be done before
            // measuring, or the sizes would be those from before the change.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            // Direct children only, so that the page's scroll area is found and not one nested in
            // the sidebar. It is looked up again for every chapter, so nothing relies on it
            // surviving a change of page.
            auto *scroll = view->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY(scroll);
            QStringList found = cutTexts(window);
            // Content wider than its viewport would have to be scrolled sideways, even if no
            // single text is cut.
            if (scroll->widget()->width() > scroll->viewport()->width())
                found << QStringLiteral("page %1 wide in a column of %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width());
            if (!found.isEmpty())
                faults << chapter.title() + QStringLiteral(": ") + found.join(QStringLiteral("; "));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void callsToActionWithoutTheirTargetAreHidden_data()
    {
        QTest::addColumn<WelcomeChapter>("chapter");
        QTest::addColumn<QString>("missing");
        QTest::newRow("no add-identity sheet") << chapter(WelcomeChapter::ConnectPrimary) << "addIdentity";
        QTest::newRow("no calendar picker") << chapter(WelcomeChapter::PickCalendars) << "calendars";
        QTest::newRow("no event-type window") << chapter(WelcomeChapter::EventTypes) << "eventTypes";
        QTest::newRow("no poll window") << chapter(WelcomeChapter::GroupPolls) << "polls";
        QTest::newRow("no booking links") << chapter(WelcomeChapter::ShareTest) << "copy";
    }

    void callsToActionWithoutTheirTargetAreHidden()
    {
        QFETCH(WelcomeChapter, chapter);
        QFETCH(QString, missing);
        TourFixture f;
        f.tour->setCurrent(chapter);
        // The pass with the target in place comes first and shows that the button is there by
        // default, so its absence in the second pass is due to the missing target.
        for (const bool present : {true, false}) {
            // A fresh copy for each pass, so what is taken away here does not touch the fixture.
            WelcomeReach reach = f.reach();
            if (!present) {
                if (missing == QLatin1String("addIdentity"))
                    reach.addIdentitySheet = false;
                else if (missing == QLatin1String("calendars"))
                    reach.calendarPickerSheet = false;
                else if (missing == QLatin1String("eventTypes"))
                    reach.openEventTypes = nullptr;
                else if (missing == QLatin1String("polls"))
                    reach.openPollWindow = nullptr;
                else
                    reach.copyLink = nullptr;
            }
            WelcomeView view(*f.tour, *f.selection, f.preferences(), reach);
            // The view is not shown, so the question is whether the button would be visible in it.
            QCOMPARE(view.page()->ctaButton()->isVisibleTo(&view), present);
        }
    }

    void copyFirstBookingLink_data()
    {
        QTest::addColumn<QList<IdentityDTO>>("identities");
        QTest::addColumn<QStringList>("copies");
        QTest::newRow("no identity") << QList<IdentityDTO>{} << QStringList{};
        // The first identity decides alone: if it has no event types, nothing is copied, even
        // though the second has one.
        QTest::newRow("first identity without event types")
            << QList<IdentityDTO>{TourFixture::identity("ann", {}), TourFixture::identity("bob", {"chat"})}
            << QStringList{};
        QTest::newRow("first event type of the first identity")
            << QList<IdentityDTO>{TourFixture::identity("ann", {"intro", "chat"}), TourFixture::identity("bob", {"x"})}
            << QStringList{"copy ann/intro"};
    }

    void copyFirstBookingLink()
    {
        QFETCH(QList<IdentityDTO>, identities);
        TourFixture f;
        f.identities = identities;
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        view.copyFirstBookingLink();
        // The fixture notes each copy as a request, so an empty list means that the view asked for
        // nothing.
        QTEST(f.requests, "copies");
    }

    void conciergeCanBeHidden()
    {
        TourFixture f;
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        // A fixed starting size, so that the later checks compare widths within the same window.
        view.resize(900, 620);
        view.show();
        QCOMPARE(view.conciergeButton()->accessibleName(), QStringLiteral("Hide Concierge"));
        const int pageWidth = view.page()->width();
        view.conciergeButton()->click();
        QVERIFY(!f.tour->conciergeVisible());
        QVERIFY(!view.concierge()->isVisible());
        QCOMPARE(view.conciergeButton()->accessibleName(), QStringLiteral("Show Concierge"));
        // Hiding the sidebar must not shrink the window; the space goes to the page.
        QCOMPARE(view.size(), QSize(900, 620));
        // The layout is redone through the event loop, so the new width may not be there right
        // after the click.
        QTRY_VERIFY(view.page()->width() > pageWidth); // the content column takes the space
        view.conciergeButton()->click();
        QVERIFY(view.concierge()->isVisible());
    }

    void showOnLaunchWritesTheSetting()
    {
        TourFixture f;
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        view.show();
        QVERIFY(view.showOnLaunch()->isChecked());
        view.showOnLaunch()->click();
        // The fallback is true, so false can come only from a value that was really stored.
        QCOMPARE(f.preferences().boolValue(WelcomeStore::enabledKey, true), false);
        QVERIFY(view.isVisible()); // it only changes the next launches
        // The other direction: a change made through the tour has to show in the box without a
        // click.
        f.tour->setEnabled(true);
        QVERIFY(view.showOnLaunch()->isChecked());
    }

    void switchesAppearUnderTheirPages_data()
    {
        QTest::addColumn<WelcomeChapter>("chapter");
        QTest::addColumn<QString>("extras");
        // The card is recognised by its class name, so the columns need no pointers or types of
        // the cards.
        QTest::newRow("double-booking") << chapter(WelcomeChapter::DoubleBook) << "DoubleBookInlineToggle";
        QTest::newRow("one calendar") << chapter(WelcomeChapter::OneCalendar) << "OneCalendarInlineToggle";
        QTest::newRow("any other") << chapter(WelcomeChapter::PickCalendars) << "";
    }

    void switchesAppearUnderTheirPages()
    {
        QFETCH(WelcomeChapter, chapter);
        TourFixture f;
        f.tour->setCurrent(chapter);
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        // A page without a card gives a null pointer, which becomes an empty text to match the
        // last row.
        QTEST(QString::fromLatin1(view.inlineExtras() ? view.inlineExtras()->metaObject()->className() : ""), "extras");
    }

    void blockerSwitchWritesTheSharedSetting()
    {
        TourFixture f;
        DoubleBookInlineToggle card(f.preferences());
        QVERIFY(!card.toggle()->isChecked()); // off on a fresh installation
        // Presses the switch as a user would, so the path from the control to the stored setting
        // is covered.
        card.toggle()->click();
        QCOMPARE(f.preferences().boolValue(QStringLiteral("mirrorBusyAcrossCalendars")), true);
        // The panel's switch writes the same setting: the card shows it.
        f.preferences().setBool(QStringLiteral("mirrorBusyAcrossCalendars"), false);
        QVERIFY(!card.toggle()->isChecked());
    }

    void mirrorSwitchWarnsUntilADestinationIsChosen()
    {
        TourFixture f;
        OneCalendarInlineToggle card(*f.selection, f.preferences());
        card.show();
        QComboBox *box = card.destination();
        // The fixture has a third calendar that is read-only, and it must not be offered as a
        // destination.
        QCOMPARE(box->count(), 3); // "Choose…" and the two writable calendars
        QCOMPARE(box->itemText(0), QStringLiteral("Choose a writable calendar\u2026"));
        // Entries pair the calendar's name with its account, so calendars of the same name can be
        // told apart.
        QCOMPARE(box->itemText(1), QStringLiteral("Family \u2014 Home"));
        QCOMPARE(box->itemText(2), QStringLiteral("Main \u2014 Work"));
        // No destination is chosen yet, but with the switch off there is nothing to warn about.
        QVERIFY(card.warning()->isHidden());

        card.toggle()->click();
        QCOMPARE(f.preferences().boolValue(QStringLiteral("workMirrorEnabled")), true);
        QVERIFY(!card.warning()->isHidden());

        box->setCurrentIndex(2);
        // A combo box sends `activated` only when the user picks an entry, not when the index is
        // set by code, so the test sends it itself. The card writes the destination on that
        // signal.
        emit box->activated(2);
        QCOMPARE(f.selection->workCalendarId(), std::optional<QString>(QStringLiteral("work/main")));
        QCOMPARE(f.preferences().string(CalendarSelectionStore::workCalendarKey), QStringLiteral("work/main"));
        QVERIFY(card.warning()->isHidden());

        box->setCurrentIndex(0);
        emit box->activated(0);
        QVERIFY(!f.selection->workCalendarId());
        // Picking the first entry removes the key and does not store an empty text, so "none
        // chosen" stays distinct from an identifier.
        QVERIFY(!f.preferences().contains(CalendarSelectionStore::workCalendarKey));
        QVERIFY(!card.warning()->isHidden());

        card.toggle()->click(); // off: no warning, whatever the destination
        // Read with a fallback of true, so the result shows that false was stored and not that the
        // key is missing.
        QCOMPARE(f.preferences().boolValue(QStringLiteral("workMirrorEnabled"), true), false);
        QVERIFY(card.warning()->isHidden());

        // With the switch off the destination can still be chosen, and stays for later.
        box->setCurrentIndex(1);
        emit box->activated(1);
        QCOMPARE(f.selection->workCalendarId(), std::optional<QString>(QStringLiteral("home/family")));
    }

    void destinationIsWrittenOnlyByTheUser()
    {
        TourFixture f;
        // A destination that no writable calendar matches (a read-only one) stays stored.
        f.selection->setWorkCalendarId(QStringLiteral("home/holidays"));
        // Starts counting after the destination is set, so any write from here on comes from the
        // card or the refresh.
        QSignalSpy writes(f.selection.get(), &CalendarSelectionStore::workCalendarIdChanged);
        OneCalendarInlineToggle card(*f.selection, f.preferences());
        card.show();
        f.selection->refresh();
        // An index of -1 sets this case apart from having no destination, where the first entry is
        // selected.
        QCOMPARE(card.destination()->currentIndex(), -1); // no entry shown, none chosen by itself
        QCOMPARE(writes.size(), 0);
        QCOMPARE(f.preferences().string(CalendarSelectionStore::workCalendarKey), QStringLiteral("home/holidays"));
        // A stored identifier counts as a destination: no warning.
        f.preferences().setBool(QStringLiteral("workMirrorEnabled"), true);
        QVERIFY(card.warning()->isHidden());
    }

    void mirrorCardReadsTheCalendarsOnEachVisit()
    {
        TourFixture f;
        f.tour->setCurrent(WelcomeChapter::OneCalendar);
        WelcomeView view(*f.tour, *f.selection, f.preferences(), f.reach());
        view.show();
        auto *card = qobject_cast<OneCalendarInlineToggle *>(view.inlineExtras());
        QVERIFY(card);
        // The first entry and two writable calendars. The store's count below is also 3, but for
        // another reason: it includes the read-only calendar and has no placeholder.
        QCOMPARE(card->destination()->count(), 3);
        QCOMPARE(f.selection->available().size(), 3); // refreshed when it came on screen

        // The page is already on screen, so this calendar can show up only after the card is
        // visited again.
        f.calendars.addCalendar(QStringLiteral("work/new"), QStringLiteral("New"));
        view.forwardButton()->click();
        view.backButton()->click();
        // The step away and back changes the page, so the card is fetched again; the earlier
        // pointer may refer to a card that is gone.
        card = qobject_cast<OneCalendarInlineToggle *>(view.inlineExtras());
        QVERIFY(card);
        // The refresh may finish later, so this waits for the fourth calendar before the box is
        // compared, which then holds the first entry and three writable ones.
        QTRY_COMPARE(f.selection->available().size(), 4);
        QCOMPARE(card->destination()->count(), 4);
    }

    void noWritableCalendarOffersOnlyTheFirstEntry()
    {
        TourFixture f;
        // Written before the store is made, so that it starts without access and has no calendars
        // to offer.
        f.preferences().setString(CalendarStore::accessKey, QStringLiteral("denied"));
        auto store = f.calendars.store(false);
        CalendarSelectionStore selection(*store, f.preferences());
        OneCalendarInlineToggle card(selection, f.preferences());
        QCOMPARE(card.destination()->count(), 1);
        // With nothing stored, the first entry is the valid selection, unlike the -1 for a stored
        // calendar that is not in the list.
        QCOMPARE(card.destination()->currentIndex(), 0);
    }

    void theWindowIsOneAndOnlyHides()
    {
        // Held by pointer so that the tour can be destroyed in the middle of the test while the
        // window host lives on.
        auto f = std::make_unique<TourFixture>();
        f->tour->setCurrent(WelcomeChapter::PickCalendars);
        WelcomeWindow &host = WelcomeWindow::shared();
        // The host is shared by the whole program, and no window may exist before the first
        // show().
        QVERIFY(!host.window());
        host.show(*f->tour, *f->selection, f->preferences(), f->reach());
        QWidget *window = host.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Welcome to Quorumdesk"));
        QCOMPARE(window->objectName(), QStringLiteral("Welcome"));
        QCOMPARE(window->size(), QSize(900, 620));

        // The close button hides it and changes no setting.
        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(!f->tour->completed());
        QVERIFY(f->tour->enabled());

        // Another show brings back the same window and state; its arguments are not used.
        TourFixture other;
        // A second fixture with an empty reach: had these arguments been used, the page would be
        // that of another tour and not PickCalendars.
        host.show(*other.tour, *other.selection, other.preferences(), {});
        QCOMPARE(host.window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(host.view()->page()->chapter(), chapter(WelcomeChapter::PickCalendars));

        // Skipping marks the tour completed and hides the window, while closing it above did only
        // the latter.
        host.view()->skipButton()->click();
        QVERIFY(f->tour->completed());
        QVERIFY(!window->isVisible());
        host.show(*f->tour, *f->selection, f->preferences(), f->reach());
        QCOMPARE(host.window(), window);
        // Skipping keeps the chapter, so the window comes back on the page where it was left.
        QCOMPARE(host.view()->page()->chapter(), chapter(WelcomeChapter::PickCalendars));

        // The window goes with the tour state it was built for.
        QPointer<QWidget> gone = window;
        // Destroys the tour that the window was built on. The checks follow without an event loop
        // in between, so the window must be deleted at once and not by a deferred delete.
        f.reset();
        QVERIFY(!gone);
        QVERIFY(!host.window());
    }
};

// Widgets, palettes and fonts need a full QApplication, which this macro creates. As the class is
// defined in a source file, its generated .moc file is included after it.
QTEST_MAIN(TestWelcomeView)
#include "tst_welcome_view.moc"
