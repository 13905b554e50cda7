#include "backend/auth_store.h"
#include "platform/keychain.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QString b64url(const QByteArray &json)
{
    // JSON Web Tokens carry their pieces as base64url without '=' padding, so the helper encodes
    // in that form.
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString token(const QByteArray &payloadJson)
{
    // The first and last pieces are the same for every payload, so differences between results
    // come from the middle piece alone.
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + b64url(payloadJson) + QStringLiteral(".c2ln");
}

// Counts calls instead of keeping a running flag, so a needless second start shows up as 2 rather
// than passing unseen.
struct CountingRefresher : SessionRefresher {
    int starts = 0;
    int stops = 0;
    void start() override { ++starts; }
    void stop() override { ++stops; }
};

// Separate counters show which of the two wipes a sign-out chose, not merely that one took place.
struct CountingWebData : WebSessionData {
    int clears = 0;
    int clearsButOpenSignIn = 0;
    void clearAll() override { ++clears; }
    void clearAllButOpenSignIn() override { ++clearsButOpenSignIn; }
};

// Reads the keychain without going through an AuthStore, so a value held only in memory cannot
// pass for a stored one. An absent item gives nullopt.
std::optional<QString> stored(const QString &key)
{
    return QCoro::waitFor(Keychain::read(key));
}

} // namespace

class TestAuthStore : public QObject {
    Q_OBJECT
private slots:
    // Must run before init(), which deletes items: under the test service name those deletions
    // stay away from the application's own entries.
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.testauthstore")); }

    void init()
    {
        // Items outlive the process, so leftovers of an earlier test or an aborted run would
        // otherwise be restored as a session.
        QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
        QCoro::waitFor(Keychain::remove(AuthStore::emailKey));
    }

    void emailFromToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("email"); // "<absent>" for none

        const QString absent = QStringLiteral("<absent>");
        QTest::newRow("email claim") << token(R"({"email":"ann@example.com"})") << "ann@example.com";
        QTest::newRow("primary only") << token(R"({"primary_email_address":"p@example.com"})") << "p@example.com";
        QTest::newRow("both: email wins") << token(R"({"email":"e@x.io","primary_email_address":"p@x.io"})") << "e@x.io";
        // A claim of the wrong type counts as missing, so the search goes on to the second claim.
        QTest::newRow("email not a string") << token(R"({"email":42,"primary_email_address":"p@x.io"})") << "p@x.io";
        QTest::newRow("email null") << token(R"({"email":null,"primary_email_address":"p@x.io"})") << "p@x.io";
        QTest::newRow("empty email kept") << token(R"({"email":"","primary_email_address":"p@x.io"})") << "";
        QTest::newRow("no claim") << token(R"({"sub":"user_1"})") << absent;
        QTest::newRow("payload not an object") << token(R"(["a@b.c"])") << absent;
        QTest::newRow("one piece") << QStringLiteral("justonepiece") << absent;
        // Splitting "hdr..X" gives "hdr", "" and "X". With the empty piece dropped, X is second
        // and is read as the payload, although it stands where the signature belongs.
        QTest::newRow("empty payload piece skipped")
            << (QStringLiteral("hdr..") + b64url(R"({"email":"sig@x.io"})")) << "sig@x.io";
        QTest::newRow("signature as payload is no object") << QStringLiteral("hdr..c2ln") << absent;
        // QByteArray::fromBase64() skips invalid characters by default; this row requires the
        // token to be refused instead.
        QTest::newRow("white space refused") << QStringLiteral("h.eyJl bWFpbCI6ImFAYi5jIn0.s") << absent;
        // Four base64 characters make three bytes; the fifth holds only six bits, less than a
        // byte, so no encoder produces this length.
        QTest::newRow("length 1 mod 4") << QStringLiteral("h.abcde.s") << absent;
        // {"email":"a>?b@x.io"} encodes with '-' and '_' in base64url and no padding.
        QTest::newRow("url alphabet unpadded") << token(R"({"email":"a>?b@x.io"})") << "a>?b@x.io";
        // The default toBase64() alphabet writes the '>' of this payload as '+', where base64url
        // writes '-'. Both spellings must give the same e-mail.
        QTest::newRow("standard alphabet accepted")
            << (QStringLiteral("h.") + QString::fromLatin1(QByteArray(R"({"email":"a>?b@x.io"})").toBase64()) + QStringLiteral(".s"))
            << "a>?b@x.io";
        QTest::newRow("not base64") << QStringLiteral("h.%%%%.s") << absent;
    }

    void emailFromToken()
    {
        // This local hides the token() helper for the rest of the function.
        QFETCH(QString, token);
        QFETCH(QString, email);
        const std::optional<QString> got = AuthStore::emailFromJWT(token);
        // The marker keeps "no e-mail" apart from an empty e-mail, which is a valid result in the
        // "empty email kept" row.
        if (email == QLatin1String("<absent>"))
            QCOMPARE(got, std::nullopt);
        else
            QCOMPARE(got, std::optional<QString>(email));
    }

    void setJwtStoresAndStartsRefresherOnce()
    {
        AuthStore store;
        CountingRefresher refresher;
        store.setRefresher(&refresher);
        QSignalSpy jwtSpy(&store, &AuthStore::jwtChanged);
        QSignalSpy started(&store, &AuthStore::sessionStarted);

        const QString first = token(R"({"email":"ann@example.com"})");
        store.setJWT(first);
        // The second token arrives within a running session: jwtChanged fires again, making 2,
        // while the refresher's starts and sessionStarted stay at 1.
        store.setJWT(token(R"({"sub":"no email"})"));
        QCOMPARE(refresher.starts, 1);
        QCOMPARE(started.count(), 1);
        QCOMPARE(jwtSpy.count(), 2);
        // A token without an e-mail keeps the previous e-mail, in memory and in the keychain.
        QCOMPARE(store.email(), std::optional<QString>(QStringLiteral("ann@example.com")));
        QCOMPARE(stored(AuthStore::jwtKey), store.jwt());
        QCOMPARE(stored(AuthStore::emailKey), std::optional<QString>(QStringLiteral("ann@example.com")));

        // Ending the session makes the next setJWT() a new start, even with a token used before,
        // so starts and sessionStarted both reach 2.
        store.signOut();
        store.setJWT(first);
        QCOMPARE(refresher.starts, 2);
        QCOMPARE(refresher.stops, 1);
        QCOMPARE(started.count(), 2);
    }

    void signOutClearsEverythingButTheSheetFlag()
    {
        AuthStore store;
        CountingRefresher refresher;
        CountingWebData webData;
        store.setRefresher(&refresher);
        store.setWebSessionData(&webData);
        store.setJWT(token(R"({"email":"ann@example.com"})"));
        // Raised before the sign-out, so that the check below can tell a flag left alone from one
        // that was never set.
        store.setShowingSignIn(true);

        store.signOut();
        QCOMPARE(store.jwt(), std::nullopt);
        QCOMPARE(store.email(), std::nullopt);
        QVERIFY(store.showingSignIn());
        QCOMPARE(refresher.stops, 1);
        QCOMPARE(webData.clears, 1);
        QCOMPARE(webData.clearsButOpenSignIn, 0);
        QCOMPARE(stored(AuthStore::jwtKey), std::nullopt);
        QCOMPARE(stored(AuthStore::emailKey), std::nullopt);

        // Items already gone: still fine. No session ends, so a sign-in page that is open keeps
        // what the user has entered.
        store.signOut();
        QCOMPARE(stored(AuthStore::jwtKey), std::nullopt);
        QCOMPARE(webData.clears, 1);
        QCOMPARE(webData.clearsButOpenSignIn, 1);
    }

    void restore_data()
    {
        QTest::addColumn<QString>("storedToken");  // empty: none
        QTest::addColumn<QString>("storedEmail");  // empty: none
        QTest::addColumn<QString>("expectedEmail"); // empty: absent

        const QString withEmail = token(R"({"email":"token@x.io"})");
        const QString withoutEmail = token(R"({"sub":"u"})");
        // The addresses differ on purpose: the result shows that the token's claim wins over the
        // separately stored item.
        QTest::newRow("token carries the e-mail") << withEmail << "item@x.io" << "token@x.io";
        QTest::newRow("token without e-mail uses the item") << withoutEmail << "item@x.io" << "item@x.io";
        // An e-mail may be restored without a token; jwt() stays absent, so a known e-mail is no
        // proof of a session.
        QTest::newRow("no token, e-mail item only") << "" << "item@x.io" << "item@x.io";
        QTest::newRow("nothing stored") << "" << "" << "";
    }

    void restore()
    {
        QFETCH(QString, storedToken);
        QFETCH(QString, storedEmail);
        QFETCH(QString, expectedEmail);
        // An empty column means the item is not written at all, which differs from storing an
        // empty string.
        if (!storedToken.isEmpty())
            QVERIFY(QCoro::waitFor(Keychain::write(AuthStore::jwtKey, storedToken)));
        if (!storedEmail.isEmpty())
            QVERIFY(QCoro::waitFor(Keychain::write(AuthStore::emailKey, storedEmail)));

        AuthStore store;
        QCoro::waitFor(store.restore());
        QCOMPARE(store.jwt(), storedToken.isEmpty() ? std::nullopt : std::optional<QString>(storedToken));
        QCOMPARE(store.email(), expectedEmail.isEmpty() ? std::nullopt : std::optional<QString>(expectedEmail));
        QVERIFY(!store.showingSignIn());
    }

    // A sign-in that lands while the stored session is still being read is not undone by it.
    void newerSessionWinsOverSlowRestore()
    {
        QVERIFY(QCoro::waitFor(Keychain::write(AuthStore::jwtKey, token(R"({"email":"old@x.io"})"))));
        AuthStore store;
        // QCoro tasks start running when called, so the read is already under way when setJWT() is
        // called. Awaiting the task here would remove the overlap being tested.
        auto restoring = store.restore();
        const QString fresh = token(R"({"email":"new@x.io"})");
        store.setJWT(fresh);
        QCoro::waitFor(restoring);
        QCOMPARE(store.jwt(), std::optional<QString>(fresh));
        QCOMPARE(store.email(), std::optional<QString>(QStringLiteral("new@x.io")));
        // The keychain must hold the new token as well, or the next restore would bring the old
        // session back.
        QCOMPARE(stored(AuthStore::jwtKey), std::optional<QString>(fresh));
    }

    // The store goes while the keychain is still being read: the read's end touches nothing. Only a
    // write into the freed store would show, so this test leans on the sanitized run
    // (SANITIZE=1 ./test.sh), which reports such a write as a use after free.
    void storeGoneWhileRestoring()
    {
        QVERIFY(QCoro::waitFor(Keychain::write(AuthStore::jwtKey, token(R"({"email":"old@x.io"})"))));
        // Held by pointer so that the store can be destroyed in the middle of the test, before the
        // task ends.
        auto store = std::make_unique<AuthStore>();
        QCoro::Task<> restoring = store->restore();
        store.reset();
        // Runs the event loop until the read has ended, so the coroutine resumes with its store
        // already gone.
        QCoro::waitFor(std::move(restoring));
    }
};

// No GUI is needed, but waitFor() needs the event loop of the core application this macro creates.
QTEST_GUILESS_MAIN(TestAuthStore)
#include "tst_auth_store.moc"
