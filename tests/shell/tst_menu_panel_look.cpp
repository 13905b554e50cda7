// The panel and its sheets as a user of a polished desktop meets them: the sign-in page readable
// and taking the keys on a dark desktop, teal texts that read on light and dark palettes, every
// text in the type scale's sizes whatever the desktop font, a tab order from top to bottom with a
// visible focus ring, and sheets that open centred over the panel and on screen.

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "backend/support/web_session_fixture.h"
#include "common/desktop_palettes.h"
#include "common/test_deadline.h"
#include "devserver/dev_identities.h"
#include "eventtypes/config_window.h"
#include "eventtypes/event_config_view.h"
#include "eventtypes/event_form.h"
#include "eventtypes/new_event_type_sheet.h"
#include "eventtypes/proposal_window.h"
#include "platform/keychain.h"
#include "polls/poll_window.h"
#include "shell/account_row_view.h"
#include "shell/action_tiles_view.h"
#include "shell/app_delegate.h"
#include "eventtypes/booking_links_store.h"
#include "shell/booking_pills_view.h"
#include "shell/capsule_button.h"
#include "shell/floating_panel.h"
#include "shell/menu_content_view.h"
#include "shell/menu_view_state.h"
#include "shell/permission_card.h"
#include "shell/sync_banner_view.h"
#include "support/app_fixture.h"
#include "support/menu_fixture.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/type_scale.h"
#include "web/sign_in_sheet.h"
#include "web/web_profile.h"
#include "welcome/welcome_window.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTreeWidget>

// The palette is a column of the data table for tealTextsRead, and both QTest::addColumn and
// QFETCH work only with types that Qt's meta-type system knows.
Q_DECLARE_METATYPE(QPalette)

namespace {

// The access key is written in the constructor, so it already stands when a test builds its
// AppDelegate from options() on the next lines.
struct Fixture : AppFixture {
    Fixture() { preferences->setString(CalendarStore::accessKey, QStringLiteral("granted")); }
};

// Gives null in two cases: before the panel exists, and when its content is some other widget,
// since qobject_cast returns null on a type mismatch.
MenuContentView *menuOf(AppDelegate &delegate)
{
    return delegate.panel() ? qobject_cast<MenuContentView *>(delegate.panel()->content()) : nullptr;
}

void addIdentity(DevServer &server, const QString &slug, const QString &label, const QString &eventType, int minutes)
{
    DevIdentity identity;
    identity.slug = slug;
    identity.label = label;
    identity.email = slug + QStringLiteral("@example.com");
    identity.publicToken = QStringLiteral("tok-") + slug;
    identity.timezone = QStringLiteral("Europe/Berlin");
    identity.eventTypes << DevIdentities::defaultEventType(eventType.toLower(), eventType, minutes);
    DevIdentities::of(server).addIdentity(identity);
}

// The panel opened and settled, with the backend's identities shown.
MenuContentView *openPanel(AppDelegate &delegate)
{
    // Expects a delegate whose panel is not open yet, because the call toggles. Both timeouts are
    // reported as null instead of by QVERIFY, which expands to a bare return and cannot stand in a
    // function with a result; callers verify the pointer.
    delegate.togglePanel();
    if (!QTest::qWaitForWindowExposed(delegate.panel()))
        return nullptr;
    MenuContentView *menu = menuOf(delegate);
    // The chips are built from the identities, so the first chip marks the moment the backend's
    // answer has reached the view. The deadline replaces qWaitFor's shorter default.
    if (!QTest::qWaitFor([&] { return !menu->bookingPills()->chips().isEmpty(); }, TestDeadline::ms()))
        return nullptr;
    return menu;
}

// What a person would call a widget: its accessible name, else its text.
QString nameOf(const QWidget *widget)
{
    // A widget that is no button and has no accessible name falls back to its class name, so a
    // plain label reads as "QLabel" and not by its text.
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return QString::fromLatin1(widget->metaObject()->className());
}

// The font size of a widget that shows text, in pixels; nullopt for one that shows none.
std::optional<int> textPixelSize(const QWidget *widget)
{
    // The static casts are reached only after the qobject_cast beside them succeeded. Labels and
    // buttons count only with a text, which leaves out icon-only ones; input fields, combo boxes
    // and group boxes count even when empty, since text can still come to stand in them.
    const bool showsText =
        (qobject_cast<const QLabel *>(widget) && !static_cast<const QLabel *>(widget)->text().isEmpty()) ||
        (qobject_cast<const QAbstractButton *>(widget) && !static_cast<const QAbstractButton *>(widget)->text().isEmpty()) ||
        qobject_cast<const ElidedLabel *>(widget) || qobject_cast<const QComboBox *>(widget) ||
        qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
        qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
        qobject_cast<const QGroupBox *>(widget);
    if (!showsText)
        return std::nullopt;
    // A font sized in points reports -1 here. That value is not in typeScaleSizes, so a widget
    // that simply took over the desktop's 12 pt font is caught whatever size it ends up with on
    // screen.
    return widget->font().pixelSize();
}

// The sizes of the type scale (caption 2 to headline, and the few fixed sizes the panel names).
const QList<int> typeScaleSizes{9, 10, 11, 12, 13, 14, 15, 26};

// Walks all descendants, hidden ones included, but not the root itself. The misses are collected
// instead of failing at the first, so one run names every widget to correct.
QStringList offTheScale(const QWidget *root)
{
    QStringList misses;
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        const std::optional<int> size = textPixelSize(widget);
        // Both units are printed because a font carries only one of them: a widget with the
        // desktop font reads "-1 px (12 pt)", one set to a wrong pixel size reads "16 px (-1 pt)".
        if (size && !typeScaleSizes.contains(*size))
            misses << QStringLiteral("%1 \"%2\" at %3 px (%4 pt)")
                          .arg(QString::fromLatin1(widget->metaObject()->className()), nameOf(widget))
                          .arg(*size)
                          .arg(widget->font().pointSizeF());
    }
    return misses;
}

// Counts the pixels that match the highlight within 11 steps on each channel, so slight blending
// at an edge still counts and stronger blending does not. The figure means little alone;
// focusRingForTheKeyboard compares two of them for the same widget.
int highlightPixels(const QImage &image, const QColor &highlight)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - highlight.red()) < 12 && qAbs(c.green() - highlight.green()) < 12 &&
                qAbs(c.blue() - highlight.blue()) < 12)
                ++count;
        }
    return count;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and signInPageOnADarkDesktop depends on
// that: it has to stay ahead of any other test that starts the web engine. Each test builds its
// own fixture and stores, while the server, the application's palette and font, the keychain entry
// and the shared window hosts outlive a test, so whatever a test changes there has to be put back
// by cleanup or by the test itself.
class TestMenuPanelLook : public QObject {
    Q_OBJECT

    DevServer m_server;
    // The palette as it was before the first test; two of the tests replace the application's
    // palette, and cleanup restores it from here.
    QPalette m_desktopPalette;

private slots:
    void initTestCase()
    {
        // A failure here ends the run, since Qt Test executes no test function once initTestCase
        // has failed.
        QVERIFY(WebTest::startSite(m_server));
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.menupanellook"));
        addIdentity(m_server, QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("Standup"), 15);
        // A large desktop font: a text that takes it instead of the type scale shows.
        QFont desktop = QApplication::font();
        desktop.setPointSize(12);
        QApplication::setFont(desktop);
        m_desktopPalette = QApplication::palette();
    }

    void cleanup()
    {
        // Runs after a failed test too, where QVERIFY has returned early and skipped the rest of
        // the body. Without it a dark palette or a stored token would carry over into the next
        // test. The wait blocks until the removal is done, so it cannot overlap with the next
        // test's sign-in.
        QApplication::setPalette(m_desktopPalette);
        ProcessRefresher::shared().stop();
        QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
    }

    // The sheet the web helper shows, as it shows it on a dark desktop (the first of the web
    // engine's uses in this process: the engine takes the palette's darkness when it starts): the
    // page readable and asked for its dark look, and the keys going to its e-mail field.
    void signInPageOnADarkDesktop()
    {
        QApplication::setPalette(DesktopPalettes::dark());
        WebProfile::preferDarkPagesWhenDark();
        QTemporaryDir folder;
        {
            // The inner scope fixes the order of destruction: first the sheet, then the profile it
            // was built on, and only at the end of the function, after the wait, the folder the
            // profile writes into.
            WebProfile profile(folder.path());
            SignInSheet sheet(profile);
            sheet.show();
            sheet.activateWindow();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QWebEnginePage *page = sheet.webView()->page();
            // Asks the page again until it has loaded. The colour scheme and the focused element
            // are read by script further down, and before this point the answers could come from
            // an unfinished document.
            QTRY_COMPARE_WITH_TIMEOUT(WebTest::evaluate(page, QStringLiteral("document.readyState")).toString(),
                                      QStringLiteral("complete"), TestDeadline::ms());

            // Behind the page the palette's own base, and the page is asked for its dark look.
            QCOMPARE(page->backgroundColor(), DesktopPalettes::dark().color(QPalette::Base));
            QCOMPARE(WebTest::evaluate(page, QStringLiteral("matchMedia('(prefers-color-scheme: dark)').matches")).toBool(),
                     true);
            // The keys go to the page's e-mail field, not to Cancel.
            QTRY_VERIFY(sheet.webView()->hasFocus() || sheet.webView()->isAncestorOf(sheet.focusWidget()));
            // Focus has two levels here: the web view has to hold it among the widgets, and inside
            // the page it has to sit on the element with the id "email". Either one alone would
            // leave the keys going elsewhere.
            QTRY_COMPARE(WebTest::evaluate(page, QStringLiteral("document.activeElement.id")).toString(),
                         QStringLiteral("email"));
            sheet.reject();
        }
        QTest::qWait(1000); // the engine finishes writing into the folder
    }

    // One row for each desktop palette. The dark flag does not change the contrast asked for; it
    // only decides whether the ink must also be exactly the brand's deep teal.
    void tealTextsRead_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("dark");
        for (const DesktopPalettes::Named &desktop : DesktopPalettes::all())
            QTest::newRow(qPrintable(desktop.name)) << desktop.palette << desktop.dark;
    }

    // Every deep-teal text of the panel against what lies behind it.
    void tealTextsRead()
    {
        QFETCH(QPalette, palette);
        QFETCH(bool, dark);
        // Set before the fixture and its widgets are built, so the colours read below are worked
        // out under this palette and not under the one left from the previous row.
        QApplication::setPalette(palette);
        MenuFixture f;
        f.signIn();
        // Two identities, because the loop over the chips passes over a selected one; with a
        // single identity there might be no chip left to measure.
        f.addIdentity(QStringLiteral("home"), QStringLiteral("Home"), {{QStringLiteral("Intro"), 30}});
        f.addIdentity(QStringLiteral("side"), QStringLiteral("Side"), {{QStringLiteral("Call"), 45}});
        MenuContentView &view = f.makeView();
        // Not shown: no sync runs, so the banner waits for its first sync.
        QCoro::waitFor(f.bookingLinks->refresh());
        QTRY_VERIFY(view.bookingPills()->chips().size() >= 2);
        PermissionCard denied(PermissionCard::Kind::Denied);

        const QColor window = palette.color(QPalette::Window);
        // A text's ink and the opaque colour it stands on. Contrast is defined between two opaque
        // colours, so a translucent fill is first laid over the window colour and the result
        // stored as what lies behind.
        struct Text {
            QString what;
            QColor ink;
            QColor behind;
        };
        QList<Text> texts;
        texts.append({QStringLiteral("header subtitle"),
                      view.header()->subtitleLabel()->palette().color(QPalette::WindowText), window});
        // The title looked up next belongs to this state. Checking the state first makes a banner
        // in another state fail here with its name, and not further down as a label that was not
        // found.
        QCOMPARE(view.syncBanner()->content().state, SyncBannerView::State::FirstSync);
        QLabel *bannerTitle = nullptr;
        for (QLabel *label : view.syncBanner()->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Syncing your calendars\u2026"))
                bannerTitle = label;
        QVERIFY(bannerTitle);
        // The banner's wash is teal at an opacity of 0.1, so what lies behind the title is about
        // nine tenths window colour and one tenth teal.
        texts.append({QStringLiteral("first-sync title"), bannerTitle->palette().color(QPalette::WindowText),
                      DesktopPalettes::over(withAlpha(brandTeal(), 0.1), window)});
        texts.append({QStringLiteral("denied title"), denied.titleLabel()->palette().color(QPalette::WindowText), window});
        for (const CapsuleButton *chip : view.bookingPills()->chips()) {
            if (!BookingPillsView::isSelectedChip(chip))
                texts.append({QStringLiteral("chip ") + chip->label(), chip->foreground(),
                              DesktopPalettes::over(chip->fill(), window)});
        }
        // Without this check an empty list would let the loop below pass with nothing measured.
        QVERIFY(!view.bookingPills()->pills().isEmpty());
        for (const CapsuleButton *pill : view.bookingPills()->pills())
            texts.append({QStringLiteral("pill ") + pill->label(), pill->foreground(),
                          DesktopPalettes::over(pill->fill(), window)});

        for (const Text &text : std::as_const(texts)) {
            // 4.5:1 is the WCAG AA minimum for text of normal size. The message names both colours
            // and the ratio reached, so a failing palette can be judged without running the test
            // again.
            const double ratio = DesktopPalettes::contrast(text.ink, text.behind);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                  .arg(text.what, text.ink.name(), text.behind.name())
                                                  .arg(ratio)));
            // Light desktops keep the brand's deep teal.
            if (!dark)
                QCOMPARE(text.ink, brandDeepTeal());
        }
    }

    // With a 12 pt desktop font, the panel and every sheet still draw each text in a size of the
    // type scale.
    void everyTextOnTheTypeScale()
    {
        Fixture f;
        f.auth.setJWT(m_server.issueToken(QStringLiteral("ann@example.com")));
        AppDelegate delegate(f.options(m_server));
        MenuContentView *menu = openPanel(delegate);
        QVERIFY(menu);
        // Read before the first sheet is raised, so these are the panel's own misses; those added
        // later carry the name of their sheet or window in front. All are judged together at the
        // end.
        QStringList misses = offTheScale(delegate.panel());

        // Each entry pairs the name the presenter must report with the step that raises the flag.
        // The sign-in flag lives in the session store, the other four in the menu's view state.
        const QList<std::pair<QString, std::function<void()>>> sheets{
            {QStringLiteral("calendars"), [&] { menu->state().setShowingCalendars(true); }},
            {QStringLiteral("claudeLogin"), [&] { menu->state().setShowingClaudeLogin(true); }},
            {QStringLiteral("signIn"), [&] { f.auth.setShowingSignIn(true); }},
            {QStringLiteral("addIdentity"), [&] { menu->state().setShowingAddIdentity(true); }},
            {QStringLiteral("settings"), [&] { menu->state().setShowingSettings(true); }},
        };
        for (const auto &[name, raise] : sheets) {
            raise();
            QTRY_VERIFY(menu->sheets().current() && menu->sheets().current()->isVisible());
            QCOMPARE(menu->sheets().currentName(), name);
            QDialog *sheet = menu->sheets().current();
            for (const QString &miss : offTheScale(sheet))
                misses << name + QStringLiteral(": ") + miss;
            // The next flag is raised only after current() has become empty. Otherwise the wait at
            // the top of the loop could be met by the sheet that is still closing, and the name
            // check would see the wrong one.
            sheet->reject();
            QTRY_VERIFY(!menu->sheets().current());
        }

        // The windows opened through their hosts, and sheets opened from them.
        const QList<std::pair<QString, std::function<QWidget *()>>> windows{
            {QStringLiteral("EventTypes"), [&] { emit menu->actionGrid()->eventTypesRequested(); return ConfigWindow::shared().window(); }},
            {QStringLiteral("Propose"), [&] { emit menu->actionGrid()->proposeTimesRequested(); return ProposalWindow::shared().window(); }},
            {QStringLiteral("Polls"), [&] { emit menu->actionGrid()->runPollRequested(); return PollWindow::shared().window(); }},
            {QStringLiteral("Welcome"), [&] { delegate.showWelcome(); return WelcomeWindow::shared().window(); }},
        };
        // Guarded pointers: a window that has been destroyed before the clean-up reads as null,
        // and deleting null does nothing.
        QList<QPointer<QWidget>> opened;
        for (const auto &[name, open] : windows) {
            // The request is emitted and the window read within the same call, so the host must
            // have built its window by the time the emit returns.
            QWidget *window = open();
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            opened << window;
            for (const QString &miss : offTheScale(window))
                misses << name + QStringLiteral(": ") + miss;
        }
        EventConfigView *types = ConfigWindow::shared().view();
        // These sheets are reached through the event types view and its form, not through the
        // panel's presenter, so waiting for them and closing them is done here.
        const auto sheetMisses = [&](const QString &name, QDialog *sheet) {
            QVERIFY(QTest::qWaitForWindowExposed(sheet));
            for (const QString &miss : offTheScale(sheet))
                misses << name + QStringLiteral(": ") + miss;
            sheet->reject();
        };
        types->findChild<QAbstractButton *>(QStringLiteral("newEventType"))->click();
        QTRY_VERIFY(types->createSheet());
        sheetMisses(QStringLiteral("newEventType"), types->createSheet());
        QTRY_VERIFY(types->list()->topLevelItemCount() > 0);
        QTreeWidgetItem *identity = types->list()->topLevelItem(0);
        // Prefers the first event type under the first identity, and takes the identity's own row
        // when it has none. The form looked for next depends on this selection.
        types->list()->setCurrentItem(identity->childCount() > 0 ? identity->child(0) : identity);
        QTRY_VERIFY(types->form());
        // The confirmation is only opened, measured and rejected, never accepted, because the
        // identities on the shared server also serve the tests that follow.
        types->form()->findChild<QAbstractButton *>(QStringLiteral("delete"))->click();
        QTRY_VERIFY(types->form()->deleteConfirmation());
        sheetMisses(QStringLiteral("deleteEventType"), types->form()->deleteConfirmation());

        // Windows live for the run, and their views keep this delegate's stores: they go with it,
        // and a later show builds them anew.
        for (const QPointer<QWidget> &window : std::as_const(opened))
            delete window.data();
        // Comes after the windows are deleted on purpose: a failing QVERIFY2 returns at once, and
        // windows left behind would keep pointing to stores that end with this test.
        QVERIFY2(misses.isEmpty(), qPrintable(misses.join(QStringLiteral("; "))));
    }

    // Tab walks the panel from top to bottom, each stop a control one can see.
    void tabOrderRunsTopToBottom()
    {
        Fixture f;
        f.auth.setJWT(m_server.issueToken(QStringLiteral("ann@example.com")));
        AppDelegate delegate(f.options(m_server));
        MenuContentView *menu = openPanel(delegate);
        QVERIFY(menu);
        QTRY_VERIFY(menu->syncBanner()->content().state == SyncBannerView::State::Synced);
        QWidget *panel = delegate.panel();
        panel->activateWindow();
        // QApplication::focusWidget() answers for the active window only, and is null while the
        // application has none. The walk sends its keys to that widget, so the panel must be
        // active first.
        QVERIFY(QTest::qWaitForWindowActive(panel));

        QStringList chips;
        for (const CapsuleButton *chip : menu->bookingPills()->chips())
            chips << chip->label();
        QStringList pills;
        for (const CapsuleButton *pill : menu->bookingPills()->pills())
            pills << pill->label();
        QVERIFY(chips.size() >= 2);
        QVERIFY(!pills.isEmpty());
        // The chips and pills come from the server's identities, so their labels are read from the
        // view and set between the fixed stops: eight before and five after. Two chips and one
        // pill, for example, make 16 stops.
        const QStringList expected = QStringList{QStringLiteral("Sync now"),
                                                 QStringLiteral("Mirror busy across calendars"),
                                                 QStringLiteral("Calendars"),
                                                 QStringLiteral("Event types"),
                                                 QStringLiteral("Propose times"),
                                                 QStringLiteral("Run a poll"),
                                                 QStringLiteral("Add another Google account as an identity"),
                                                 QStringLiteral("Reload identities")} +
                                     chips + pills +
                                     QStringList{QStringLiteral("Settings"), QStringLiteral("Connect\u2026"),
                                                 QStringLiteral("Open\u2026"), QStringLiteral("Quit"),
                                                 QStringLiteral("Comment mode")};

        // From the first stop, Tab until the focus comes back to it.
        menu->syncBanner()->resyncButton()->setFocus(Qt::TabFocusReason);
        QWidget *first = QApplication::focusWidget();
        QCOMPARE(first, menu->syncBanner()->resyncButton());
        QStringList order{nameOf(first)};
        // The bound ends the walk if the focus never returns to the first stop; the list is then
        // too long and the comparison fails. With 16 stops, 15 presses add a name and the 16th
        // comes back and leaves the loop.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now);
            if (now == first)
                break;
            // A control squeezed to almost nothing still reports itself visible, so its size is
            // checked as well.
            QVERIFY2(now->isVisible() && now->width() > 4 && now->height() > 4,
                     qPrintable(QStringLiteral("an invisible stop: ") + nameOf(now)));
            order << nameOf(now);
        }
        QCOMPARE(order, expected);
    }

    // Tiles, chips and pills show where the keyboard is, and only then.
    void focusRingForTheKeyboard()
    {
        Fixture f;
        f.auth.setJWT(m_server.issueToken(QStringLiteral("ann@example.com")));
        AppDelegate delegate(f.options(m_server));
        MenuContentView *menu = openPanel(delegate);
        QVERIFY(menu);
        QWidget *panel = delegate.panel();
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        // The colour the pixel counts look for. Comparing it with the brand's teal makes sure the
        // ring is sought in the colour the panel is meant to use.
        const QColor highlight = menu->palette().color(QPalette::Highlight);
        QCOMPARE(highlight, brandTeal());

        // Chips and pills are rebuilt whenever the identities come in again: each is looked up anew.
        const QList<std::function<QWidget *()>> targets{
            [&] { return menu->actionGrid()->findChild<QAbstractButton *>(); },
            [&] { return menu->bookingPills()->chips().last(); },
            [&] { return menu->bookingPills()->pills().first(); },
        };
        for (const auto &find : targets) {
            QTRY_VERIFY(find() && find()->isVisible());
            QWidget *target = find();
            // Taken before the walk, as the baseline: a tile or chip may contain teal of its own,
            // and only the pixels gained with the focus count as a ring.
            const int before = highlightPixels(target->grab().toImage(), highlight);
            // Reached by Tab, round from the last stop.
            menu->quitButton()->setFocus(Qt::TabFocusReason);
            // Real Tab presses, so the focus arrives as it does for a person at the keyboard. From
            // Quit the walk passes the last stop and wraps to the top; the bound of 40 keeps an
            // unreachable target from looping for ever.
            for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), target);
            const int ring = highlightPixels(target->grab().toImage(), highlight);
            // More than one full edge must be gained. A target 80 pixels wide with 10 matching
            // pixels before needs at least 91 after, so a line one pixel thick along one side is
            // not enough.
            QVERIFY2(ring > before + target->width(),
                     qPrintable(QStringLiteral("%1: %2 -> %3").arg(nameOf(target)).arg(before).arg(ring)));
        }
    }

    // "free/busy" and "0 imported" wrap as one, and look exactly as written with plain characters.
    void unitsStayTogetherWhenWrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        const QString permission = PermissionCard(PermissionCard::Kind::Grant).detailLabel()->text();
        QTest::newRow("grant card") << permission
                                    << QStringLiteral("Quorumdesk reads your calendars to compute free/busy. Nothing "
                                                      "leaves your computer.");
        // The time is passed in instead of read by the banner, so the text cannot shift while the
        // test runs: 120 seconds back always reads "2 min ago".
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QTest::newRow("synced banner") << SyncBannerView::syncedDetail(12, now.addSecs(-120), 0, now)
                                       << QStringLiteral("12 windows \u00B7 updated 2 min ago \u00B7 0 imported");
    }

    void unitsStayTogetherWhenWrapping()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        ElidedLabel label(text);
        label.setFont(TypeScale::caption());
        const QFontMetrics metrics(label.font());
        // Every width down to the longest unit.
        for (int width = metrics.horizontalAdvance(QStringLiteral("free/busy.")) + 2; width <= 320; ++width) {
            const QStringList lines = label.linesAt(width);
            // Looks at each pair of neighbouring lines; the last line has no successor, and a text
            // that fits on one line has no break to check.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                const QString end = lines[i].trimmed();
                const QString next = lines[i + 1].trimmed();
                // The slash may be followed by an invisible word joiner (U+2060), so a break after
                // "free/" can leave the line ending in either form.
                QVERIFY2(!end.endsWith(QStringLiteral("free/")) && !end.endsWith(QStringLiteral("free/\u2060")),
                         qPrintable(QStringLiteral("%1 px: %2 | %3").arg(width).arg(end, next)));
                // Catches a number parted from its unit, such as "0" at the end of a line and
                // "imported" on the next. A break after the middle dot passes, because that line
                // does not end in a digit.
                QVERIFY2(!(end.back().isDigit() && next.front().isLetter()),
                         qPrintable(QStringLiteral("%1 px: %2 | %3").arg(width).arg(end, next)));
            }
        }
        // Drawn on one line, the joined text is the plain text, pixel for pixel.
        const auto drawn = [&](const QString &line) {
            // The size is measured from the plain text for both drawings, so the images can differ
            // only in their pixels. A joiner drawn as a box or given a width of its own would show
            // as a difference.
            QImage image(metrics.horizontalAdvance(plain) + 20, metrics.height() + 4, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(label.font());
            painter.setPen(Qt::black);
            painter.drawText(QPointF(2, metrics.ascent() + 2), line);
            return image;
        };
        QCOMPARE(drawn(text), drawn(plain));
    }

    // A sheet opens centred over its window and on that window's screen, wherever the window is.
    void sheetsOpenCentredAndOnScreen_data()
    {
        QTest::addColumn<QPoint>("hostCorner");
        QTest::addColumn<QSize>("sheetSize");
        QTest::addColumn<bool>("centred");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize host(320, 400);
        const QSize small(300, 200);
        const QSize wide(520, 360);
        // Half of the 320 by 400 host is taken off the screen's centre, which puts the host itself
        // in the middle.
        QTest::newRow("middle") << screen.center() - QPoint(160, 200) << small << true;
        // The host's centre lies 172 pixels from the right edge (12 + 320 - 160). A sheet 520 wide
        // would reach 260 to the right of it, 88 too far, so it has to move. The 300 wide sheet of
        // the next row reaches only 150 and stays centred.
        QTest::newRow("top right, as the panel opens")
            << QPoint(screen.right() - 12 - host.width(), screen.top() + 12) << wide << false;
        QTest::newRow("top right, small sheet") << QPoint(screen.right() - 12 - host.width(), screen.top() + 12)
                                                << small << true;
        QTest::newRow("top left") << screen.topLeft() << wide << false;
        QTest::newRow("bottom left") << QPoint(screen.left(), screen.bottom() - host.height()) << wide << false;
        QTest::newRow("bottom right") << QPoint(screen.right() - host.width(), screen.bottom() - host.height())
                                      << wide << false;
        // The host's centre lies 40 pixels left of the screen, so a centred sheet 300 wide would
        // start 190 pixels outside and has to be moved in by that much.
        QTest::newRow("partly off the left edge") << QPoint(screen.left() - 200, screen.top() + 50) << small << false;
        QTest::newRow("taller than the screen") << screen.topLeft() + QPoint(100, 0)
                                                << QSize(300, screen.height() + 100) << false;
    }

    void sheetsOpenCentredAndOnScreen()
    {
        QFETCH(QPoint, hostCorner);
        QFETCH(QSize, sheetSize);
        QFETCH(bool, centred);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget host;
        host.resize(320, 400);
        host.move(hostCorner);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The flag is already up when the sheet is added, so the presenter has to show it without
        // any further call.
        bool raised = true;
        SheetPresenter presenter(&host);
        QPointer<QDialog> sheet;
        presenter.addSheet(
            QStringLiteral("sheet"), [&] { return raised; }, [&] { raised = false; },
            [&](QWidget *parent) -> QDialog * {
                sheet = new QDialog(parent);
                sheet->setFixedSize(sheetSize);
                return sheet;
            });
        QTRY_VERIFY(sheet && sheet->isVisible());
        // Leaves the window system a moment to settle the position and the frame before they are
        // measured.
        QTest::qWait(20);
        const QRect placed = sheet->frameGeometry();
        // The frame is measured on the sheet itself, so the check holds with and without
        // decorations: a 300 by 200 sheet under a title bar of 30 pixels must measure 300 by 230.
        QCOMPARE(placed.size(), sheetSize.grownBy(QMargins(sheet->geometry().left() - placed.left(),
                                                          sheet->geometry().top() - placed.top(),
                                                          placed.right() - sheet->geometry().right(),
                                                          placed.bottom() - sheet->geometry().bottom())));
        // On screen; one taller than the screen keeps its top (and title bar) on it.
        QVERIFY2(placed.left() >= screen.left() && placed.right() <= screen.right(), qPrintable(QStringLiteral("%1,%2")
                                                                                                   .arg(placed.left())
                                                                                                   .arg(placed.right())));
        QVERIFY(placed.top() >= screen.top());
        if (placed.height() <= screen.height())
            QVERIFY(placed.bottom() <= screen.bottom());
        // Both centres are rounded to whole pixels, so the distances across and down may add up to
        // 2 and still count as centred.
        const QPoint offset = placed.center() - host.frameGeometry().center();
        if (centred)
            QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
        // Moved no more than it takes to stay on screen.
        const QRect ideal = QRect(QPoint(), placed.size()).translated(host.frameGeometry().center() -
                                                                      QRect(QPoint(), placed.size()).center());
        // The sideways shift may be as large as the overhang of the centred position, plus one
        // pixel for rounding. With an overhang of 88 it may move 89; a sheet that fits where it is
        // centred may move by 1 at most.
        QVERIFY(qAbs(placed.left() - ideal.left()) <= qMax(0, qMax(screen.left() - ideal.left(), ideal.right() - screen.right())) + 1);
        sheet->reject();
    }
};

QUORUMDESK_WEB_TEST_MAIN(TestMenuPanelLook)
#include "tst_menu_panel_look.moc"
