#include "shell/claude_row_view.h"

#include "settings/claude_login_store.h"
#include "shell/menu_style.h"
#include "shell/menu_view_state.h"
#include "ui/brand.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ClaudeRowView::ClaudeRowView(ClaudeLoginStore &claudeLogin, MenuViewState &state, QWidget *parent)
    : QWidget(parent)
    , m_claudeLogin(claudeLogin)
    , m_state(state)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(16, 16);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(MenuStyle::label(QStringLiteral("Claude AI"), TypeScale::caption(QFont::Bold), QColor(), this), 0,
                   Qt::AlignVCenter);
    m_detail = MenuStyle::label(QString(), TypeScale::caption2(), MenuStyle::secondary(palette()), this);
    row->addWidget(m_detail, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_button = new QPushButton(this);
    m_button->setFont(TypeScale::caption());
    m_button->setAutoDefault(false);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    // Both titles do the same: the sheet, and a fresh look at the state. Taps are not coalesced.
    connect(m_button, &QPushButton::clicked, this, [this] {
        m_state.setShowingClaudeLogin(true);
        m_claudeLogin.refresh();
    });
    connect(&m_claudeLogin, &ClaudeLoginStore::statusChanged, this, &ClaudeRowView::refresh);
    refresh();
}

bool ClaudeRowView::isConnected(const ClaudeLoginStore &claudeLogin)
{
    return claudeLogin.status() && claudeLogin.status()->credentialsPresent;
}

void ClaudeRowView::refresh()
{
    m_connected = isConnected(m_claudeLogin);
    MenuStyle::setSymbol(m_symbol, QStringLiteral("sparkles"), 16,
                         m_connected ? brandGreen() : MenuStyle::secondary(palette()));
    m_detail->setText(m_connected ? QStringLiteral("connected") : QStringLiteral("not connected"));
    m_button->setText(m_connected ? QStringLiteral("Reconnect") : QStringLiteral("Connect\u2026"));
}
