#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class AuthStore;
class ElidedLabel;
class QLabel;
class QPushButton;

// The account line near the bottom of the panel: signed in (with the e-mail) or signed out, and
// the way to sign in. The way to the account settings joins once the settings sheet exists.
class AccountRowView : public QWidget {
    Q_OBJECT
public:
    // The second line: the e-mail, "signed in" without one, or "signed out".
    static QString accountDetail(bool signedIn, const std::optional<QString> &email);

    explicit AccountRowView(AuthStore &auth, QWidget *parent = nullptr);

    ElidedLabel *detailLabel() const { return m_detail; }
    QPushButton *signInButton() const { return m_signIn; }

    void refresh();

private:
    AuthStore &m_auth;
    QLabel *m_symbol;
    ElidedLabel *m_detail;
    QPushButton *m_signIn;
};
