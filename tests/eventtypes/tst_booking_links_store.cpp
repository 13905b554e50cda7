// The booking links store against the development backend: refresh outcomes, the booking link on
// the clipboard, and the copy confirmation's timing.

#include "backend/support/server_test_support.h"
#include "common/closed_port.h"
#include "devserver/dev_identities.h"
#include "eventtypes/booking_links_store.h"
#include "common/closed_port.h"

#include <QClipboard>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(DevResponse)

namespace {

const QString middleDot = QStringLiteral(" \u00B7 ");

// A development backend, a session store of the test's own, and a route under "/t" whose replies
// the test lines up one after another (the last one repeats).
class Backend : public BackendFixture {
public:
    QList<DevResponse> replies;

    Backend()
    {
        server.addRoute("GET", QStringLiteral("/t/api/identities"), [this](const DevRequest &, const QStringList &) {
            return replies.size() > 1 ? replies.takeFirst() : replies.value(0, DevResponse::empty(500));
        });
    }

    // The identity list exactly as the real route gives it.
    DevResponse seededList()
    {
        QJsonArray list;
        for (const DevIdentity &identity : DevIdentities::of(server).identities())
            list.append(identity.toJson());
        return DevResponse::json(200, QJsonObject{{QStringLiteral("identities"), list}});
    }
};

IdentityDTO identity(const QString &label, const QString &publicToken)
{
    IdentityDTO i;
    i.slug = QStringLiteral("ann");
    i.label = label;
    i.email = QStringLiteral("ann@example.com");
    i.publicToken = publicToken;
    return i;
}

EventTypeDTO eventType(const QString &name, const QString &slug)
{
    EventTypeDTO e;
    e.slug = slug;
    e.name = name;
    return e;
}

ServerClient::Options offline(const QUrl &base, AuthStore *auth)
{
    ServerClient::Options o;
    o.baseUrl = base;
    o.authStore = auth;
    return o;
}

} // namespace

class TestBookingLinksStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.bookinglinksstore"));
        // Before anything reads the build's backend address.
        qputenv("QUORUMDESK_SERVER_URL", "https://backend.example.test");
        QVERIFY(QGuiApplication::clipboard());
    }
    void init()
    {
        QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
        QCoro::waitFor(Keychain::remove(AuthStore::emailKey));
    }

    void refreshLoadsTheBackendsIdentities()
    {
        Backend b;
        QVERIFY(b.listening());
        b.signIn();
        BookingLinksStore store(b.options());
        QSignalSpy changed(&store, &BookingLinksStore::identitiesChanged);
        QVERIFY(store.identities().isEmpty());

        QCoro::waitFor(store.refresh());
        QCOMPARE(b.server.requests().last().path, QStringLiteral("/api/identities"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store.identities().size(), 1);
        QCOMPARE(store.identities().first().slug, DevIdentities::seededIdentitySlug);
        QCOMPARE(store.identities().first().eventTypes.size(), 1);
        QCOMPARE(store.identities().first().eventTypes.first().slug, DevIdentities::seededEventTypeSlug);
        QCOMPARE(store.lastError(), std::nullopt);

        // Each refresh replaces the whole list, in the backend's order.
        DevIdentity second;
        second.slug = QStringLiteral("bob");
        second.label = QStringLiteral("Bob");
        second.email = QStringLiteral("pending-bob");
        second.publicToken = QStringLiteral("pt-bob");
        DevIdentities::of(b.server).addIdentity(second);
        QCoro::waitFor(store.refresh());
        QCOMPARE(store.identities().size(), 2);
        QCOMPARE(store.identities().at(1).slug, QStringLiteral("bob"));
        QVERIFY(store.identities().at(1).eventTypes.isEmpty());
    }

    // A failed refresh after a good one: the error in its default form, the list kept. (How each
    // failure reads, and who signs out on 401, is the client's operation table.)
    void failedRefreshKeepsTheList_data()
    {
        QTest::addColumn<DevResponse>("failure");
        QTest::addColumn<QString>("error");

        // The body never shows: the default form, not describe()'s "HTTP 503 …".
        QTest::newRow("503 with a body") << DevResponse::text(503, QStringLiteral("down for maintenance"))
                                         << QStringLiteral("fetch failed: http(503)");
    }

    void failedRefreshKeepsTheList()
    {
        QFETCH(DevResponse, failure);
        QFETCH(QString, error);

        Backend b;
        QVERIFY(b.listening());
        b.signIn();
        b.replies = {b.seededList(), failure};
        BookingLinksStore store(b.options(QStringLiteral("/t")));
        QSignalSpy errorChanged(&store, &BookingLinksStore::lastErrorChanged);

        // The caller learns the outcome: a write's caller must not take the old list for its own.
        QVERIFY(QCoro::waitFor(store.refresh()));
        QCOMPARE(store.identities().size(), 1);
        QCOMPARE(errorChanged.size(), 0);

        QVERIFY(!QCoro::waitFor(store.refresh()));
        QCOMPARE(store.lastError(), std::optional<QString>(error));
        QCOMPARE(store.lastErrorText(), error);
        QCOMPARE(errorChanged.size(), 1);
        QCOMPARE(store.identities().size(), 1);
        QCOMPARE(store.identities().first().slug, DevIdentities::seededIdentitySlug);
        QVERIFY(b.auth.isSignedIn());
        QVERIFY(!b.auth.showingSignIn());
    }

    // When a session begins, a refusal for want of one no longer holds; any other failure stays
    // until a refresh says otherwise.
    void aNewSessionDropsOnlyTheRefusalForWantOfOne_data()
    {
        QTest::addColumn<DevResponse>("failure");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("401") << DevResponse::json(401, QJsonObject{}) << QStringLiteral("fetch failed: http(401)") << true;
        QTest::newRow("503") << DevResponse::empty(503) << QStringLiteral("fetch failed: http(503)") << false;
        QTest::newRow("403") << DevResponse::empty(403) << QStringLiteral("fetch failed: http(403)") << false;
    }

    void aNewSessionDropsOnlyTheRefusalForWantOfOne()
    {
        QFETCH(DevResponse, failure);
        QFETCH(QString, error);
        QFETCH(bool, dropped);
        Backend b;
        QVERIFY(b.listening());
        b.replies = {failure};
        BookingLinksStore store(b.options(QStringLiteral("/t")));
        QVERIFY(!QCoro::waitFor(store.refresh()));
        QCOMPARE(store.lastErrorText(), error);
        store.dropUnauthorizedError();
        QCOMPARE(store.lastError(), dropped ? std::nullopt : std::optional<QString>(error));
    }

    // A first refresh that fails leaves the list empty; an empty list that follows clears the error.
    void emptyListAfterFailureClearsTheError()
    {
        Backend b;
        QVERIFY(b.listening());
        b.signIn();
        b.replies = {DevResponse::empty(503),
                     DevResponse::json(200, QJsonObject{{QStringLiteral("identities"), QJsonArray()}})};
        BookingLinksStore store(b.options(QStringLiteral("/t")));
        QSignalSpy changed(&store, &BookingLinksStore::identitiesChanged);

        QCoro::waitFor(store.refresh());
        QCOMPARE(store.lastError(), std::optional<QString>(QStringLiteral("fetch failed: http(503)")));
        QVERIFY(store.identities().isEmpty());
        QCOMPARE(changed.size(), 0);

        QCoro::waitFor(store.refresh());
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(store.identities().isEmpty());
        QCOMPARE(changed.size(), 1);
    }

    // Nothing listens: the transfer's own description. A copy afterwards leaves the error alone.
    void refreshOnAClosedPort()
    {
        AuthStore auth;
        BookingLinksStore store(offline(TestSupport::closedPort(), &auth));
        QCoro::waitFor(store.refresh());

        const QString error = store.lastErrorText();
        QVERIFY2(error.startsWith(QStringLiteral("fetch failed: ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(error));
        QVERIFY(store.identities().isEmpty());

        store.copyLink(identity(QStringLiteral("Ann"), QStringLiteral("pt")), eventType(QStringLiteral("Intro"), QStringLiteral("intro")));
        QCOMPARE(store.lastErrorText(), error);
    }

    // The store goes away while its request is still out: the late outcome (a time-out, written as
    // the store's error) touches nothing. Nothing outside the store would show that write, so this
    // test leans on the sanitized run (SANITIZE=1 ./test.sh), which reports it as a use after free.
    void storeGoneBeforeTheReply()
    {
        Backend b;
        QVERIFY(b.listening());
        b.replies = {DevResponse::never()};
        ServerClient::Options options = b.options(QStringLiteral("/t"));
        options.timeoutScale = 0.005; // the 60 s time-out becomes 300 ms
        auto store = std::make_unique<BookingLinksStore>(options);
        QCoro::Task<bool> refresh = store->refresh();
        QVERIFY(QTest::qWaitFor([&] { return !b.server.requests().isEmpty(); }, 5000));
        store.reset();
        QVERIFY(!QCoro::waitFor(std::move(refresh)));
    }

    void copyPutsTheLinkOnTheClipboard_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("publicToken");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("confirmation");

        const QString base = QStringLiteral("https://api.example.test");
        QTest::newRow("plain") << "Ann" << "Intro call" << "pt_9fK2-x.~" << "intro" << base + "/book/pt_9fK2-x.~/intro"
                               << "Ann" + middleDot + "Intro call";
        QTest::newRow("separators are escaped, not taken as path or query")
            << "Ann" << "Odd" << "a b/c" << "x?y#z%" << base + "/book/a%20b%2Fc/x%3Fy%23z%25" << "Ann" + middleDot + "Odd";
        QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("Zoë") << QStringLiteral("Café")
                                            << QStringLiteral("töken") << QStringLiteral("café")
                                            << base + "/book/t%C3%B6ken/caf%C3%A9" << QStringLiteral("Zoë") + middleDot + QStringLiteral("Café");
        QTest::newRow("empty label and name") << "" << "" << "pt" << "intro" << base + "/book/pt/intro" << middleDot;
    }

    void copyPutsTheLinkOnTheClipboard()
    {
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(QString, publicToken);
        QFETCH(QString, slug);
        QFETCH(QString, link);
        QFETCH(QString, confirmation);

        // Whatever was there before, rich text included, gives way to the link alone.
        auto *previous = new QMimeData;
        previous->setHtml(QStringLiteral("<b>old</b>"));
        previous->setText(QStringLiteral("old"));
        QGuiApplication::clipboard()->setMimeData(previous);

        AuthStore auth;
        BookingLinksStore store(offline(QUrl(QStringLiteral("https://api.example.test")), &auth));
        QSignalSpy copied(&store, &BookingLinksStore::lastCopiedChanged);
        store.copyLink(identity(label, publicToken), eventType(name, slug));

        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->formats(), QStringList{QStringLiteral("text/plain")});
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        QCOMPARE(store.lastCopied(), std::optional<QString>(confirmation));
        QCOMPARE(copied.size(), 1);
    }

    // Without a test address the link starts at the backend base URL of the build.
    void linkStartsAtTheBackendBaseUrl()
    {
        AuthStore auth;
        ServerClient::Options options;
        options.authStore = &auth;
        BookingLinksStore store(options);
        store.copyLink(identity(QStringLiteral("Ann"), QStringLiteral("pt")), eventType(QStringLiteral("Intro"), QStringLiteral("intro")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://backend.example.test/book/pt/intro"));
    }

    // The confirmation stays 2.5 s, then goes.
    void confirmationClearsAfterTwoAndAHalfSeconds()
    {
        AuthStore auth;
        BookingLinksStore store(offline(QUrl(QStringLiteral("https://api.example.test")), &auth));
        QSignalSpy changed(&store, &BookingLinksStore::lastCopiedChanged);
        QElapsedTimer clock;
        clock.start();
        store.copyLink(identity(QStringLiteral("Ann"), QStringLiteral("pt")), eventType(QStringLiteral("Intro"), QStringLiteral("intro")));
        QCOMPARE(changed.size(), 1);

        QVERIFY(QTest::qWaitFor([&] { return changed.size() == 2; }, 10000));
        QVERIFY2(clock.elapsed() >= 2500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(store.lastCopied(), std::nullopt);
        // The clipboard keeps the link; only the confirmation goes.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://api.example.test/book/pt/intro"));
    }

    // A second copy restarts the time: the first copy's clear never removes the second's text.
    void secondCopyPostponesTheClear()
    {
        constexpr auto duration = 600ms;
        AuthStore auth;
        auto store = std::make_unique<BookingLinksStore>(offline(QUrl(QStringLiteral("https://api.example.test")), &auth));
        store->setCopyConfirmationDuration(duration);
        QSignalSpy changed(store.get(), &BookingLinksStore::lastCopiedChanged);

        store->copyLink(identity(QStringLiteral("Ann"), QStringLiteral("pt")), eventType(QStringLiteral("Intro"), QStringLiteral("intro")));
        QTest::qWait(300);
        QCOMPARE(store->lastCopiedText(), QStringLiteral("Ann") + middleDot + QStringLiteral("Intro"));

        QElapsedTimer sinceSecond;
        sinceSecond.start();
        store->copyLink(identity(QStringLiteral("Bob"), QStringLiteral("pb")), eventType(QStringLiteral("Demo"), QStringLiteral("demo")));
        QCOMPARE(store->lastCopiedText(), QStringLiteral("Bob") + middleDot + QStringLiteral("Demo"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://api.example.test/book/pb/demo"));

        QVERIFY(QTest::qWaitFor([&] { return !store->lastCopied(); }, 10000));
        QVERIFY2(sinceSecond.elapsed() >= duration.count(), qPrintable(QString::number(sinceSecond.elapsed())));
        QCOMPARE(changed.size(), 3); // first text, second text, cleared once

        // A store released while its clear is pending is left alone by it.
        store->copyLink(identity(QStringLiteral("Ann"), QStringLiteral("pt")), eventType(QStringLiteral("Intro"), QStringLiteral("intro")));
        store.reset();
        QTest::qWait(int(duration.count()) + 200);
    }
};

QTEST_MAIN(TestBookingLinksStore)
#include "tst_booking_links_store.moc"
