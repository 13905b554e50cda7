/*
 * Shows one stored setting as a card with a checkbox. A click writes the setting, and a change
 * made anywhere else comes back through the preferences' changed signal, so the stored value
 * decides what is shown.
 */
#include "welcome/double_book_inline_toggle.h"

#include "calendar/sync_coordinator.h"
#include "core/preferences.h"
#include "ui/brand.h"
#include "ui/rounded_box.h"
#include "welcome/inline_toggle_row.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QVBoxLayout>

DoubleBookInlineToggle::DoubleBookInlineToggle(Preferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new RoundedBox(10, this);
    card->setFill(withAlpha(brandTeal(), 0.08));
    outer->addWidget(card);
    auto *inset = new QVBoxLayout(card);
    inset->setContentsMargins(14, 14, 14, 14);
    // The row has to be built first, as the lines below use m_toggle.
    inset->addLayout(inlineToggleRow(
        card, m_toggle, QStringLiteral("Enable cross-calendar blockers"),
        QStringLiteral("Drops private \"Blocked\" placeholders on your other identity calendars so guests never book "
                       "a slot when you're actually busy elsewhere.")));

    const QString &key = SyncCoordinator::blockersEnabledKey;
    // A setting that was never stored counts as off.
    m_toggle->setChecked(m_preferences.boolValue(key, false));
    // QCheckBox emits clicked for user actions but not for setChecked, so showing a stored value
    // does not write it again. The capture copies the key itself, not the reference.
    connect(m_toggle, &QCheckBox::clicked, this, [this, key](bool on) { m_preferences.setBool(key, on); });
    // The panel's switch writes the same setting; the card shows what is stored.
    connect(&m_preferences, &Preferences::changed, this, [this, key](const QString &changed) {
        if (changed == key)
            m_toggle->setChecked(m_preferences.boolValue(key, false));
    });
}
