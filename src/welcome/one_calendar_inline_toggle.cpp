#include "welcome/one_calendar_inline_toggle.h"

#include "calendar/calendar_selection_store.h"
#include "calendar/sync_coordinator.h"
#include "core/preferences.h"
#include "ui/brand.h"
#include "ui/rounded_box.h"
#include "ui/type_scale.h"
#include "welcome/inline_toggle_row.h"
#include "welcome/tour_style.h"
#include "welcome/wrapping_row.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int indent = 46;

} // namespace

QString OneCalendarInlineToggle::noDestinationTitle()
{
    return QStringLiteral("Choose a writable calendar\u2026");
}

QString OneCalendarInlineToggle::destinationTitle(const QString &title, const QString &sourceTitle)
{
    return title + QStringLiteral(" \u2014 ") + sourceTitle;
}

OneCalendarInlineToggle::OneCalendarInlineToggle(CalendarSelectionStore &selection, Preferences &preferences,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_preferences(preferences)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new RoundedBox(10, this);
    card->setFill(withAlpha(brandTeal(), 0.08));
    outer->addWidget(card);
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(12);
    stack->addLayout(inlineToggleRow(
        card, m_toggle, QStringLiteral("Enable work-calendar mirror"),
        QStringLiteral("Copies every real event from your source calendars into one destination. Pick the "
                       "destination below.")));

    // The picker goes under its label when the page is too narrow for both on one line.
    m_destination = new QComboBox(card);
    m_destination->setAccessibleName(QStringLiteral("Destination"));
    m_destination->setMaximumWidth(320);
    // As wide as its longest entry where the page has room; on a narrow page the entries are cut
    // rather than widening the page.
    m_destination->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_destination->setMinimumWidth(m_destination->fontMetrics().averageCharWidth() * 8 + 40);
    auto *destinationRow = new WrappingRow(TourStyle::label(QStringLiteral("Destination:"), TypeScale::caption(), QColor(), card),
                                           m_destination, WrappingRow::Second::Follows, 8, 4, card);
    destinationRow->setContentsMargins(0, 0, 0, 0);
    auto *indented = new QHBoxLayout;
    indented->setContentsMargins(indent, 0, 0, 0);
    indented->addWidget(destinationRow, 1);
    stack->addLayout(indented);

    m_warning = TourStyle::label(QStringLiteral("Pick a destination for mirroring to actually happen."),
                                 TypeScale::caption2(), brandGold(), card, true);
    m_warning->setContentsMargins(indent, 0, 0, 0);
    stack->addWidget(m_warning);

    const QString &key = SyncCoordinator::workMirrorEnabledKey;
    m_toggle->setChecked(m_preferences.boolValue(key, false));
    connect(m_toggle, &QCheckBox::clicked, this, [this, key](bool on) { m_preferences.setBool(key, on); });
    connect(&m_preferences, &Preferences::changed, this, [this, key](const QString &changed) {
        if (changed != key)
            return;
        m_toggle->setChecked(m_preferences.boolValue(key, false));
        updateWarning();
    });

    // Only a choice the user makes writes the destination; rebuilding the entries never does.
    connect(m_destination, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_destination->itemData(index);
        m_selection.setWorkCalendarId(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    connect(&m_selection, &CalendarSelectionStore::availableChanged, this,
            &OneCalendarInlineToggle::rebuildDestinations);
    connect(&m_selection, &CalendarSelectionStore::workCalendarIdChanged, this, [this] {
        rebuildDestinations();
        updateWarning();
    });
    rebuildDestinations();
    updateWarning();
}

void OneCalendarInlineToggle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each visit reads the calendars afresh (one made in the calendar app meanwhile shows up).
    if (!event->spontaneous()) {
        m_selection.refresh();
        rebuildDestinations();
    }
}

void OneCalendarInlineToggle::rebuildDestinations()
{
    const QSignalBlocker quiet(m_destination);
    m_destination->clear();
    m_destination->addItem(noDestinationTitle());
    const std::optional<QString> &chosen = m_selection.workCalendarId();
    int current = chosen ? -1 : 0;
    for (const CalInfo &calendar : m_selection.writableCalendars()) {
        m_destination->addItem(destinationTitle(calendar.title, calendar.sourceTitle), calendar.id);
        if (chosen && calendar.id == *chosen)
            current = m_destination->count() - 1;
    }
    // A stored destination that matches no entry shows as no entry at all, and stays stored.
    m_destination->setCurrentIndex(current);
}

void OneCalendarInlineToggle::updateWarning()
{
    m_warning->setVisible(m_preferences.boolValue(SyncCoordinator::workMirrorEnabledKey, false)
                          && !m_selection.workCalendarId().has_value());
}
