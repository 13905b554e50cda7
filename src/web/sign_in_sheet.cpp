#include "web/sign_in_sheet.h"

#include "backend/app_config.h"
#include "backend/auth_store.h"
#include "web/web_profile.h"
#include "ui/sheet_header.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

AuthWebPage::AuthWebPage(QWebEngineProfile *profile, const QUrl &site, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_site(site)
{
}

std::optional<SignInCallback> AuthWebPage::readCallback(const QUrl &url)
{
    if (!url.hasQuery())
        return std::nullopt;
    std::optional<QString> token;
    std::optional<QString> email;
    bool sawToken = false;
    bool sawEmail = false;
    const QByteArrayList items = url.query(QUrl::FullyEncoded).toUtf8().split('&');
    for (const QByteArray &item : items) {
        const qsizetype equals = item.indexOf('=');
        const QString name = QUrl::fromPercentEncoding(equals < 0 ? item : item.left(equals));
        std::optional<QString> value;
        if (equals >= 0)
            value = QUrl::fromPercentEncoding(item.mid(equals + 1));
        // Only the first item of each name counts, even when it has no value.
        if (name == QLatin1String("jwt") && !sawToken) {
            sawToken = true;
            token = value;
        } else if (name == QLatin1String("email") && !sawEmail) {
            sawEmail = true;
            email = value;
        }
    }
    // A token goes into a header of every request: anything but visible ASCII is refused.
    if (!token || !AuthStore::isValidToken(*token))
        return std::nullopt;
    return SignInCallback{*token, email};
}

bool AuthWebPage::sameOrigin(const QUrl &a, const QUrl &b)
{
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    const auto defaultPort = [](const QUrl &url) {
        if (url.scheme() == QLatin1String("https"))
            return 443;
        if (url.scheme() == QLatin1String("http"))
            return 80;
        return -1;
    };
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool AuthWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (url.isEmpty() || url.scheme() != QLatin1String(WebProfile::callbackScheme))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);

    // Only the site's own page may hand over a session: a frame or page of another origin could
    // otherwise sign the user in to an account of its choosing.
    if (isMainFrame && sameOrigin(this->url(), m_site)) {
        if (const std::optional<SignInCallback> callback = readCallback(url)) {
            // Reported after the navigation has been refused.
            QMetaObject::invokeMethod(
                this, [this, callback] { emit signedIn(callback->token, callback->email); }, Qt::QueuedConnection);
        }
    }
    return false;
}

AuthWebView::AuthWebView(WebProfile &profile, const QUrl &site, const QUrl &signInURL, QWidget *parent)
    : QWebEngineView(parent)
    , m_profile(profile)
    , m_site(site)
    , m_signInURL(signInURL)
{
    openPage();
    // A sign-out while the sheet is open (a 401 of a request in the background) empties the
    // profile under this page, and a load in flight on it may never finish: start again on the
    // fresh profile.
    connect(&m_profile, &WebProfile::cleared, this, &AuthWebView::openPage);
}

void AuthWebView::openPage()
{
    AuthWebPage *old = m_page;
    m_page = new AuthWebPage(m_profile.profile(), m_site, this);
    m_profile.attach(m_page);
    // Where the page paints no background of its own it shows the palette's, so its text, dark
    // or light as the page decides, never lands on the sheet's dark window in a dark palette.
    m_page->setBackgroundColor(palette().color(QPalette::Base));
    connect(m_page, &AuthWebPage::signedIn, this, &AuthWebView::signedIn);
    // Typing goes to the page as soon as it is there (the page puts the caret in its first field).
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok && isVisible() && !(window()->focusWidget() && window()->focusWidget() != this &&
                                   !isAncestorOf(window()->focusWidget())))
            setFocus(Qt::OtherFocusReason);
    });
    setPage(m_page);
    if (old)
        old->deleteLater();
    if (m_signInURL.isValid())
        m_page->load(m_signInURL);
}

void AuthWebView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_page)
        m_page->setBackgroundColor(palette().color(QPalette::Base));
    QWebEngineView::changeEvent(event);
}

SignInSheet::SignInSheet(WebProfile &profile, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sign in to Quorumdesk"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(SignInExchange::minimumSize);
    resize(SignInExchange::size);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new SheetHeader(QStringLiteral("Sign in to Quorumdesk"), this);
    header->setContentsMargins(12, 12, 12, 12);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    header->addTrailingWidget(m_cancel);
    column->addWidget(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    m_webView = new AuthWebView(profile, AppConfig::siteURL(), signInURL(), this);
    column->addWidget(m_webView, 1);
    // The sheet opens with the page taking the keys, not the Cancel button.
    m_webView->setFocus(Qt::OtherFocusReason);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_webView, &AuthWebView::signedIn, this, &SignInSheet::signIn);
    // The page takes every key it is given, Esc included, and never hands it back to the sheet:
    // Esc is caught on its way to any widget of the sheet, before the page sees it.
    qApp->installEventFilter(this);
}

bool SignInSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isVisible()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && widget && widget->window() == this) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QUrl SignInSheet::signInURL()
{
    QUrl url = AppConfig::siteURL();
    url.setPath(QStringLiteral("/sign-in"));
    url.setQuery(QStringLiteral("callback=quorumdesk%3A%2F%2Fauth"));
    return url;
}

void SignInSheet::signIn(const QString &token, const std::optional<QString> &email)
{
    if (m_done)
        return;
    m_done = true;
    emit signedIn(token, email);
    accept();
}
