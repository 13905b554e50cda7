// The proposal window's view against the development backend: the initial choice, the pickers and
// their change rules, the grid's slot length, creating a proposal (success, refusal, a reply after
// the choice changed), the slot list, both copy actions and the copy confirmation; the window host.

#include "backend/support/server_test_support.h"
#include "common/wheel.h"
#include "core/iso_date.h"
#include "eventtypes/proposal_sharing.h"
#include "eventtypes/proposal_view.h"
#include "ui/elided_label.h"
#include "ui/type_scale.h"
#include "ui/window_host.h"
#include "eventtypes/proposal_window.h"
#include "eventtypes/week_grid_view.h"
#include "eventtypes/week_slot_picker.h"
#include "eventtypes/booking_links_store.h"
#include "support/grid_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <limits>

namespace {

QStringList items(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

void choose(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

QStringList isoTexts(QList<QDateTime> starts)
{
    std::sort(starts.begin(), starts.end());
    QStringList out;
    for (const QDateTime &s : starts)
        out << IsoDate::withMilliseconds(s);
    return out;
}

// The development backend with three identities, a calendar folder tree, and a view over them.
class ProposalFixture {
public:
    BackendFixture backend;
    GridFixture grid;
    std::unique_ptr<BookingLinksStore> links;
    std::unique_ptr<ProposalView> view;

    explicit ProposalFixture(bool signedIn = true, const QString &serverPrefix = {})
    {
        if (signedIn)
            backend.signIn();
        DevIdentities &identities = backend.identities();
        identities.addIdentity({QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("bob@example.com"),
                                QStringLiteral("tok-bob"), QStringLiteral("Europe/Berlin"), std::nullopt,
                                {DevIdentities::defaultEventType(QStringLiteral("deep"), QStringLiteral("Deep dive"), 45),
                                 DevIdentities::defaultEventType(QStringLiteral("quick"), QStringLiteral("Quick"), 15)}});
        identities.addIdentity({QStringLiteral("cy"), QStringLiteral("Cy"), QStringLiteral("cy@example.com"),
                                QStringLiteral("tok-cy"), QStringLiteral("Europe/Berlin"), std::nullopt, {}});
        grid.access = std::make_unique<CalendarAccess>(grid.calendars.store());
        grid.selection = std::make_unique<CalendarSelectionStore>(grid.access->store(), grid.calendars.preferences());
        links = std::make_unique<BookingLinksStore>(backend.options());
        view = std::make_unique<ProposalView>(*grid.access, *links, *grid.selection, backend.options(serverPrefix));
        view->resize(920, 620);
    }

    ~ProposalFixture() { view.reset(); }

    // Shows the view and waits for its appearance task.
    bool showAndSettle()
    {
        QSignalSpy appeared(view.get(), &ProposalView::appeared);
        view->show();
        return appeared.wait(10000);
    }

    // Chooses slots on next week's grid (always in the future): "day cell" pairs.
    void tap(std::initializer_list<std::pair<int, int>> cells)
    {
        WeekSlotPicker &picker = view->picker();
        if (picker.weekStart() == startOfWeek(QDateTime::currentDateTime()))
            picker.showNextWeek();
        for (const auto &[day, index] : cells)
            picker.handleTap(picker.cellStart(day, index));
    }

    QStringList rowTexts() const
    {
        QStringList out;
        for (QWidget *row : view->slotRows())
            out << row->findChild<QLabel *>()->text();
        return out;
    }
};

} // namespace

class TestProposalView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useBerlinLocalTime();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void firstIdentityAndPickers();
    void eventTypeLength_data();
    void eventTypeLength();
    void withoutIdentities();
    void createShareAndRemove();
    void refusalShowsTheBackendText();
    void replyAfterTheChoiceChanged();
    void confirmationClearsOnlyItsOwnText();
    void oneWindowForTheRun();
    void theWheelScrollsTheSidebarPastThePickers();
    void theWindowIsNeverTooSmallToRead();
};

void TestProposalView::firstIdentityAndPickers()
{
    ProposalFixture f;
    ProposalView &view = *f.view;
    QVERIFY(f.showAndSettle());

    // The appearance task takes the first identity and its first event type.
    QCOMPARE(view.identitySlug(), QStringLiteral("ann"));
    QCOMPARE(view.eventSlug(), QStringLiteral("intro"));
    QCOMPARE(items(view.identityPicker()), (QStringList{"Choose\u2026", "Ann", "Bob", "Cy"}));
    QCOMPARE(view.identityPicker()->currentText(), QStringLiteral("Ann"));
    QCOMPARE(items(view.eventPicker()), (QStringList{"Choose\u2026", "Intro call \u00B7 30m"}));
    QCOMPARE(view.picker().slotDuration(), 1800.0);
    QVERIFY(view.picker().enabled());

    // A listing that brings nothing new leaves the pickers as they are (an open drop-down stays);
    // one that does brings its rows.
    QSignalSpy identityRowsGone(view.identityPicker()->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy eventRowsGone(view.eventPicker()->model(), &QAbstractItemModel::rowsRemoved);
    QVERIFY(QCoro::waitFor(f.links->refresh()));
    QCOMPARE(identityRowsGone.size(), 0);
    QCOMPARE(eventRowsGone.size(), 0);
    f.backend.identities().addIdentity({QStringLiteral("dee"), QStringLiteral("Dee"), QStringLiteral("dee@example.com"),
                                        QStringLiteral("tok-dee"), QStringLiteral("Europe/Berlin"), std::nullopt, {}});
    QVERIFY(QCoro::waitFor(f.links->refresh()));
    QCOMPARE(items(view.identityPicker()), (QStringList{"Choose\u2026", "Ann", "Bob", "Cy", "Dee"}));
    QCOMPARE(view.identityPicker()->currentText(), QStringLiteral("Ann"));
    QCOMPARE(eventRowsGone.size(), 0);

    // Another identity takes its first event type and gives the grid that length; the slots go.
    f.tap({{1, 8}});
    QCOMPARE(view.chosenSlots().size(), 1);
    choose(view.identityPicker(), QStringLiteral("Bob"));
    QCOMPARE(view.eventSlug(), QStringLiteral("deep"));
    QCOMPARE(items(view.eventPicker()), (QStringList{"Choose\u2026", "Deep dive \u00B7 45m", "Quick \u00B7 15m"}));
    QCOMPARE(view.picker().slotDuration(), 2700.0);
    QVERIFY(view.chosenSlots().isEmpty());

    // Another event type empties the slots too.
    f.tap({{2, 8}});
    choose(view.eventPicker(), QStringLiteral("Quick \u00B7 15m"));
    QCOMPARE(view.eventSlug(), QStringLiteral("quick"));
    QCOMPARE(view.picker().slotDuration(), 900.0);
    QVERIFY(view.chosenSlots().isEmpty());

    // An identity without event types: nothing to choose, the grid is disabled at 30 minutes.
    choose(view.identityPicker(), QStringLiteral("Cy"));
    QCOMPARE(view.eventSlug(), QString());
    QCOMPARE(items(view.eventPicker()), QStringList{"Choose\u2026"});
    QVERIFY(!view.picker().enabled());
    QCOMPARE(view.picker().slotDuration(), 1800.0);

    // "Choose…" empties the event type.
    choose(view.identityPicker(), QStringLiteral("Bob"));
    choose(view.identityPicker(), QStringLiteral("Choose\u2026"));
    QCOMPARE(view.identitySlug(), QString());
    QCOMPARE(view.eventSlug(), QString());
    QVERIFY(!view.createButton()->isEnabled());

    // Closed and shown again, the view keeps a choice the user made.
    choose(view.identityPicker(), QStringLiteral("Bob"));
    f.tap({{3, 8}});
    view.hide();
    QVERIFY(f.showAndSettle());
    QCOMPARE(view.identitySlug(), QStringLiteral("bob"));
    QCOMPARE(view.eventSlug(), QStringLiteral("deep"));
    QCOMPARE(view.chosenSlots().size(), 1);
}

void TestProposalView::eventTypeLength_data()
{
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<bool>("pickable");
    QTest::addColumn<double>("slotSeconds");

    QTest::newRow("no length") << qint64(0) << false << 1800.0;
    QTest::newRow("negative") << qint64(-30) << false << 1800.0;
    QTest::newRow("a week at most") << (qint64(1) << 40) << true << 7 * 24 * 3600.0;
}

// An event type without a positive length is no event type to pick slots for; one longer than a
// week gives the grid a week.
void TestProposalView::eventTypeLength()
{
    QFETCH(qint64, minutes);
    QFETCH(bool, pickable);
    QFETCH(double, slotSeconds);

    ProposalFixture f;
    f.backend.identities().identity(QStringLiteral("bob"))->eventTypes[0].insert(QStringLiteral("durationMin"), minutes);
    ProposalView &view = *f.view;
    QVERIFY(f.showAndSettle());
    choose(view.identityPicker(), QStringLiteral("Bob"));
    QCOMPARE(view.eventSlug(), QStringLiteral("deep"));
    QCOMPARE(view.picker().enabled(), pickable);
    QCOMPARE(view.picker().slotDuration(), slotSeconds);
    f.tap({{1, 8}});
    QCOMPARE(view.chosenSlots().size(), pickable ? 1 : 0);
    bool hint = false;
    for (QLabel *label : view.sidebar()->findChildren<QLabel *>())
        hint = hint || (label->isVisible() && label->text() == QStringLiteral("This event type has no length, so no slots can be picked."));
    QCOMPARE(hint, !pickable);
}

void TestProposalView::withoutIdentities()
{
    ProposalFixture f(false); // not signed in: the refresh fails and the store holds nothing
    ProposalView &view = *f.view;
    QVERIFY(f.showAndSettle());
    QCOMPARE(items(view.identityPicker()), QStringList{"Choose\u2026"});
    QCOMPARE(items(view.eventPicker()), QStringList{"Choose\u2026"});
    QVERIFY(!view.picker().enabled());
    QCOMPARE(view.picker().slotDuration(), 1800.0);
    bool hint = false;
    for (QLabel *label : view.sidebar()->findChildren<QLabel *>())
        hint = hint || (label->isVisible() && label->text() == QStringLiteral("Click cells in the calendar to add slots."));
    QVERIFY(hint);
    QVERIFY(!view.createButton()->isEnabled());

    // create() itself sends nothing without a choice.
    const qsizetype before = f.backend.server.requests().size();
    view.create();
    QCOMPARE(f.backend.server.requests().size(), before);
    QVERIFY(!view.creating());
}

void TestProposalView::createShareAndRemove()
{
    ProposalFixture f;
    ProposalView &view = *f.view;
    QVERIFY(f.showAndSettle());
    f.tap({{3, 20}, {1, 8}, {1, 12}});
    const QList<QDateTime> chosen = view.chosenSlots().ascending();
    QCOMPARE(view.slotsHeading()->text(), QStringLiteral("Selected (3)"));
    QStringList labels;
    for (const QDateTime &s : chosen)
        labels << slotLabel(s);
    QCOMPARE(f.rowTexts(), labels);
    QVERIFY(view.createButton()->isEnabled());

    // While the request is out: the button is disabled and the progress shows.
    view.createButton()->click();
    QVERIFY(view.creating());
    QVERIFY(!view.createButton()->isEnabled());
    QVERIFY(view.progress()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!view.creating(), 10000);

    const DevProposal &made = f.backend.proposals().proposals().last();
    QCOMPARE(made.identitySlug, QStringLiteral("ann"));
    QCOMPARE(made.eventSlug, QStringLiteral("intro"));
    QStringList sent = made.slotList;
    sent.sort();
    QCOMPARE(sent, isoTexts(chosen));
    QCOMPARE(view.resultUrl(), std::optional<QString>(made.url));
    QVERIFY(view.resultBlock()->isVisible());
    QCOMPARE(view.linkLabel()->text(), made.url);
    QVERIFY(!view.progress()->isVisible());
    // The slots stay and the button can send them again.
    QCOMPARE(view.chosenSlots().size(), 3);
    QVERIFY(view.createButton()->isEnabled());

    // "Copy link": the bare link only.
    QClipboard *clipboard = QGuiApplication::clipboard();
    view.copyLinkButton()->click();
    QCOMPARE(clipboard->mimeData()->formats(), QStringList{"text/plain"});
    QCOMPARE(clipboard->text(), made.url);
    QCOMPARE(view.copyConfirmation(), std::optional<QString>(QStringLiteral("Link copied")));
    QVERIFY(view.confirmationLabel()->isVisible());

    // A slot chosen after the link was made joins the copied message; the link stays.
    f.tap({{4, 0}});
    QCOMPARE(view.resultUrl(), std::optional<QString>(made.url));
    view.copyRichTextButton()->click();
    const QList<QDateTime> now = view.chosenSlots().ascending();
    QCOMPARE(now.size(), 4);
    QCOMPARE(clipboard->mimeData()->formats(), (QStringList{"text/plain", "text/html"}));
    QCOMPARE(clipboard->mimeData()->text(), ProposalSharing::plainText(made.url, now));
    QCOMPARE(clipboard->mimeData()->html(), ProposalSharing::html(made.url, now));
    QVERIFY(clipboard->mimeData()->html().contains(ProposalSharing::slotLink(made.url, now.last())));
    QCOMPARE(view.copyConfirmation(), std::optional<QString>(QStringLiteral("Rich text copied")));

    // Pressing again sends the same slots and replaces the link.
    const qsizetype proposals = f.backend.proposals().proposals().size();
    view.createButton()->click();
    QVERIFY(!view.resultUrl());
    QTRY_VERIFY_WITH_TIMEOUT(!view.creating(), 10000);
    QCOMPARE(f.backend.proposals().proposals().size(), proposals + 1);
    QCOMPARE(view.resultUrl(), std::optional<QString>(f.backend.proposals().proposals().last().url));

    // The minus buttons remove slots; without any the hint returns and the button is disabled,
    // while the link stays.
    // Pressed and released with the mouse, as the user does: the release is still being handled
    // by the button whose row the removal takes away. Qt's release handler goes on using the
    // button after the click, inside Qt where the sanitizer does not look, so the button must
    // outlive the handling of its release and go only afterwards.
    while (!view.slotRows().isEmpty()) {
        QPointer<QAbstractButton> minus = view.slotRows().first()->findChild<QAbstractButton *>();
        QTRY_VERIFY(minus->isVisible());
        const qsizetype before = view.chosenSlots().size();
        QTest::mousePress(minus, Qt::LeftButton);
        QTest::mouseRelease(minus, Qt::LeftButton);
        QCOMPARE(view.chosenSlots().size(), before - 1);
        QVERIFY(minus);
        QTRY_VERIFY(!minus);
    }
    QVERIFY(view.chosenSlots().isEmpty());
    QVERIFY(view.slotsHeading()->isHidden());
    QVERIFY(!view.createButton()->isEnabled());
    QVERIFY(view.resultUrl().has_value());
}

void TestProposalView::refusalShowsTheBackendText()
{
    ProposalFixture f(true, QStringLiteral("/t"));
    const QString body = QString(100, QLatin1Char('a')) + QString(100, QLatin1Char('b'));
    f.backend.server.addRoute("POST", QStringLiteral("/t/api/proposals"),
                              [body](const DevRequest &, const QStringList &) { return DevResponse::text(422, body); });
    ProposalView &view = *f.view;
    QVERIFY(f.showAndSettle());
    f.tap({{1, 8}});
    view.createButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!view.creating(), 10000);
    QCOMPARE(view.errorMsg(), std::optional<QString>(QStringLiteral("HTTP 422 ") + body.left(160)));
    QVERIFY(view.errorLabel()->isVisible());
    // Wrapped onto at most three lines, not cut at the first.
    QCOMPARE(view.errorLabel()->text(), *view.errorMsg());
    QCOMPARE(view.errorLabel()->maxLines(), 3);
    QTRY_VERIFY(view.errorLabel()->visibleLines().size() > 1);
    QVERIFY(!view.resultUrl());
    QCOMPARE(view.chosenSlots().size(), 1);

    // A change of event type keeps the error; a new press clears it before the request.
    choose(view.identityPicker(), QStringLiteral("Bob"));
    QVERIFY(view.errorMsg().has_value());
    f.tap({{1, 8}});
    view.createButton()->click();
    QVERIFY(!view.errorMsg());
    QTRY_VERIFY_WITH_TIMEOUT(!view.creating(), 10000);
    QVERIFY(view.errorMsg().has_value());
}

void TestProposalView::replyAfterTheChoiceChanged()
{
    ProposalFixture f;
    ProposalView &view = *f.view;
    QVERIFY(f.showAndSettle());
    choose(view.identityPicker(), QStringLiteral("Bob"));
    f.tap({{1, 8}});
    view.create();
    QVERIFY(view.creating());
    // While the request is out, the pickers and the grid stay usable. Changed and changed back:
    // the slots the reply was made for are gone all the same.
    choose(view.eventPicker(), QStringLiteral("Quick \u00B7 15m"));
    QVERIFY(view.chosenSlots().isEmpty());
    choose(view.eventPicker(), QStringLiteral("Deep dive \u00B7 45m"));
    QTRY_VERIFY_WITH_TIMEOUT(!view.creating(), 10000);
    QCOMPARE(f.backend.proposals().proposals().last().eventSlug, QStringLiteral("deep"));
    // The reply belongs to the earlier choice: no link that "Copy rich text" could pair with the
    // slots chosen now.
    QVERIFY(!view.resultUrl());
    QVERIFY(!view.resultBlock()->isVisible());
    QVERIFY(!view.errorMsg());
}

void TestProposalView::confirmationClearsOnlyItsOwnText()
{
    ProposalFixture f;
    ProposalView &view = *f.view;
    QCOMPARE(ProposalView::copyConfirmationDuration, std::chrono::milliseconds(2000));

    // "Copy link", then "Copy rich text" before the first clears: the first clear finds another
    // text and leaves it.
    view.setCopyConfirmationDuration(std::chrono::milliseconds(50));
    view.flashCopy(QStringLiteral("Link copied"));
    view.setCopyConfirmationDuration(std::chrono::milliseconds(400));
    view.flashCopy(QStringLiteral("Rich text copied"));
    QTest::qWait(150);
    QCOMPARE(view.copyConfirmation(), std::optional<QString>(QStringLiteral("Rich text copied")));
    QTRY_VERIFY_WITH_TIMEOUT(!view.copyConfirmation(), 3000);

    // The same text twice: the first clear removes it; the second finds nothing.
    view.setCopyConfirmationDuration(std::chrono::milliseconds(100));
    view.flashCopy(QStringLiteral("Link copied"));
    view.setCopyConfirmationDuration(std::chrono::milliseconds(5000));
    view.flashCopy(QStringLiteral("Link copied"));
    QTRY_VERIFY_WITH_TIMEOUT(!view.copyConfirmation(), 3000);

    // The 2 s are kept by a precise timer: a coarse one may end the note up to 5 % early or late.
    // Qt keeps the timer of a single shot with the event dispatcher, which is where it is found;
    // an odd length tells it apart from the timers other notes of this run still have pending. Qt
    // makes a single shot of 2 s or more coarse unless told otherwise.
    const std::chrono::milliseconds odd(2001);
    view.setCopyConfirmationDuration(odd);
    view.flashCopy(QStringLiteral("Link copied"));
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QList<Qt::TimerType> noteTimers;
    for (QObject *timer : dispatcher->children()) {
        for (const QAbstractEventDispatcher::TimerInfo &info : dispatcher->registeredTimers(timer)) {
            if (info.interval == odd.count())
                noteTimers.append(info.timerType);
        }
    }
    QCOMPARE(noteTimers, QList<Qt::TimerType>{Qt::PreciseTimer});
}

void TestProposalView::oneWindowForTheRun()
{
    ProposalFixture f;
    ProposalWindow &host = ProposalWindow::shared();
    host.setServerOptions(f.backend.options());
    QVERIFY(!host.window());
    host.show(*f.grid.access, *f.links, *f.grid.selection);
    QWidget *window = host.window();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Propose Times"));
    QCOMPARE(window->objectName(), QStringLiteral("Propose"));
    QCOMPARE(window->size(), QSize(920, 620));
    QTRY_COMPARE_WITH_TIMEOUT(host.view()->identitySlug(), QStringLiteral("ann"), 10000);
    choose(host.view()->identityPicker(), QStringLiteral("Bob"));

    // Closing hides it; the next show fronts the same window with the same state.
    window->close();
    host.show(*f.grid.access, *f.links, *f.grid.selection);
    QCOMPARE(host.window(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(host.view()->identitySlug(), QStringLiteral("bob"));
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                           [](QWidget *w) { return w->windowTitle() == QStringLiteral("Propose Times"); }),
             1);
}

// One notch of the wheel over the event-type picker while scrolling the sidebar: the page moves,
// the event type and the chosen slots stay.
void TestProposalView::theWheelScrollsTheSidebarPastThePickers()
{
    ProposalFixture f;
    ProposalView &view = *f.view;
    QVERIFY(f.showAndSettle());
    choose(view.identityPicker(), QStringLiteral("Bob"));
    QCOMPARE(view.eventSlug(), QStringLiteral("deep"));
    f.tap({{1, 8}, {2, 8}, {3, 8}});
    QCOMPARE(view.chosenSlots().size(), 3);
    // Shorter than the window lets it be, so that the fixture's few rows overflow the sidebar.
    view.setMinimumHeight(0);
    view.resize(view.width(), 160);
    QScrollArea *sidebar = nullptr;
    for (QWidget *w = view.eventPicker(); w && !sidebar; w = w->parentWidget())
        sidebar = qobject_cast<QScrollArea *>(w);
    QVERIFY(sidebar);
    QScrollBar *page = sidebar->verticalScrollBar();
    QTRY_VERIFY(page->maximum() > 0);
    page->setValue(0);

    TestSupport::turnWheel(view.eventPicker(), true);
    QCOMPARE(view.eventSlug(), QStringLiteral("deep"));
    QCOMPARE(view.eventPicker()->currentText(), QStringLiteral("Deep dive \u00B7 45m"));
    QCOMPARE(view.chosenSlots().size(), 3);
    QVERIFY(page->value() > 0);
    TestSupport::turnWheel(view.identityPicker(), false);
    QCOMPARE(view.identitySlug(), QStringLiteral("bob"));
    QCOMPARE(page->value(), 0);
}

// Made as small as it goes, the window still shows the week in full and each day's header within
// its column.
void TestProposalView::theWindowIsNeverTooSmallToRead()
{
    ProposalFixture f;
    WindowHost host(QStringLiteral("Propose"), QStringLiteral("Propose Times"), QSize(920, 620));
    QWidget *window =
        host.show([&] { return new ProposalView(*f.grid.access, *f.links, *f.grid.selection, f.backend.options()); });
    auto *view = window->findChild<ProposalView *>();
    QTRY_COMPARE_WITH_TIMEOUT(view->identitySlug(), QStringLiteral("ann"), 10000);
    WeekSlotPicker &picker = view->picker();
    picker.showNextWeek();
    for (int day = 0; day < 3; ++day)
        picker.handleTap(picker.cellStart(day, 8));
    QCOMPARE(view->chosenSlots().size(), 3);
    // A week over the turn of the year has the longest label and headers.
    while (picker.weekStart().date().month() != 12 || picker.weekStart().date().day() < 25)
        picker.showNextWeek();
    window->resize(500, 400);
    window->resize(1, 1);
    QCoreApplication::processEvents();

    auto *grid = window->findChild<WeekGridView *>();
    QLabel *week = grid->weekLabelWidget();
    QVERIFY2(week->width() >= week->fontMetrics().horizontalAdvance(week->text()), qPrintable(week->text()));
    for (int day = 0; day < WeekSlotPicker::dayCount; ++day) {
        const QString header = grid->dayHeader(day);
        QVERIFY2(grid->cellRect(day, 0).width() >= QFontMetrics(TypeScale::caption2()).horizontalAdvance(header) + 4,
                 qPrintable(header));
    }
    for (QLabel *text : grid->findChildren<QLabel *>()) {
        if (text->isVisible() && !text->text().isEmpty())
            QVERIFY2(text->width() >= text->fontMetrics().horizontalAdvance(text->text()), qPrintable(text->text()));
    }
    // The sidebar needs no scrolling to reach "Create proposal", and the grid shows a morning.
    QScrollArea *sidebar = nullptr;
    for (QWidget *w = view->eventPicker(); w && !sidebar; w = w->parentWidget())
        sidebar = qobject_cast<QScrollArea *>(w);
    QCOMPARE(sidebar->verticalScrollBar()->maximum(), 0);
    QVERIFY(view->createButton()->isVisible());
    QVERIFY(grid->scrollArea()->viewport()->height() >= 4 * 4 * WeekGridView::cellHeight);
}

QTEST_MAIN(TestProposalView)
#include "tst_proposal_view.moc"
