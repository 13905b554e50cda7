/*
 * Builds one row of the panel: a small symbol, a title over an elided detail line, and one of two
 * buttons. What varies with the session is written by refresh(), which runs once at the end of the
 * constructor and again whenever the store signals a new token or e-mail. The buttons change
 * nothing in the row themselves; they set flags on AuthStore and MenuViewState.
 */
#include "shell/account_row_view.h"

#include "backend/auth_store.h"
#include "shell/menu_style.h"
#include "shell/menu_view_state.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// signedIn is tested first, so an e-mail passed along with false still gives "signed out". "signed
// in" stands in for a missing e-mail only: one that is present but empty gives an empty line.
QString AccountRowView::accountDetail(bool signedIn, const std::optional<QString> &email)
{
    if (!signedIn)
        return QStringLiteral("signed out");
    return email ? *email : QStringLiteral("signed in");
}

AccountRowView::AccountRowView(AuthStore &auth, MenuViewState &state, QWidget *parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_state(state)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(16, 16);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(MenuStyle::label(QStringLiteral("Account"), TypeScale::caption(QFont::Bold), QColor(), this));
    m_detail = new ElidedLabel(QString(), 1, this);
    // Cut in the middle, a long address keeps both its beginning and the end of its domain.
    m_detail->setElideMode(Qt::ElideMiddle);
    m_detail->setFont(TypeScale::caption2());
    m_detail->setColor(MenuStyle::secondary(palette()));
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    m_signIn = new QPushButton(QStringLiteral("Sign in"), this);
    m_signIn->setFont(TypeScale::caption());
    m_signIn->setAutoDefault(false);
    row->addWidget(m_signIn, 0, Qt::AlignVCenter);
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        // A sheet already asked for stays as it is.
        if (!m_auth.showingSignIn())
            m_auth.setShowingSignIn(true);
    });

    m_settings = new QPushButton(QStringLiteral("Settings"), this);
    m_settings->setFont(TypeScale::caption());
    m_settings->setAutoDefault(false);
    row->addWidget(m_settings, 0, Qt::AlignVCenter);
    connect(m_settings, &QPushButton::clicked, this, [this] { m_state.setShowingSettings(true); });

    // Either signal rewrites the whole row from the store, so the order in which the two arrive
    // does not matter.
    connect(&m_auth, &AuthStore::jwtChanged, this, &AccountRowView::refresh);
    connect(&m_auth, &AuthStore::emailChanged, this, &AccountRowView::refresh);
    // Without this first call the row would have no symbol and no detail text, and neither button
    // hidden, until a signal came.
    refresh();
}

void AccountRowView::refresh()
{
    const bool signedIn = m_auth.isSignedIn();
    MenuStyle::setSymbol(m_symbol,
                         signedIn ? QStringLiteral("person.crop.circle.fill")
                                  : QStringLiteral("person.crop.circle.badge.exclamationmark"),
                         16, signedIn ? brandGreen() : brandGold());
    m_detail->setText(accountDetail(signedIn, m_auth.email()));
    // The two conditions are opposites: whenever one button is shown, the other is hidden.
    m_signIn->setVisible(!signedIn);
    m_settings->setVisible(signedIn);
}
