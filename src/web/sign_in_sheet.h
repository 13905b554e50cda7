#pragma once

#include "backend/sign_in_exchange.h"

#include <QDialog>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <optional>

class QPushButton;
class WebProfile;

using SignInCallback = SignInExchange::Session;

// The sign-in page's web page. It watches every navigation: one to the callback scheme is never
// loaded, and when it comes from the page itself while it shows the site, its token and e-mail are
// reported.
class AuthWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    AuthWebPage(QWebEngineProfile *profile, const QUrl &site, QObject *parent = nullptr);

    // The first "jwt" and "email" query items of a callback address, values percent-decoded;
    // nullopt when the token is missing or is no token (AuthStore::isValidToken). An item
    // without "=" has no value.
    static std::optional<SignInCallback> readCallback(const QUrl &url);

    // Whether two addresses share scheme, host and port.
    static bool sameOrigin(const QUrl &a, const QUrl &b);

signals:
    // Once per accepted callback navigation, after the navigation has been refused.
    void signedIn(const QString &token, const std::optional<QString> &email);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    QUrl m_site;
};

// The embedded view of the site's sign-in page.
class AuthWebView : public QWebEngineView {
    Q_OBJECT
public:
    // Loads `signInURL` on a page of `profile`.
    AuthWebView(WebProfile &profile, const QUrl &site, const QUrl &signInURL, QWidget *parent = nullptr);

    AuthWebPage *authPage() const { return m_page; }

signals:
    // The current page's callback handed over a session.
    void signedIn(const QString &token, const std::optional<QString> &email);

protected:
    void changeEvent(QEvent *event) override;

private:
    void openPage();

    WebProfile &m_profile;
    QUrl m_site;
    QUrl m_signInURL;
    AuthWebPage *m_page = nullptr;
};

// The sheet in which the user signs in on the site's own page. When the page hands over the
// session through its callback, the sheet reports it once and closes (accepted). "Cancel" and Esc
// close it (rejected). The web helper shows it and hands the session to the program.
class SignInSheet : public QDialog {
    Q_OBJECT
public:
    explicit SignInSheet(WebProfile &profile, QWidget *parent = nullptr);

    // The site's sign-in page with the callback address quorumdesk://auth.
    static QUrl signInURL();

    AuthWebView *webView() const { return m_webView; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    // The page's callback handed over a session; the sheet closes right after.
    void signedIn(const QString &token, const std::optional<QString> &email);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void signIn(const QString &token, const std::optional<QString> &email);

    AuthWebView *m_webView;
    QPushButton *m_cancel;
    bool m_done = false;
};
