// The booking-links section: which identity is current, the chips and pills it shows (also for a
// chosen identity that has gone from the list), a pill copying its link, the feedback line, the
// empty state, and chips wrapping inside the panel.

#include "common/test_deadline.h"
#include "platform/keychain.h"
#include "shell/booking_pills_view.h"
#include "shell/capsule_button.h"
#include "shell/floating_panel.h"
#include "shell/menu_style.h"
#include "shell/menu_view_state.h"
#include "support/menu_fixture.h"
#include "ui/brand.h"
#include "ui/elided_label.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using Identities = QList<IdentityDTO>;

namespace {

IdentityDTO identity(const QString &slug, const QString &label, const QList<std::pair<QString, int>> &types = {})
{
    IdentityDTO i;
    i.slug = slug;
    i.label = label;
    i.email = slug + QStringLiteral("@example.com");
    i.publicToken = QStringLiteral("tok-") + slug;
    for (const auto &[name, minutes] : types) {
        EventTypeDTO e;
        e.slug = name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        e.name = name;
        e.durationMin = minutes;
        i.eventTypes << e;
    }
    return i;
}

QStringList labels(const QList<CapsuleButton *> &buttons)
{
    QStringList out;
    for (const CapsuleButton *b : buttons)
        out << b->label();
    return out;
}

QStringList selectedChips(const BookingPillsView &section)
{
    QStringList out;
    for (const CapsuleButton *chip : section.chips())
        if (BookingPillsView::isSelectedChip(chip))
            out << chip->label();
    return out;
}

// The panel over a backend route whose identity list the test sets.
struct Panel {
    MenuFixture f;
    Identities listed;
    bool failing = false;

    Panel()
    {
        f.signIn();
        f.server.addRoute("GET", QStringLiteral("/t/api/identities"), [this](const DevRequest &, const QStringList &) {
            if (failing)
                return DevResponse::text(500, QStringLiteral("down"));
            QJsonArray list;
            for (const IdentityDTO &i : listed)
                list.append(i.toJson());
            return DevResponse::json(200, QJsonObject{{QStringLiteral("identities"), list}});
        });
        ServerClient::Options options = f.client();
        options.baseUrl.setPath(QStringLiteral("/t"));
        f.bookingLinks = std::make_unique<BookingLinksStore>(options);
    }

    // The view in the floating panel, which takes its content's size.
    std::unique_ptr<FloatingPanel> panel;
    MenuContentView *view = nullptr;

    MenuContentView &show()
    {
        view = &f.makeView();
        f.view.release();
        panel = std::make_unique<FloatingPanel>(view);
        QSignalSpy finished(view, &MenuContentView::onScreenFinished);
        panel->show();
        if (!QTest::qWaitForWindowExposed(panel.get()) || !finished.wait(TestDeadline::ms()))
            qWarning("the panel did not settle");
        // The rows just rebuilt are laid out from the event loop.
        QTest::qWait(10);
        return *view;
    }

    void reload() { QCoro::waitFor(f.bookingLinks->refresh()); }
    BookingPillsView &section() { return *view->bookingPills(); }
    QString subtitle() { return view->headerSubtitle(); }
};

} // namespace

class TestMenuBookingPills : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.menubookingpills"));
        qputenv("QUORUMDESK_SERVER_URL", "https://backend.example.test");
    }

    void cleanup() { QCoro::waitFor(Keychain::remove(AuthStore::jwtKey)); }

    void currentIdentity_data()
    {
        QTest::addColumn<Identities>("identities");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("currentId"); // empty: none
        QTest::addColumn<QString>("current");   // label; empty: none

        const Identities two{identity("ann", "Ann"), identity("bob", "Bob")};
        QTest::newRow("nothing") << Identities{} << "" << "" << "";
        QTest::newRow("none chosen: the first") << two << "" << "ann" << "Ann";
        QTest::newRow("the chosen one") << two << "bob" << "bob" << "Bob";
        QTest::newRow("chosen one gone: no current") << two << "carol" << "carol" << "";
        QTest::newRow("a choice without identities") << Identities{} << "bob" << "bob" << "";
        QTest::newRow("first of equal slugs") << Identities{identity("ann", "Ann 1"), identity("ann", "Ann 2")} << ""
                                              << "ann" << "Ann 1";
    }

    void currentIdentity()
    {
        QFETCH(Identities, identities);
        QFETCH(QString, selected);
        QFETCH(QString, currentId);
        QFETCH(QString, current);
        const std::optional<QString> choice = selected.isEmpty() ? std::nullopt : std::optional(selected);
        QCOMPARE(MenuViewState::currentIdentityId(identities, choice).value_or(QString()), currentId);
        const std::optional<IdentityDTO> found = MenuViewState::currentIdentity(identities, choice);
        QCOMPARE(found ? found->label : QString(), current);
    }

    void pillTitle()
    {
        EventTypeDTO e;
        e.name = QStringLiteral("Intro");
        e.durationMin = 30;
        QCOMPARE(BookingPillsView::pillTitle(e), QStringLiteral("Intro \u00B7 30m"));
    }

    void chipsAndPills()
    {
        Panel p;
        p.listed = {identity("ann", "Ann", {{"Intro", 30}, {"Deep dive", 60}}), identity("bob", "Bob")};
        p.show();
        BookingPillsView &s = p.section();

        // No choice yet: the first identity is current.
        QCOMPARE(labels(s.chips()), (QStringList{"Ann", "Bob"}));
        QCOMPARE(selectedChips(s), QStringList{"Ann"});
        QCOMPARE(s.chips()[0]->fill(), brandDeepTeal());
        QCOMPARE(s.chips()[0]->foreground(), QColor(Qt::white));
        QCOMPARE(s.chips()[1]->foreground(), brandDeepTeal());
        QCOMPARE(labels(s.pills()), (QStringList{"Intro \u00B7 30m", "Deep dive \u00B7 60m"}));
        QVERIFY(s.freshInstallPrompt()->isHidden());
        QVERIFY(s.feedbackLabel()->isHidden());
        QCOMPARE(p.subtitle(), QStringLiteral("Ann \u00B7 synced"));

        // A chip tap chooses its identity; an identity without event types has an empty pill row.
        QTest::mouseClick(s.chips()[1], Qt::LeftButton);
        QCOMPARE(p.view->state().selectedIdentityId(), std::optional(QStringLiteral("bob")));
        QCOMPARE(selectedChips(s), QStringList{"Bob"});
        QVERIFY(s.pills().isEmpty());
        QVERIFY(s.pillRow()->isVisible());
        QCOMPARE(p.subtitle(), QStringLiteral("Bob \u00B7 synced"));
        QCOMPARE(p.view->header()->subtitleLabel()->text(), QStringLiteral("Bob \u00B7 synced"));

        // The choice survives hiding and showing the panel.
        p.panel->hide();
        p.panel->show();
        QCOMPARE(selectedChips(s), QStringList{"Bob"});
    }

    void chosenIdentityGoneFromTheList()
    {
        Panel p;
        p.listed = {identity("ann", "Ann", {{"Intro", 30}}), identity("bob", "Bob", {{"Call", 15}})};
        p.show();
        BookingPillsView &s = p.section();
        QTest::mouseClick(s.chips()[1], Qt::LeftButton);
        QCOMPARE(labels(s.pills()), QStringList{"Call \u00B7 15m"});

        // Bob is deleted on the server; after a reload nothing is highlighted and no pills show,
        // until the user picks again. The choice is not reset.
        p.listed.removeLast();
        p.reload();
        QCOMPARE(labels(s.chips()), QStringList{"Ann"});
        QVERIFY(selectedChips(s).isEmpty());
        QVERIFY(s.pillRow()->isHidden());
        QCOMPARE(p.view->state().selectedIdentityId(), std::optional(QStringLiteral("bob")));
        // The header falls back to the first identity.
        QCOMPARE(p.subtitle(), QStringLiteral("Ann \u00B7 synced"));

        QTest::mouseClick(s.chips()[0], Qt::LeftButton);
        QCOMPARE(selectedChips(s), QStringList{"Ann"});
        QCOMPARE(labels(s.pills()), QStringList{"Intro \u00B7 30m"});
    }

    void pillCopiesItsLinkOverAnError()
    {
        Panel p;
        p.listed = {identity("ann", "Ann", {{"Intro", 30}})};
        p.show();
        BookingPillsView &s = p.section();
        p.f.bookingLinks->setCopyConfirmationDuration(std::chrono::milliseconds(300));

        // A failed reload keeps the list and shows the store's text in red.
        p.failing = true;
        QTest::mouseClick(s.reloadButton(), Qt::LeftButton);
        QTRY_VERIFY(p.f.bookingLinks->lastError().has_value());
        QVERIFY(!s.feedbackLabel()->isHidden());
        QCOMPARE(s.feedbackLabel()->text(), *p.f.bookingLinks->lastError());
        QVERIFY(s.feedbackLabel()->text().startsWith(QStringLiteral("fetch failed: ")));
        QCOMPARE(s.feedbackLabel()->color(), MenuStyle::systemRed());
        QCOMPARE(s.feedbackLabel()->maxLines(), 2);
        QCOMPARE(s.pills().size(), 1);

        // A pill tap: the link on the clipboard and the confirmation in place of the error...
        QTest::mouseClick(s.pills()[0], Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), p.f.server.baseUrl().toString() + QStringLiteral("/t/book/tok-ann/intro"));
        QCOMPARE(s.feedbackLabel()->text(), QStringLiteral("Copied: Ann \u00B7 Intro"));
        QCOMPARE(s.feedbackLabel()->color(), brandGreen());
        // ...until the confirmation goes and the error shows again.
        QTRY_VERIFY(s.feedbackLabel()->text().startsWith(QStringLiteral("fetch failed: ")));
    }

    void noIdentities()
    {
        Panel p;
        p.show();
        BookingPillsView &s = p.section();
        QVERIFY(s.freshInstallPrompt()->isVisible());
        QVERIFY(s.chipRow()->isHidden());
        QVERIFY(s.pillRow()->isHidden());
        QVERIFY(s.feedbackLabel()->isHidden());
        QCOMPARE(p.subtitle(), QStringLiteral("Calendar connected"));
    }

    void chipsWrapInsideThePanel()
    {
        Panel p;
        for (int i = 0; i < 8; ++i)
            p.listed << identity(QStringLiteral("id%1").arg(i), QStringLiteral("Identity number %1").arg(i));
        MenuContentView &view = p.show();
        BookingPillsView &s = p.section();
        QCOMPARE(s.chips().size(), 8);
        const int rowWidth = s.chipRow()->width();
        QCOMPARE(rowWidth, FloatingPanel::panelWidth - 2 * MenuContentView::padding);
        int rows = 1;
        for (int i = 0; i < s.chips().size(); ++i) {
            const QRect g = s.chips()[i]->geometry();
            QVERIFY2(g.right() < rowWidth, qPrintable(QStringLiteral("chip %1 sticks out").arg(i)));
            if (i > 0 && g.top() > s.chips()[i - 1]->geometry().top()) {
                ++rows;
                // A new row starts 6 px below the one before, at the leading edge.
                QCOMPARE(g.top(), s.chips()[i - 1]->geometry().bottom() + 1 + 6);
                QCOMPARE(g.left(), 0);
            } else if (i > 0) {
                QCOMPARE(g.left(), s.chips()[i - 1]->geometry().right() + 1 + 6);
            }
        }
        QVERIFY(rows > 1);
        // The panel grows with the rows: the whole row is inside the view.
        QVERIFY(s.chipRow()->mapTo(&view, QPoint(0, s.chipRow()->height())).y() <= view.height());
        QCOMPARE(s.chipRow()->height(), s.chips().last()->geometry().bottom() + 1);
    }
};

QTEST_MAIN(TestMenuBookingPills)

#include "tst_menu_booking_pills.moc"
