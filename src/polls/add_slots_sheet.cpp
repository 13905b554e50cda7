#include "polls/add_slots_sheet.h"

#include "eventtypes/week_grid_view.h"
#include "polls/poll_detail_store.h"
#include "polls/poll_slot_dates.h"
#include "polls/poll_style.h"
#include "ui/spinner.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AddSlotsSheet::AddSlotsSheet(PollDetailStore &store, const PollContext &context, QWidget *parent)
    : QDialog(parent), m_store(store)
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Add slots"));
    setMinimumSize(760, 540);
    resize(900, 640);
    const PollDetail::PollFields &poll = store.detail()->poll;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // 1. Header: the poll and the counts.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    m_title = PollStyle::label(QString(), TypeScale::headline(), {}, this);
    header->addWidget(m_title);
    header->addStretch(1);
    m_count = PollStyle::label(QString(), TypeScale::caption(), PollStyle::secondary(palette()), this);
    header->addWidget(m_count);
    root->addLayout(header);
    root->addWidget(PollStyle::divider(this));

    // 3. The week grid: the poll's length, its slots marked, always taking clicks.
    m_picker = new WeekSlotPicker(store.newSlotSelection(), slotLengthSeconds(poll.durationMin), true,
                                  existingMarkers(poll.slots_, store.detail()->tally), *context.calendarAccess,
                                  *context.calendarSelection, this);
    m_grid = new WeekGridView(*m_picker, this);
    m_grid->setMinimumSize(760, 480);
    root->addWidget(m_grid, 1);
    root->addWidget(PollStyle::divider(this));

    // 5. Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 8, 12, 8);
    footer->addWidget(PollStyle::label(QStringLiteral("Existing voters will get an email when you save."),
                                       TypeScale::caption2(), PollStyle::secondary(palette()), this));
    footer->addStretch(1);
    m_cancel = PollStyle::button(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &AddSlotsSheet::reject);
    footer->addWidget(m_cancel);
    m_add = PollStyle::button(QStringLiteral("Add slots"), this);
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_add->isEnabled())
            m_store.saveNewSlots();
    });
    footer->addWidget(m_add);
    m_indicator = new Spinner(14, this);
    footer->addWidget(m_indicator);
    root->addLayout(footer);

    connect(&store.newSlotSelection(), &SlotSelection::changed, this, &AddSlotsSheet::refresh);
    refresh();
}

AddSlotsSheet::~AddSlotsSheet() = default;

QList<WeekSlotPicker::ExistingMarker> AddSlotsSheet::existingMarkers(const QStringList &texts,
                                                                     const QMap<QString, qint64> &tally)
{
    QList<WeekSlotPicker::ExistingMarker> markers;
    for (const QString &slot : texts) {
        const std::optional<QDateTime> start = isoToDate(slot);
        if (!start)
            continue;
        const qint64 yes = tally.value(slot, 0);
        markers.append({*start, yes >= 1 ? QStringLiteral("%1 yes").arg(yes) : QStringLiteral("·")});
    }
    return markers;
}

QString AddSlotsSheet::countText() const
{
    const qint64 onPoll = m_store.detail() ? m_store.detail()->poll.slots_.size() : 0;
    return QStringLiteral("%1 on poll · %2 new").arg(onPoll).arg(m_store.newSlotSelection().size());
}

void AddSlotsSheet::refresh()
{
    if (const auto &detail = m_store.detail()) {
        m_title->setText(QStringLiteral("Add slots to \"%1\"").arg(detail->poll.title));
        m_picker->setSlotDuration(slotLengthSeconds(detail->poll.durationMin));
        m_picker->setExistingMarkers(existingMarkers(detail->poll.slots_, detail->tally));
    }
    m_count->setText(countText());
    const bool adding = m_store.addingSlots();
    m_cancel->setEnabled(!adding);
    m_add->setEnabled(!adding && !m_store.newSlotSelection().isEmpty());
    m_indicator->setVisible(adding);
}

void AddSlotsSheet::reject()
{
    // Esc waits for the save, as Cancel does.
    if (m_store.addingSlots())
        return;
    QDialog::reject();
}
