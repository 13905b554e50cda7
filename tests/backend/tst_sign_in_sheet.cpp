/*
 * Drives the real sign-in dialog and its web page against a local development server, then checks
 * what reaches the session store and the keychain. Each test starts with a fresh folder, profile
 * and store. Those that open a sheet first join its signedIn signal to the store with
 * installSessions(), and m_installed logs the token at each change, so a test can tell which
 * session came first and how many came. Page loads and callbacks arrive through the event loop, so
 * spies are set up before the wait that needs them. Callback parsing is tested alone and again
 * through real navigation.
 */
#include "backend/auth_store.h"
#include "common/test_deadline.h"
#include "web/sign_in_sheet.h"
#include "platform/keychain.h"
#include "support/web_session_fixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Turns text into a quoted JavaScript literal. QJsonDocument takes an array or object at the top,
// so the text is wrapped in an array and the two brackets are cut off: a"b becomes ["a\"b"] and
// then "a\"b". The quotes are part of the result, so the scripts below add none. Compact output
// matters, because other layouts put white space inside the brackets.
QString jsString(const QString &text)
{
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return json.mid(1, json.size() - 2);
}

// The body goes in as markup, unescaped, so callers must escape what they insert.
DevResponse page(const QString &body)
{
    DevResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = (QStringLiteral("<!doctype html><html><body>") + body + QStringLiteral("</body></html>")).toUtf8();
    return response;
}

// Undoes exactly one level of percent-encoding, the one that at() in callbackNavigation() adds:
// %2540 in the request comes back as %40, still encoded for the callback address. A missing item
// gives an empty string.
QString param(const DevRequest &request, const QString &name)
{
    return request.query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

class TestSignInSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(WebTest::startSite(m_server));
        // init() removes the stored token and e-mail before each test, so the tests work under a
        // service name of their own.
        Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.signinsheet"));

        // Pages that hand a callback address to the sheet's page. Each then goes on to `after` (a
        // callback the sheet must accept) a moment later, so a test sees which came first.
        m_server.addRoute("GET", QStringLiteral("/test/main"), [](const DevRequest &request, const QStringList &) {
            // If the sheet ignores the first address, this page stays loaded and its timer still
            // fires. An empty `after` is false in JavaScript, so no second step follows. Both
            // texts go in through one arg() call, so percent sequences inside the first, such as
            // %40, are not taken for place markers.
            return page(QStringLiteral("<script>location.href = %1; var after = %2;"
                                       "if (after) setTimeout(function () { location.href = after; }, 300);</script>")
                            .arg(jsString(param(request, QStringLiteral("target"))),
                                 jsString(param(request, QStringLiteral("after")))));
        });
        m_server.addRoute("GET", QStringLiteral("/test/parent"), [](const DevRequest &request, const QStringList &) {
            // The 300 ms start only when the frame reports its attempt, so a slow frame cannot let
            // `after` overtake it. The frame address sits in an HTML attribute and needs HTML
            // escaping for its & signs, while `after` sits in script and needs a JavaScript
            // literal.
            return page(QStringLiteral("<script>window.addEventListener('message', function () {"
                                       "  setTimeout(function () { location.href = %2; }, 300);"
                                       "});</script><iframe src=\"%1\"></iframe>")
                            .arg(param(request, QStringLiteral("frame")).toHtmlEscaped(),
                                 jsString(param(request, QStringLiteral("after")))));
        });
        m_server.addRoute("GET", QStringLiteral("/test/frame"), [](const DevRequest &request, const QStringList &) {
            // The target origin is '*' because the parent may belong to another origin, as in the
            // foreign-frame row; a fixed origin would have to change with it.
            return page(QStringLiteral("<script>location.href = %1; parent.postMessage('tried', '*');</script>")
                            .arg(jsString(param(request, QStringLiteral("target")))));
        });
    }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_profile = std::make_unique<WebProfile>(m_folder->path());
        m_auth = std::make_unique<AuthStore>();
        m_installed.clear();
        // A token that is taken away is logged as an empty string, so a sign-out counts as an
        // entry too.
        connect(m_auth.get(), &AuthStore::jwtChanged, this, [this] { m_installed << m_auth->jwt().value_or(QString()); });
        // The keychain outlives the temporary folder, so entries left by an earlier test are
        // removed here. waitFor runs the event loop until each removal is done.
        QCoro::waitFor(Keychain::remove(AuthStore::jwtKey));
        QCoro::waitFor(Keychain::remove(AuthStore::emailKey));
    }

    void cleanup()
    {
        // The order matters: the profile keeps its data in the folder, and QTemporaryDir deletes
        // the folder when it is destroyed, so the folder must go last.
        m_auth.reset();
        QTest::qWait(50);
        m_profile.reset();
        QTest::qWait(1000); // the engine finishes writing into the folder
        m_folder.reset();
    }

    void signInURL()
    {
        QCOMPARE(SignInSheet::signInURL().toString(QUrl::FullyEncoded),
                 m_server.baseUrl().toString() + QStringLiteral("/sign-in?callback=quorumdesk%3A%2F%2Fauth"));
    }

    void readCallback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token"); // "" for no callback
        QTest::addColumn<QString>("email"); // "<absent>" for none

        const QString absent = QStringLiteral("<absent>");
        QTest::newRow("token and e-mail") << "quorumdesk://auth?jwt=a.b.c&email=ann%40example.com" << "a.b.c" << "ann@example.com";
        QTest::newRow("any host and path") << "quorumdesk://elsewhere/x/y?email=e&jwt=t" << "t" << "e";
        // Without the two slashes "done" is the path and the host is empty; only the scheme and
        // the query count.
        QTest::newRow("no host") << "quorumdesk:done?jwt=t" << "t" << absent;
        QTest::newRow("no e-mail") << "quorumdesk://auth?jwt=t" << "t" << absent;
        // A bare name without "=" counts as absent, whereas "email=" in the next row counts as
        // present and empty.
        QTest::newRow("e-mail without value") << "quorumdesk://auth?jwt=t&email" << "t" << absent;
        QTest::newRow("empty e-mail") << "quorumdesk://auth?jwt=t&email=" << "t" << "";
        QTest::newRow("first token wins") << "quorumdesk://auth?jwt=one&jwt=two" << "one" << absent;
        QTest::newRow("first e-mail wins") << "quorumdesk://auth?jwt=t&email=a&email=b" << "t" << "a";
        QTest::newRow("percent-decoded") << "quorumdesk://auth?jwt=x%2By%2Fz&email=a%2Bb%40c.io" << "x+y/z" << "a+b@c.io";
        // Form encoding would read the plus as a space; here it must stay, as tokens may contain
        // one.
        QTest::newRow("plus is not a space") << "quorumdesk://auth?jwt=a+b" << "a+b" << absent;
        QTest::newRow("names are exact") << "quorumdesk://auth?JWT=t&jwt_=u" << "" << absent;
        QTest::newRow("empty token") << "quorumdesk://auth?jwt=&email=e" << "" << absent;
        // The first jwt item decides even though it has no value; the later one does not stand in
        // for it.
        QTest::newRow("token without value") << "quorumdesk://auth?jwt&jwt=later" << "" << absent;
        QTest::newRow("no query") << "quorumdesk://auth" << "" << absent;
    }

    void readCallback()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(QString, email);
        const std::optional<SignInCallback> callback = AuthWebPage::readCallback(QUrl(url));
        // An empty token column marks the rows that must give no callback at all, even when an
        // e-mail is there.
        QCOMPARE(callback.has_value(), !token.isEmpty());
        if (!callback)
            return;
        QCOMPARE(callback->token, token);
        // The marker keeps an absent e-mail apart from an empty one, which a plain
        // value_or(QString()) would merge.
        QCOMPARE(callback->email.value_or(QStringLiteral("<absent>")), email);
    }

    // The whole road: the site's form, its callback, the session stored, the sheet closed.
    void signsInThroughTheSitePage()
    {
        m_auth->setShowingSignIn(true);
        SignInSheet sheet(*m_profile);
        installSessions(sheet);
        QSignalSpy finished(&sheet, &QDialog::finished);
        QSignalSpy loaded(sheet.webView()->page(), &QWebEnginePage::loadFinished);
        sheet.open();
        QVERIFY(loaded.wait(TestDeadline::ms()));
        QVERIFY(loaded.first().first().toBool());
        QVERIFY(sheet.isVisible());

        WebTest::submitSignInForm(sheet.webView()->page(), QStringLiteral("ann@example.com"));
        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QVERIFY(!sheet.isVisible());
        // One entry means the token changed once; a callback handled twice with different tokens
        // would show here.
        QCOMPARE(m_installed.size(), 1);
        QVERIFY(m_server.isIssuedToken(m_installed.first()));
        QCOMPARE(m_auth->jwt(), m_installed.first());
        QCOMPARE(m_auth->email(), QStringLiteral("ann@example.com"));
        // Reads the keychain itself, because the store could hold the right values in memory with
        // nothing saved.
        QCOMPARE(QCoro::waitFor(Keychain::read(AuthStore::jwtKey)), m_installed.first());
        QCOMPARE(QCoro::waitFor(Keychain::read(AuthStore::emailKey)), QStringLiteral("ann@example.com"));
    }

    // A sign-out in the background (a 401 while the sheet loads) empties the profile under the
    // sheet; the sheet starts again on the fresh profile and still signs the user in.
    void signsInAfterTheProfileIsClearedUnderIt()
    {
        SignInSheet sheet(*m_profile);
        installSessions(sheet);
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.open();
        // Nothing waits between open() and this call, so the profile is replaced while the sheet's
        // first load is still under way.
        m_profile->clearAll();
        // A web page keeps the profile it was made with, so the sheet must have made a new page by
        // now. That is why webView()->page() is asked again and the load spy is attached only
        // after the clearing; a spy on the earlier page would watch the wrong one.
        QCOMPARE(sheet.webView()->page()->profile(), m_profile->profile());
        QSignalSpy loaded(sheet.webView()->page(), &QWebEnginePage::loadFinished);
        QVERIFY(loaded.wait(TestDeadline::ms()));
        QVERIFY(loaded.first().first().toBool());

        WebTest::submitSignInForm(sheet.webView()->page(), QStringLiteral("cy@example.com"));
        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QCOMPARE(m_auth->email(), QStringLiteral("cy@example.com"));
    }

    // The site signs a returning browser in at once; the sheet closes without any input.
    void aLiveBrowserSessionClosesTheSheetAtOnce()
    {
        // Leaves the site's session cookie in the same profile the sheet uses, which is what lets
        // the site answer without its form.
        QVERIFY(WebTest::signInBrowser(*m_profile, m_server, QStringLiteral("bo@example.com")));
        SignInSheet sheet(*m_profile);
        installSessions(sheet);
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.open();
        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QCOMPARE(m_auth->email(), QStringLiteral("bo@example.com"));
        QVERIFY(m_server.isIssuedToken(*m_auth->jwt()));
    }

    void cancelLeavesTheSessionAlone()
    {
        m_auth->setJWT(QStringLiteral("kept.token.here"));
        m_auth->setShowingSignIn(true);
        // Setting the token above is itself a change that gets logged. The list is emptied so that
        // finding it empty at the end means the sheet installed nothing.
        m_installed.clear();
        SignInSheet sheet(*m_profile);
        installSessions(sheet);
        QSignalSpy finished(&sheet, &QDialog::finished);
        QSignalSpy reported(&sheet, &SignInSheet::signedIn);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
        // The click is delivered before mouseClick() returns, so the result can be checked without
        // waiting.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QVERIFY(!sheet.isVisible());
        QCOMPARE(m_auth->jwt(), QStringLiteral("kept.token.here"));
        QVERIFY(m_auth->showingSignIn()); // lowered by whoever presented the sheet
        QCOMPARE(reported.size(), 0);
        QVERIFY(m_installed.isEmpty());
        QCOMPARE(QCoro::waitFor(Keychain::read(AuthStore::jwtKey)), QStringLiteral("kept.token.here"));
    }

    // The keyboard leaves the page: Esc from its field closes the sheet as Cancel does, and Tab
    // goes through the page's controls to the sheet's Cancel button.
    void theKeyboardLeavesThePage_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc cancels") << true;
        QTest::newRow("Tab reaches Cancel") << false;
    }

    void theKeyboardLeavesThePage()
    {
        QFETCH(bool, escape);
        m_auth->setJWT(QStringLiteral("kept.token.here"));
        m_installed.clear();
        SignInSheet sheet(*m_profile);
        installSessions(sheet);
        QSignalSpy finished(&sheet, &QDialog::finished);
        QSignalSpy loaded(sheet.webView()->page(), &QWebEnginePage::loadFinished);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // QApplication::focusWidget() is null while no window of the program is active, and the
        // key presses below are sent to that widget.
        sheet.activateWindow();
        QVERIFY(loaded.wait(TestDeadline::ms()));
        // The page puts the caret in its e-mail field.
        QTRY_COMPARE_WITH_TIMEOUT(WebTest::evaluate(sheet.webView()->page(), QStringLiteral("document.activeElement.id")).toString(),
                                  QStringLiteral("email"), TestDeadline::ms());
        // isAncestorOf() is false for the view itself, so this requires the focus to be on a
        // widget inside it. Keys go to that inner widget, as a user's would.
        QVERIFY(QApplication::focusWidget() && sheet.webView()->isAncestorOf(QApplication::focusWidget()));
        if (escape) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // Esc passes through the web page first, so the sheet may close after keyClick() has
            // returned; hence the retrying comparison, unlike the one after Space below.
            QTRY_COMPARE(finished.size(), 1);
            QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
            QCOMPARE(m_auth->jwt(), QStringLiteral("kept.token.here"));
            QVERIFY(m_installed.isEmpty());
            return;
        }
        // The page handles Tab in its own time, so each press waits up to a second for Cancel to
        // gain the focus. A wait that runs out is no failure, since that Tab may have landed on
        // another control of the page. Eight presses bound the loop, and the check after it
        // decides.
        for (int i = 0; i < 8 && !sheet.cancelButton()->hasFocus(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            (void)QTest::qWaitFor([&] { return sheet.cancelButton()->hasFocus(); }, 1000);
        }
        QVERIFY(sheet.cancelButton()->hasFocus());
        QTest::keyClick(sheet.cancelButton(), Qt::Key_Space);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    }

    // Which callbacks the sheet takes. Every page below ends with a sound callback from the site
    // (token "after"), so a callback that is ignored shows as "after" being the first installed.
    void callbackNavigation_data()
    {
        QTest::addColumn<QString>("target"); // the callback the page tries first
        QTest::addColumn<QString>("where");  // main, frame, foreign-frame, foreign-main
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("email"); // expected e-mail when taken

        // Shaped like a JWT: three parts joined by dots, of which only the middle one holds JSON.
        // The "h" and "s" are fillers.
        const QString tokenWithClaim = QStringLiteral("h.") + claims(QStringLiteral("claim@example.com")) + QStringLiteral(".s");
        QTest::newRow("main frame on the site") << "quorumdesk://auth?jwt=first.tok.en&email=a%40x.io" << "main" << true << "a@x.io";
        QTest::newRow("any host and path") << "quorumdesk://other/p?jwt=first.tok.en&email=a%40x.io" << "main" << true << "a@x.io";
        QTest::newRow("e-mail from the token") << ("quorumdesk://auth?jwt=" + tokenWithClaim) << "main" << true << "claim@example.com";
        QTest::newRow("callback e-mail wins")
            << ("quorumdesk://auth?jwt=" + tokenWithClaim + "&email=given%40x.io") << "main" << true << "given@x.io";
        QTest::newRow("empty token") << "quorumdesk://auth?jwt=&email=a%40x.io" << "main" << false << "";
        QTest::newRow("sub-frame on the site") << "quorumdesk://auth?jwt=first.tok.en&email=a%40x.io" << "frame" << false << "";
        QTest::newRow("sub-frame of another origin")
            << "quorumdesk://auth?jwt=first.tok.en&email=a%40x.io" << "foreign-frame" << false << "";
        QTest::newRow("page of another origin")
            << "quorumdesk://auth?jwt=first.tok.en&email=a%40x.io" << "foreign-main" << false << "";
    }

    void callbackNavigation()
    {
        QFETCH(QString, target);
        QFETCH(QString, where);
        QFETCH(bool, taken);
        QFETCH(QString, email);

        const QString after = QStringLiteral("quorumdesk://auth?jwt=after.tok.en&email=after%40x.io");
        const QUrl site = m_server.baseUrl();
        QUrl foreign = site;
        // The same server answers under another host name, and a different host makes a different
        // origin. This holds only while baseUrl() does not itself use "localhost".
        foreign.setHost(QStringLiteral("localhost"));
        // Encodes each value in full, so an address nested in another stays one item: its &
        // becomes %26 and does not start a new item of the outer query. The frame rows nest two
        // levels deep, and each page request undoes one.
        const auto at = [](const QUrl &origin, const QString &path, const QList<QPair<QString, QString>> &items) {
            QUrl url = origin;
            url.setPath(path);
            QUrlQuery query;
            for (const auto &[key, value] : items)
                query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
            url.setQuery(query);
            return url;
        };
        const QUrl mainOnSite = at(site, QStringLiteral("/test/main"), {{"target", target}, {"after", after}});
        // A foreign page cannot end with the sound callback itself, as the sheet would ignore it
        // just like the first. Its `after` therefore leads to /test/main on the site, which has
        // the sound callback as its target and an empty `after`, so the chain stops there.
        QUrl start;
        if (where == QLatin1String("main"))
            start = mainOnSite;
        else if (where == QLatin1String("frame"))
            start = at(site, QStringLiteral("/test/parent"),
                       {{"frame", at(site, QStringLiteral("/test/frame"), {{"target", target}}).toString()}, {"after", after}});
        else if (where == QLatin1String("foreign-frame"))
            start = at(site, QStringLiteral("/test/parent"),
                       {{"frame", at(foreign, QStringLiteral("/test/frame"), {{"target", target}}).toString()}, {"after", after}});
        else
            start = at(foreign, QStringLiteral("/test/main"),
                       {{"target", target}, {"after", at(site, QStringLiteral("/test/main"), {{"target", after}, {"after", ""}}).toString()}});

        SignInSheet sheet(*m_profile);
        installSessions(sheet);
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.open();
        // Replaces the sign-in page that the sheet has just begun to load, while keeping the
        // sheet's own page object and the rules it applies to navigation.
        sheet.webView()->page()->load(start);
        QVERIFY(finished.wait(TestDeadline::ms()));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QVERIFY(!m_installed.isEmpty());
        if (taken) {
            QVERIFY(m_installed.first() != QLatin1String("after.tok.en"));
            // Ties the installed token to this row's address. A substring test is enough because
            // the tokens used here contain no characters that the address would percent-encode.
            QVERIFY(target.contains(m_installed.first()));
            QCOMPARE(m_auth->email(), email);
        } else {
            QCOMPARE(m_installed.first(), QStringLiteral("after.tok.en"));
            QCOMPARE(m_auth->email(), QStringLiteral("after@x.io"));
        }
        // Whichever callback came first, no second one may have been installed by the time the
        // sheet closed.
        QCOMPARE(m_installed.size(), 1);
    }

private:
    // What the program does with the session the sheet reports.
    void installSessions(SignInSheet &sheet)
    {
        // Must be called before the sheet is opened, or a quick sign-in could be reported with
        // nobody listening. The connection ends with either object.
        connect(&sheet, &SignInSheet::signedIn, m_auth.get(), &AuthStore::signIn);
    }

    // Makes the middle part of a JWT, which uses the URL-safe Base64 alphabet without "=" padding.
    // That also keeps the token free of characters with a meaning in a query.
    static QString claims(const QString &email)
    {
        const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}}).toJson(QJsonDocument::Compact);
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    // Started once in initTestCase() and shared by all tests, so its routes and browser sessions
    // carry over; the members below are renewed for each test.
    DevServer m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<WebProfile> m_profile;
    std::unique_ptr<AuthStore> m_auth;
    // The token after each jwtChanged, oldest first. init() empties it, and so do tests that set a
    // token themselves before opening the sheet.
    QStringList m_installed;
};

QUORUMDESK_WEB_TEST_MAIN(TestSignInSheet)

#include "tst_sign_in_sheet.moc"
