#include "shell/permission_card.h"

#include "shell/menu_style.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PermissionCard::PermissionCard(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    const bool grant = kind == Kind::Grant;
    auto *column = new QVBoxLayout(this);
    const int padding = grant ? 4 : 8;
    column->setContentsMargins(0, padding, 0, padding);
    column->setSpacing(13);

    auto *badge = new RoundedBackground(13, this);
    badge->setFill(MenuStyle::withAlpha(brandTeal(), 0.1));
    badge->setFixedSize(48, 48);
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(
        MenuStyle::symbol(grant ? QStringLiteral("calendar.badge.clock") : QStringLiteral("calendar.badge.exclamationmark"),
                          26, brandTeal(), badge),
        0, Qt::AlignCenter);
    column->addWidget(badge, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = MenuStyle::label(grant ? QStringLiteral("Calendar access needed") : QStringLiteral("Calendar access denied"),
                               TypeScale::font(14.5, QFont::DemiBold), grant ? QColor() : brandTealText(palette()), this);
    m_title->setAlignment(Qt::AlignHCenter);
    texts->addWidget(m_title);
    m_detail = new ElidedLabel(
        grant ? QStringLiteral("Quorumdesk reads your calendars to compute free/\u2060busy. Nothing leaves your computer.")
              : QStringLiteral("Quorumdesk needs permission to read your calendar. Open the calendar access dialog, "
                               "then reopen Quorumdesk."),
        0, this);
    m_detail->setFont(TypeScale::caption());
    m_detail->setColor(MenuStyle::secondary(palette()));
    m_detail->setAlignment(Qt::AlignHCenter);
    texts->addWidget(m_detail);
    column->addLayout(texts);

    m_button = new QPushButton(grant ? QStringLiteral("Grant Calendar Access") : QStringLiteral("Open the calendar access dialog"),
                               this);
    BrandPrimaryButtonStyle::apply(m_button);
    m_button->setAutoDefault(false);
    column->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &PermissionCard::accessRequested);
}
