#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class AuthStore;
class ElidedLabel;
class MenuViewState;
class QLabel;
class QPushButton;

// The account line near the bottom of the panel: signed in (with the e-mail) or signed out, and
// the way to the account settings or to sign in.
class AccountRowView : public QWidget {
    Q_OBJECT
public:
    // The second line: the e-mail, "signed in" without one, or "signed out".
    static QString accountDetail(bool signedIn, const std::optional<QString> &email);

    AccountRowView(AuthStore &auth, MenuViewState &state, QWidget *parent = nullptr);

    ElidedLabel *detailLabel() const { return m_detail; }
    QPushButton *signInButton() const { return m_signIn; }
    QPushButton *settingsButton() const { return m_settings; }

    void refresh();

private:
    AuthStore &m_auth;
    MenuViewState &m_state;
    QLabel *m_symbol;
    ElidedLabel *m_detail;
    QPushButton *m_signIn;
    QPushButton *m_settings;
};
