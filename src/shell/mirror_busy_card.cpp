#include "shell/mirror_busy_card.h"

#include "calendar/sync_coordinator.h"
#include "core/preferences.h"
#include "shell/menu_style.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/type_scale.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

MirrorBusyCard::MirrorBusyCard(Preferences &preferences, SyncCoordinator &coordinator, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_coordinator(coordinator)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = RoundedBackground::card(this);
    outer->addWidget(card);

    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(11, 11, 11, 11);
    row->setSpacing(10);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(MenuStyle::label(QStringLiteral("Mirror busy across calendars"), TypeScale::callout(), QColor(), card));
    auto *detail = new ElidedLabel(
        QStringLiteral("Adds \u201CBlocked\u201D events on your other identity calendars for every meeting."), 0, card);
    detail->setFont(TypeScale::caption2());
    detail->setColor(MenuStyle::secondary(palette()));
    texts->addWidget(detail);
    row->addLayout(texts, 1);

    m_toggle = new QCheckBox(card);
    m_toggle->setAccessibleName(QStringLiteral("Mirror busy across calendars"));
    // The panel's tint marks the switch.
    QPalette tint = m_toggle->palette();
    tint.setColor(QPalette::Text, brandTeal());
    m_toggle->setPalette(tint);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);

    m_shown = m_preferences.boolValue(key, false);
    m_toggle->setChecked(m_shown);
    // The user default is the switch's only home: a flip writes it, and what it holds is shown.
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool checked) { m_preferences.setBool(key, checked); });
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &changed) {
        if (changed == key)
            follow();
    });
}

void MirrorBusyCard::setActive(bool active)
{
    m_active = active;
}

void MirrorBusyCard::follow()
{
    const bool stored = m_preferences.boolValue(key, false);
    if (stored == m_shown) {
        // A write of the same value is no change; make sure the box shows it after a click.
        m_toggle->setChecked(stored);
        return;
    }
    m_shown = stored;
    m_toggle->setChecked(stored);
    // The blocker step reads the stored value when it starts; this cycle puts the change to work now.
    if (m_active)
        m_coordinator.syncNow();
}
