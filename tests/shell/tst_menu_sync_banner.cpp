// The sync banner's state and detail for the coordinator's status, its resync button running a
// real cycle against the development backend, and the status lines built from the coordinator's
// fields.

#include "common/desktop_palettes.h"
#include "platform/keychain.h"
#include "shell/status_lines_view.h"
#include "shell/menu_style.h"
#include "shell/sync_banner_view.h"
#include "support/menu_fixture.h"
#include "ui/brand.h"
#include "ui/elided_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

using State = SyncBannerView::State;
using Lines = QList<StatusLine>;
using OptText = std::optional<QString>;

Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(StatusFields)
Q_DECLARE_METATYPE(StatusLine)
Q_DECLARE_METATYPE(OptText)

namespace {

const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

std::optional<QDateTime> at(qint64 secondsAgo)
{
    if (secondsAgo < 0)
        return std::nullopt;
    return now.addSecs(-secondsAgo);
}

} // namespace

class TestMenuSyncBanner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.menusyncbanner"));
        qputenv("QUORUMDESK_SERVER_URL", "https://backend.example.test");
    }

    void cleanup() { QCoro::waitFor(Keychain::remove(AuthStore::jwtKey)); }

    void content_data()
    {
        QTest::addColumn<OptText>("error");
        QTest::addColumn<qint64>("syncedSecondsAgo"); // -1: never
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("imported");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");

        const OptText none;
        QTest::newRow("fresh launch") << none << qint64(-1) << 0 << 0 << State::FirstSync
                                      << "Syncing your calendars\u2026" << "First sync can take a moment";
        QTest::newRow("first push failed") << OptText("http(500)") << qint64(-1) << 0 << 0 << State::Error
                                           << "Sync error" << "http(500)";
        QTest::newRow("failure after a success hides it")
            << OptText("sources push: http(502)") << qint64(60) << 9 << 2 << State::Error << "Sync error"
            << "sources push: http(502)";
        QTest::newRow("an empty error text is still an error") << OptText("") << qint64(5) << 9 << 2 << State::Error
                                                               << "Sync error" << "";
        QTest::newRow("synced") << none << qint64(120) << 12 << 3 << State::Synced << "Everything's synced"
                                << "12\u00A0windows \u00B7 updated 2\u00A0min ago \u00B7 3\u00A0imported";
        QTest::newRow("zeros keep their words") << none << qint64(0) << 0 << 0 << State::Synced << "Everything's synced"
                                                << "0\u00A0windows \u00B7 updated 0\u00A0sec ago \u00B7 0\u00A0imported";
        QTest::newRow("one is still windows") << none << qint64(7200) << 1 << 1 << State::Synced << "Everything's synced"
                                              << "1\u00A0windows \u00B7 updated 2\u00A0hr ago \u00B7 1\u00A0imported";
        QTest::newRow("no grouping of thousands") << none << qint64(3) << 12345 << 1000 << State::Synced
                                                  << "Everything's synced"
                                                  << "12345\u00A0windows \u00B7 updated 3\u00A0sec ago \u00B7 1000\u00A0imported";
    }

    void content()
    {
        QFETCH(OptText, error);
        QFETCH(qint64, syncedSecondsAgo);
        QFETCH(int, windows);
        QFETCH(int, imported);
        QFETCH(State, state);
        QFETCH(QString, title);
        QFETCH(QString, detail);

        const SyncBannerView::Content c = SyncBannerView::contentFor(error, at(syncedSecondsAgo), windows, imported, now);
        QCOMPARE(c.state, state);
        QCOMPARE(c.title, title);
        QCOMPARE(c.detail, detail);
        QCOMPARE(c.resync, state != State::FirstSync);
        switch (state) {
        case State::Error:
            QCOMPARE(c.icon, QStringLiteral("exclamationmark.triangle.fill"));
            QCOMPARE(c.tint, MenuStyle::systemRed());
            break;
        case State::Synced:
            QCOMPARE(c.icon, QStringLiteral("checkmark.circle.fill"));
            QCOMPARE(c.tint, brandGreen());
            break;
        case State::FirstSync:
            QVERIFY(c.icon.isEmpty());
            QCOMPARE(c.tint, brandTeal());
            break;
        }
    }

    void detailWithoutTime()
    {
        QCOMPARE(SyncBannerView::syncedDetail(5, std::nullopt, 0, now), QStringLiteral("5\u00A0windows \u00B7 0\u00A0imported"));
    }

    void bannerFollowsCycles()
    {
        MenuFixture f;
        f.signIn();
        SyncBannerView banner(*f.coordinator);
        banner.resize(292, banner.heightForWidth(292));
        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));

        // Nothing pushed yet: the waiting card, without a button.
        QCOMPARE(banner.content().state, State::FirstSync);
        QVERIFY(banner.resyncButton()->isHidden());
        QCOMPARE(banner.titleLabel()->text(), QStringLiteral("Syncing your calendars\u2026"));
        QCOMPARE(banner.resyncButton()->toolTip(), QStringLiteral("Sync now"));

        // The first push fails: the error state at once, with the button.
        DevCalendarSync &backend = DevCalendarSync::of(f.server);
        backend.setFailure(QStringLiteral("/api/sync"), 500);
        QCoro::waitFor(f.coordinator->syncNow());
        QCOMPARE(banner.content().state, State::Error);
        QCOMPARE(banner.detailLabel()->text(), *f.coordinator->lastSyncError());
        QVERIFY(!banner.resyncButton()->isHidden());

        // The button runs a cycle; a successful push turns the banner to synced with its count.
        backend.setFailure(QStringLiteral("/api/sync"), std::nullopt);
        const int pushes = backend.syncCount();
        QTest::mouseClick(banner.resyncButton(), Qt::LeftButton);
        QTRY_COMPARE(banner.content().state, State::Synced);
        QCOMPARE(backend.syncCount(), pushes + 1);
        QVERIFY(banner.detailLabel()->text().startsWith(QString::number(backend.windows().size()) +
                                                        QStringLiteral("\u00A0windows \u00B7 updated ")));
        QVERIFY(banner.detailLabel()->text().endsWith(QStringLiteral(" \u00B7 0\u00A0imported")));

        // A failed sources push in a cycle whose free-window push succeeds ends synced.
        backend.setFailure(QStringLiteral("/api/sources"), 500);
        QCoro::waitFor(f.coordinator->syncNow());
        QCOMPARE(banner.content().state, State::Synced);
    }

    void longErrorIsCutAfterTwoLines()
    {
        ElidedLabel label(QStringLiteral("word ").repeated(60), 2);
        const QStringList lines = label.linesAt(200);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QCOMPARE(label.heightForWidth(200), 2 * QFontMetrics(label.font()).lineSpacing());
    }

    void statusLines_data()
    {
        QTest::addColumn<StatusFields>("fields");
        QTest::addColumn<Lines>("lines");

        QTest::newRow("nothing to report") << StatusFields{} << Lines{};
        StatusFields upToDate;
        upToDate.blockerSummary = QStringLiteral("blockers: up to date");
        QTest::newRow("blockers up to date") << upToDate << Lines{{QStringLiteral("blockers: up to date"), false}};

        StatusFields all;
        all.blockerSummary = QStringLiteral("blockers: +1");
        all.blockerError = QStringLiteral("blocker sync: http(500)");
        all.workMirrorSummary = QStringLiteral("work mirror: up to date");
        all.workMirrorError = QStringLiteral("Work Calendar is read-only");
        all.autoDeleteSummary = QStringLiteral("auto-deleted 1 \u201CDNS -\u201D event");
        all.autoDeleteError = QStringLiteral("2 DNS - deletion(s) failed");
        all.lastPollError = QStringLiteral("no writable calendar for Ann");
        QTest::newRow("all seven in order") << all
                                            << Lines{{QStringLiteral("blockers: +1"), false},
                                                     {QStringLiteral("blocker sync: http(500)"), true},
                                                     {QStringLiteral("work mirror: up to date"), false},
                                                     {QStringLiteral("Work Calendar is read-only"), true},
                                                     {QStringLiteral("auto-deleted 1 \u201CDNS -\u201D event"), false},
                                                     {QStringLiteral("2 DNS - deletion(s) failed"), true},
                                                     {QStringLiteral("no writable calendar for Ann"), true}};

        StatusFields emptyText;
        emptyText.workMirrorError = QString();
        QTest::newRow("an empty text still makes a line") << emptyText << Lines{{QString(), true}};

        StatusFields pollOnly;
        pollOnly.lastPollError = QStringLiteral("calendar write: disk full");
        QTest::newRow("booking import failure last") << pollOnly << Lines{{QStringLiteral("calendar write: disk full"), true}};
    }

    void statusLines()
    {
        QFETCH(StatusFields, fields);
        QFETCH(Lines, lines);
        QCOMPARE(StatusLinesView::statusLines(fields), lines);
    }

    // A failed step's line is red that reads at 4.5:1 on the panel as drawn, on light and dark
    // desktops.
    void failedStatusLineReads_data()
    {
        QTest::addColumn<QPalette>("palette");
        for (const DesktopPalettes::Named &desktop : DesktopPalettes::all())
            QTest::newRow(qPrintable(desktop.name)) << desktop.palette;
    }

    void failedStatusLineReads()
    {
        QFETCH(QPalette, palette);
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        QApplication::setPalette(palette);
        MenuFixture f;
        f.signIn();
        StatusLinesView view(*f.coordinator);
        f.preferences->setBool(QStringLiteral("workMirrorEnabled"), true);
        QCoro::waitFor(f.coordinator->syncNow());
        QCOMPARE(view.lines().size(), 1);
        QVERIFY(view.lines().first().isError);
        view.setAutoFillBackground(true);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.labels().first()->isVisible());
        view.resize(320, view.sizeHint().height());
        QCoreApplication::processEvents();
        const QImage shown = view.grab().toImage();
        ElidedLabel *line = view.labels().first();
        const double ratio = DesktopPalettes::drawnContrast(line->color(), shown, QRect(line->mapTo(&view, QPoint(0, 0)), line->size()) & shown.rect());
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1:1").arg(ratio)));
    }

    void statusLinesFromACycle()
    {
        MenuFixture f;
        f.signIn();
        StatusLinesView view(*f.coordinator);
        // Nothing reported yet: no column at all.
        QVERIFY(view.isHidden());
        QVERIFY(view.labels().isEmpty());

        // Blockers on with nothing to place, and the work mirror on without a destination.
        f.preferences->setBool(QStringLiteral("mirrorBusyAcrossCalendars"), true);
        f.preferences->setBool(QStringLiteral("workMirrorEnabled"), true);
        QCoro::waitFor(f.coordinator->syncNow());

        const Lines expected{{QStringLiteral("blockers: up to date"), false},
                             {QStringLiteral("no Work Calendar selected"), true}};
        QCOMPARE(view.lines(), expected);
        QVERIFY(!view.isHidden());
        QCOMPARE(view.labels().size(), 2);
        QCOMPARE(view.labels()[0]->text(), QStringLiteral("blockers: up to date"));
        QCOMPARE(view.labels()[0]->color(), MenuStyle::secondary(view.palette()));
        QCOMPARE(view.labels()[1]->color(), errorTextColor(view.palette()));
        QCOMPARE(view.labels()[1]->maxLines(), 2);

        // Both off again: the blocker step reports nothing and the mirror is silent.
        f.preferences->setBool(QStringLiteral("mirrorBusyAcrossCalendars"), false);
        f.preferences->setBool(QStringLiteral("workMirrorEnabled"), false);
        QCoro::waitFor(f.coordinator->syncNow());
        QCOMPARE(view.lines(), Lines{});
        QVERIFY(view.isHidden());
    }
};

QTEST_MAIN(TestMenuSyncBanner)

#include "tst_menu_sync_banner.moc"
