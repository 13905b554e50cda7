#pragma once

// Helpers for tests that sign in through the development backend's pages with the real web engine.

#include "devserver/dev_server.h"
#include "web/web_profile.h"
#include "common/test_deadline.h"

#include <QApplication>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>
#include <optional>

// main() for web engine tests: the callback scheme is registered before the application exists.
#define QUORUMDESK_WEB_TEST_MAIN(TestObject)                                                                           \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        WebProfile::prepareBeforeApplication();                                                                        \
        QApplication app(argc, argv);                                                                                  \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

namespace WebTest {

// Starts `server` and points the backend and site addresses at it. Call before anything reads the
// program's configuration.
inline bool startSite(DevServer &server)
{
    if (!server.listen(0))
        return false;
    const QByteArray url = server.baseUrl().toString().toUtf8();
    qputenv("QUORUMDESK_SERVER_URL", url);
    qputenv("QUORUMDESK_SITE_URL", url);
    return true;
}

// The completion value of `script` in the page's own world; "<no answer>" when none comes.
inline QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, 0, [result](const QVariant &value) { *result = value; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, TestDeadline::ms()))
        return QStringLiteral("<no answer>");
    return **result;
}

// Loads `url` and waits for the load to end; whether it succeeded.
inline bool load(QWebEnginePage *page, const QUrl &url)
{
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    page->load(url);
    if (!finished.wait(TestDeadline::ms()))
        return false;
    return finished.last().first().toBool();
}

inline QUrl signInPage(const DevServer &server)
{
    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/sign-in"));
    url.setQuery(QStringLiteral("callback=quorumdesk%3A%2F%2Fauth"));
    return url;
}

// Fills in and sends the sign-in form shown by `page`.
inline void submitSignInForm(QWebEnginePage *page, const QString &email)
{
    page->runJavaScript(QStringLiteral("document.getElementById('email').value = '%1';"
                                       "document.getElementById('sign-in').submit();")
                            .arg(email));
}

// Starts a browser session for `email` in `profile` on the site's sign-in form, as a user would.
inline bool signInBrowser(WebProfile &profile, const DevServer &server, const QString &email)
{
    QWebEnginePage page(profile.profile());
    profile.attach(&page);
    bool gotSession = false;
    QObject::connect(profile.profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded, &page,
                     [&](const QNetworkCookie &cookie) { gotSession |= cookie.name() == "qd_dev_session"; });
    if (!load(&page, signInPage(server)))
        return false;
    submitSignInForm(&page, email);
    return QTest::qWaitFor([&] { return gotSession; }, TestDeadline::ms());
}

} // namespace WebTest
