// The add-identity sheet against the development backend: the form's fields and its button, the
// stages from the form through the wait for Google to connected (the backend's consent page
// connects the identity when the browser visits it), a failed create on either screen, consent
// addresses that must not be opened, the 3-second poll and its end when the sheet closes.

#include "backend/support/server_test_support.h"
#include "platform/url_opener.h"
#include "shell/add_identity_sheet.h"
#include "eventtypes/booking_links_store.h"
#include "ui/brand.h"
#include "ui/elided_label.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;
using Stage = AddIdentitySheet::Stage;

namespace {

const QString identitiesPath = QStringLiteral("/api/identities");
const QString canned = QStringLiteral("/t");

int requestsTo(const DevServer &server, const QByteArray &method, const QString &path)
{
    int count = 0;
    for (const DevRequest &request : server.requests())
        count += request.method == method && request.path == path ? 1 : 0;
    return count;
}

// The browser's visit of a consent page.
void visit(const QUrl &url)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
}

struct SheetFixture {
    BackendFixture b;
    std::unique_ptr<BookingLinksStore> store;
    std::unique_ptr<AddIdentitySheet> sheet;
    QList<QUrl> opened;

    explicit SheetFixture(const QString &prefix = {}, std::chrono::milliseconds poll = 20ms)
    {
        b.signIn();
        store = std::make_unique<BookingLinksStore>(b.options(prefix));
        sheet = std::make_unique<AddIdentitySheet>(*store, b.options(prefix));
        sheet->setPollInterval(poll);
        UrlOpener::setHandlerForTesting([this](const QUrl &url) {
            opened << url;
            return true;
        });
        sheet->show();
    }
    ~SheetFixture() { UrlOpener::setHandlerForTesting({}); }

    void connectGoogle(const QString &label)
    {
        sheet->labelField()->setText(label);
        QSignalSpy created(sheet.get(), &AddIdentitySheet::createFinished);
        QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
        QVERIFY(created.wait());
    }
};

} // namespace

class TestAddIdentitySheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.addidentity")); }
    void init() { TestSupport::clearKeychain(); }

    void formStartsEmptyInTheSystemZone()
    {
        SheetFixture f;
        QCOMPARE(f.sheet->stage(), Stage::Form);
        QCOMPARE(f.sheet->screens()->currentIndex(), 0);
        QVERIFY(f.sheet->labelField()->text().isEmpty());
        QCOMPARE(f.sheet->timezoneField()->text(), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
        QCOMPARE(f.sheet->labelField()->placeholderText(), QStringLiteral("Personal, Work, Velmora, \u2026"));
        QCOMPARE(f.sheet->timezoneField()->placeholderText(), QStringLiteral("America/Los_Angeles"));
        QVERIFY(!f.sheet->connectButton()->isEnabled());
        QVERIFY(f.sheet->formErrorLabel()->isHidden());
    }

    // Only space separators and tabs count as empty; a line break does not.
    void connectNeedsALabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << "   " << false;
        QTest::newRow("tab and no-break space") << "\t\u00A0\u2003" << false;
        QTest::newRow("a line break") << "\n" << true;
        QTest::newRow("a word") << "Work" << true;
    }
    void connectNeedsALabel()
    {
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        SheetFixture f;
        f.sheet->labelField()->setText(label);
        QCOMPARE(f.sheet->connectButton()->isEnabled(), enabled);
        // Return presses "Connect Google" only while it can be pressed.
        QCOMPARE(f.sheet->connectButton()->isDefault(), enabled);
    }

    // "Connect Google" looks pressable only while it is: without a label its teal is faded.
    void connectLooksDisabledWithoutALabel()
    {
        SheetFixture f;
        QPushButton *connect = f.sheet->connectButton();
        QVERIFY(QTest::qWaitForWindowExposed(f.sheet.get()));
        const auto fill = [connect] {
            const QImage image = connect->grab().toImage();
            // Left of the centred title, clear of the rounded corners.
            return image.pixelColor(12 * image.devicePixelRatio(), image.height() / 2);
        };
        QVERIFY(!connect->isEnabled());
        const QColor disabled = fill();
        QTest::keyClicks(f.sheet->labelField(), QStringLiteral("Work"));
        QVERIFY(connect->isEnabled());
        const QColor enabled = fill();
        // Faded towards the sheet's background.
        const QColor background = f.sheet->palette().color(QPalette::Window);
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        QVERIFY(distance(enabled, brandTeal()) < 40);
        QVERIFY2(distance(disabled, background) < distance(enabled, background) / 2,
                 qPrintable(disabled.name() + QLatin1Char(' ') + enabled.name() + QLatin1Char(' ') + background.name()));
    }

    // Form → waiting → connected, with the consent visited in between.
    void stagesToConnected()
    {
        SheetFixture f;
        f.sheet->timezoneField()->setText(QStringLiteral(" \tEurope/Berlin "));
        f.connectGoogle(QStringLiteral("  Work  "));

        // Sent trimmed; the fields keep what was typed.
        const DevRequest &post = f.b.server.requests().last();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(QJsonDocument::fromJson(post.body).object(),
                 (QJsonObject{{QStringLiteral("label"), QStringLiteral("Work")},
                              {QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")}}));
        QCOMPARE(f.sheet->labelField()->text(), QStringLiteral("  Work  "));
        QCOMPARE(f.sheet->stage(), Stage::WaitingForGoogle);
        QCOMPARE(f.sheet->screens()->currentIndex(), 1);
        QVERIFY(f.sheet->createdSlug());
        QCOMPARE(f.opened.size(), 1);
        QVERIFY(f.sheet->isPolling());
        // Return does nothing while waiting.
        QVERIFY(!f.sheet->connectButton()->isDefault() || !f.sheet->connectButton()->isVisible());
        QVERIFY(!f.sheet->doneButton()->isDefault());

        // Still pending: the poll goes on.
        QSignalSpy checked(f.sheet.get(), &AddIdentitySheet::checkFinished);
        QVERIFY(checked.wait());
        QCOMPARE(f.sheet->stage(), Stage::WaitingForGoogle);
        QVERIFY(f.sheet->isPolling());

        visit(f.opened.first());
        QTRY_COMPARE(f.sheet->stage(), Stage::Done);
        QCOMPARE(f.sheet->screens()->currentIndex(), 2);
        QVERIFY(!f.sheet->isPolling());
        QVERIFY(f.sheet->doneButton()->isDefault());
        const auto listed = std::find_if(f.store->identities().cbegin(), f.store->identities().cend(),
                                         [&](const IdentityDTO &i) { return i.slug == *f.sheet->createdSlug(); });
        QVERIFY(listed != f.store->identities().cend());
        QVERIFY(!listed->email.startsWith(QStringLiteral("pending-")));

        QSignalSpy finished(f.sheet.get(), &QDialog::finished);
        QTest::keyClick(f.sheet.get(), Qt::Key_Return);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    }

    // A second press while the create is out makes no second identity: both create buttons wait
    // for the reply, and they come back once it has arrived.
    void oneCreateAtATime()
    {
        SheetFixture f;
        f.sheet->labelField()->setText(QStringLiteral("Work"));
        QSignalSpy created(f.sheet.get(), &AddIdentitySheet::createFinished);
        QTest::mouseClick(f.sheet->connectButton(), Qt::LeftButton);
        QVERIFY(f.sheet->creating());
        QVERIFY(!f.sheet->connectButton()->isEnabled());
        QVERIFY(!f.sheet->reopenButton()->isEnabled());
        QTest::mouseClick(f.sheet->connectButton(), Qt::LeftButton);
        // A call that gets past the buttons ends at once and sends nothing; one that sent a
        // request of its own would end only with its reply, so its request would be counted.
        QCoro::waitFor(f.sheet->create());
        QTRY_COMPARE(created.size(), 1);
        QCOMPARE(requestsTo(f.b.server, "POST", identitiesPath), 1);
        QCOMPARE(f.opened.size(), 1);
        QVERIFY(!f.sheet->creating());
        QVERIFY(f.sheet->reopenButton()->isEnabled());

        // "I'm stuck" is one create at a time too.
        QTest::mouseClick(f.sheet->reopenButton(), Qt::LeftButton);
        QVERIFY(!f.sheet->reopenButton()->isEnabled());
        QTest::mouseClick(f.sheet->reopenButton(), Qt::LeftButton);
        QVERIFY(created.wait());
        QCOMPARE(requestsTo(f.b.server, "POST", identitiesPath), 2);
        QVERIFY(f.sheet->reopenButton()->isEnabled());
    }

    // The poll is a precise 3-second timer whose first tick comes 3 s after the create.
    void pollEveryThreeSeconds()
    {
        SheetFixture f({}, AddIdentitySheet::defaultPollInterval);
        f.connectGoogle(QStringLiteral("Work"));
        const QTimer &timer = f.sheet->pollTimer();
        QVERIFY(timer.isActive());
        QVERIFY(!timer.isSingleShot());
        QCOMPARE(timer.interval(), 3000);
        QCOMPARE(timer.timerType(), Qt::PreciseTimer);
        QVERIFY(timer.remainingTime() > 2000);
        QCOMPARE(requestsTo(f.b.server, "GET", identitiesPath), 0);
    }

    // A failed create on the form: its text in red, nothing opened, the stage stays.
    void failedCreateOnTheForm()
    {
        SheetFixture f(canned);
        f.b.addCanned("POST", canned + identitiesPath, DevResponse::text(422, QStringLiteral("label taken")));
        f.connectGoogle(QStringLiteral("Work"));
        QCOMPARE(f.sheet->stage(), Stage::Form);
        QCOMPARE(f.sheet->errorMessage(), std::optional<QString>(QStringLiteral("HTTP 422 label taken")));
        QVERIFY(f.sheet->formErrorLabel()->isVisible());
        QCOMPARE(f.sheet->formErrorLabel()->text(), QStringLiteral("HTTP 422 label taken"));
        QCOMPARE(f.sheet->formErrorLabel()->color(), errorTextColor(f.sheet->palette()));
        QCOMPARE(f.sheet->formErrorLabel()->maxLines(), 3);
        QVERIFY(f.opened.isEmpty());
        QVERIFY(!f.sheet->isPolling());
        QVERIFY(!f.sheet->createdSlug());
    }

    // "I'm stuck" whose create fails: the error under the explanation, without a line limit, and
    // the earlier poll goes on and still finishes on the earlier identity.
    void failedReopenKeepsTheEarlierPoll()
    {
        SheetFixture f(canned);
        auto creates = std::make_shared<int>(0);
        auto connected = std::make_shared<bool>(false);
        f.b.server.addRoute("POST", canned + identitiesPath, [creates](const DevRequest &, const QStringList &) {
            if (++*creates > 1)
                return DevResponse::text(503, QStringLiteral("Google is busy, try again in a minute"));
            return DevResponse::json(
                201, QJsonObject{{QStringLiteral("identity"),
                                  QJsonObject{{QStringLiteral("slug"), QStringLiteral("work")},
                                              {QStringLiteral("publicToken"), QStringLiteral("tok")},
                                              {QStringLiteral("label"), QStringLiteral("Work")},
                                              {QStringLiteral("email"), QStringLiteral("pending-1")},
                                              {QStringLiteral("timezone"), QStringLiteral("UTC")}}},
                                 {QStringLiteral("oauthStartUrl"), QStringLiteral("https://accounts.example.com/o")}});
        });
        f.b.server.addRoute("GET", canned + identitiesPath, [connected](const DevRequest &, const QStringList &) {
            const QJsonObject work{{QStringLiteral("slug"), QStringLiteral("work")},
                                   {QStringLiteral("label"), QStringLiteral("Work")},
                                   {QStringLiteral("email"), *connected ? QStringLiteral("work@example.com")
                                                                        : QStringLiteral("pending-1")},
                                   {QStringLiteral("publicToken"), QStringLiteral("tok")},
                                   {QStringLiteral("eventTypes"), QJsonArray()}};
            return DevResponse::json(200, QJsonObject{{QStringLiteral("identities"), QJsonArray{work}}});
        });
        f.connectGoogle(QStringLiteral("Work"));
        QCOMPARE(f.sheet->createdSlug(), std::optional<QString>(QStringLiteral("work")));

        QSignalSpy created(f.sheet.get(), &AddIdentitySheet::createFinished);
        QTest::mouseClick(f.sheet->reopenButton(), Qt::LeftButton);
        QVERIFY(created.wait());
        QCOMPARE(*creates, 2);
        QCOMPARE(f.sheet->stage(), Stage::WaitingForGoogle);
        QCOMPARE(f.sheet->waitingErrorLabel()->text(), QStringLiteral("HTTP 503 Google is busy, try again in a minute"));
        QVERIFY(f.sheet->waitingErrorLabel()->isVisible());
        QCOMPARE(f.sheet->waitingErrorLabel()->maxLines(), 0);
        QCOMPARE(f.sheet->createdSlug(), std::optional<QString>(QStringLiteral("work")));
        QVERIFY(f.sheet->isPolling());
        QCOMPARE(f.opened.size(), 1);

        *connected = true;
        QTRY_COMPARE(f.sheet->stage(), Stage::Done);
        QVERIFY(!f.sheet->isPolling());
    }

    // A consent address that does not parse, or that the URL helper refuses, opens nothing and
    // shows nothing; the sheet waits and polls all the same.
    void consentAddressesNotOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("relative") << "dev/oauth/start";
        QTest::newRow("not a URL") << "http://exa mple.com/%zz";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("plain http to another host") << "http://accounts.example.com/consent";
        QTest::newRow("a file") << "file:///etc/passwd";
    }
    void consentAddressesNotOpened()
    {
        QFETCH(QString, address);
        SheetFixture f(canned);
        QList<QUrl> handed;
        UrlOpener::setHandlerForTesting([&](const QUrl &url) {
            handed << url;
            return true;
        });
        f.b.addCanned("POST", canned + identitiesPath,
                      DevResponse::json(201, QJsonObject{{QStringLiteral("identity"),
                                                          QJsonObject{{QStringLiteral("slug"), QStringLiteral("work")},
                                                                      {QStringLiteral("publicToken"), QStringLiteral("t")},
                                                                      {QStringLiteral("label"), QStringLiteral("Work")},
                                                                      {QStringLiteral("email"), QStringLiteral("pending-1")},
                                                                      {QStringLiteral("timezone"), QStringLiteral("UTC")}}},
                                                         {QStringLiteral("oauthStartUrl"), address}}));
        f.connectGoogle(QStringLiteral("Work"));
        QVERIFY(handed.isEmpty());
        QCOMPARE(f.sheet->stage(), Stage::WaitingForGoogle);
        QCOMPARE(f.sheet->errorMessage(), std::nullopt);
        QVERIFY(f.sheet->isPolling());
    }

    // Closing while waiting stops the poll at once, however the sheet closes.
    void closingStopsThePoll_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Close") << "close";
        QTest::newRow("Esc") << "escape";
    }
    void closingStopsThePoll()
    {
        QFETCH(QString, how);
        // Long enough between ticks that no look is on its way right after one has ended, even in
        // a slow (sanitized) build on a busy machine.
        SheetFixture f({}, 1000ms);
        f.connectGoogle(QStringLiteral("Work"));
        QVERIFY(f.sheet->isPolling());
        QSignalSpy checked(f.sheet.get(), &AddIdentitySheet::checkFinished);
        QVERIFY(checked.wait());
        const int asked = requestsTo(f.b.server, "GET", identitiesPath);

        if (how == QLatin1String("cancel"))
            QTest::mouseClick(f.sheet->waitingCancelButton(), Qt::LeftButton);
        else if (how == QLatin1String("close"))
            QTest::mouseClick(f.sheet->closeButton(), Qt::LeftButton);
        else
            QTest::keyClick(f.sheet.get(), Qt::Key_Escape);
        QVERIFY(!f.sheet->isVisible());
        QVERIFY(!f.sheet->isPolling());
        // Over two periods: a poll still running would have asked again.
        QTest::qWait(2500);
        QCOMPARE(requestsTo(f.b.server, "GET", identitiesPath), asked);
    }
};

QTEST_MAIN(TestAddIdentitySheet)
#include "tst_add_identity_sheet.moc"
