#include "shell/status_lines_view.h"

#include "calendar/sync_coordinator.h"
#include "shell/menu_style.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/type_scale.h"

#include <QVBoxLayout>

StatusFields StatusFields::of(const SyncCoordinator &coordinator)
{
    return {coordinator.blockerSummary(),    coordinator.blockerError(),    coordinator.workMirrorSummary(),
            coordinator.workMirrorError(),   coordinator.autoDeleteSummary(), coordinator.autoDeleteError(),
            coordinator.lastPollError()};
}

QList<StatusLine> StatusLinesView::statusLines(const StatusFields &fields)
{
    const std::pair<const std::optional<QString> *, bool> rows[] = {
        {&fields.blockerSummary, false},    {&fields.blockerError, true},   {&fields.workMirrorSummary, false},
        {&fields.workMirrorError, true},    {&fields.autoDeleteSummary, false}, {&fields.autoDeleteError, true},
        {&fields.lastPollError, true},
    };
    QList<StatusLine> lines;
    for (const auto &[field, isError] : rows) {
        if (*field)
            lines.append({**field, isError});
    }
    return lines;
}

StatusLinesView::StatusLinesView(SyncCoordinator &coordinator, QWidget *parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);

    for (auto signal : {&SyncCoordinator::blockerSummaryChanged, &SyncCoordinator::blockerErrorChanged,
                        &SyncCoordinator::workMirrorSummaryChanged, &SyncCoordinator::workMirrorErrorChanged,
                        &SyncCoordinator::autoDeleteSummaryChanged, &SyncCoordinator::autoDeleteErrorChanged,
                        &SyncCoordinator::lastPollErrorChanged})
        connect(&m_coordinator, signal, this, &StatusLinesView::refresh);
    refresh();
}

void StatusLinesView::refresh()
{
    m_lines = statusLines(StatusFields::of(m_coordinator));
    qDeleteAll(m_labels);
    m_labels.clear();
    for (const StatusLine &line : m_lines) {
        auto *label = new ElidedLabel(line.text, 2, this);
        label->setFont(TypeScale::caption2());
        label->setColor(line.isError ? errorTextColor(palette()) : MenuStyle::secondary(palette()));
        m_column->addWidget(label);
        m_labels.append(label);
    }
    // Nothing to report takes no room in the panel.
    setHidden(m_lines.isEmpty());
}
