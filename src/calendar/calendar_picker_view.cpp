/*
 * Shows the calendars on offer as tick boxes grouped by account, along with the mirror's
 * destination and switch, and a notice when calendar access is missing. The selection store and
 * the preferences hold the state: a control writes the user's change there, and their change
 * signals bring the controls back in line. Handlers compare before they write, which stops that
 * circle from running on. Showing the sheet refreshes the available calendars, and Done closes it
 * before asking the coordinator for a sync.
 */
#include "calendar/calendar_picker_view.h"

#include "calendar/calendar_access.h"
#include "calendar/sync_coordinator.h"
#include "core/preferences.h"
#include "ui/brand.h"
#include "ui/brand_style.h"
#include "ui/sheet_header.h"
#include "ui/type_scale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(TypeScale::caption2());
    QPalette palette = label->palette();
    // The palette's placeholder colour mutes the caption while still following the current light
    // or dark theme.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

QLabel *sectionHeader(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("sectionHeader"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(TypeScale::caption(QFont::DemiBold));
    return label;
}

// A text shown as a control's label as it stands: "&" would otherwise mark a shortcut.
QString literal(QString text)
{
    // Works on its own copy of the text: "R&D" becomes "R&&D", which the control draws as "R&D".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

CalendarPickerView::CalendarPickerView(CalendarSelectionStore &selection, SyncCoordinator &coordinator,
                                       Preferences &preferences, QWidget *parent)
    : QDialog(parent)
    , m_selection(selection)
    , m_coordinator(&coordinator)
    , m_preferences(preferences)
{
    setWindowTitle(QStringLiteral("Calendars"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(420, 520);

    QPalette tint = palette();
    tint.setColor(QPalette::Highlight, brandTeal());
    tint.setColor(QPalette::Link, brandTeal());
    setPalette(tint);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    column->addWidget(new SheetHeader(QStringLiteral("Calendars counted for availability"), this));

    column->addWidget(captionLabel(QStringLiteral("Unticked calendars are ignored when computing your free/\u2060busy. "
                                                  "Shared or other people's calendars usually belong here."),
                                   this));

    auto *scroll = new QScrollArea(this);
    scroll->setMinimumHeight(320);
    // The content takes the width of the viewport, so the word-wrapped captions fold to fit
    // instead of needing sideways scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    auto *content = new QWidget(scroll);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(10, 8, 10, 8);
    list->setSpacing(6);

    // Why the list is empty before calendar access is granted, and the way to grant it.
    m_accessNotice = new QWidget(content);
    m_accessNotice->setObjectName(QStringLiteral("accessNotice"));
    auto *notice = new QVBoxLayout(m_accessNotice);
    notice->setContentsMargins(0, 4, 0, 8);
    notice->setSpacing(6);
    m_accessTitle = new QLabel(m_accessNotice);
    m_accessTitle->setTextFormat(Qt::PlainText);
    m_accessTitle->setFont(TypeScale::font(14.5, QFont::DemiBold));
    notice->addWidget(m_accessTitle);
    m_accessDetail = captionLabel(QString(), m_accessNotice);
    notice->addWidget(m_accessDetail);
    m_accessButton = new QPushButton(m_accessNotice);
    m_accessButton->setObjectName(QStringLiteral("accessButton"));
    BrandPrimaryButtonStyle::apply(m_accessButton);
    // Keeps Enter with Done, the sheet's default button, even when this button has focus.
    m_accessButton->setAutoDefault(false);
    notice->addWidget(m_accessButton, 0, Qt::AlignLeft);
    m_accessNotice->hide();
    list->addWidget(m_accessNotice);
    // The task returned here is dropped and the coroutine carries on by itself, which is why
    // requestAccess has to watch over the view's lifetime.
    connect(m_accessButton, &QPushButton::clicked, this, [this] { requestAccess(); });

    // The account sections, rebuilt whenever the calendars on offer change.
    m_calendarList = new QWidget(content);
    m_calendarLayout = new QVBoxLayout(m_calendarList);
    m_calendarLayout->setContentsMargins(0, 0, 0, 0);
    m_calendarLayout->setSpacing(6);
    list->addWidget(m_calendarList);

    list->addWidget(sectionHeader(QStringLiteral("Work Calendar mirror"), content));
    auto *destinationRow = new QHBoxLayout;
    auto *destinationLabel = new QLabel(QStringLiteral("Destination"), content);
    destinationLabel->setTextFormat(Qt::PlainText);
    destinationRow->addWidget(destinationLabel);
    m_destination = new QComboBox(content);
    m_destination->setObjectName(QStringLiteral("destination"));
    // The box does not grow with its longest entry; a long calendar and account name would
    // otherwise push the row past the sheet's fixed width.
    m_destination->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    destinationLabel->setBuddy(m_destination);
    destinationRow->addWidget(m_destination, 1);
    list->addLayout(destinationRow);
    m_mirrorSwitch = new QCheckBox(QStringLiteral("Mirror real events into this calendar"), content);
    m_mirrorSwitch->setObjectName(QStringLiteral("mirrorSwitch"));
    list->addWidget(m_mirrorSwitch);
    list->addWidget(captionLabel(QStringLiteral("Copies every real event from your ticked calendars into one place. "
                                                "Hide the source calendars in your calendar app and look only at Work."),
                                 content));
    list->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("done"));
    m_done->setDefault(true);
    bottom->addWidget(m_done);
    column->addLayout(bottom);

    connect(m_done, &QPushButton::clicked, this, &CalendarPickerView::finish);
    // Only the user's own choice is stored; refilling the list must not write anything.
    connect(m_destination, &QComboBox::activated, this, [this](int index) {
        // The "None" row was added without data, so its QVariant is invalid and clears the stored
        // choice. The other rows carry a calendar id.
        const QVariant id = m_destination->itemData(index);
        m_selection.setWorkCalendarId(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    connect(m_mirrorSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires when updateMirrorSwitch calls setChecked. The preference then already
        // has the new value, so nothing is written back.
        if (m_preferences.boolValue(SyncCoordinator::workMirrorEnabledKey) != on)
            m_preferences.setBool(SyncCoordinator::workMirrorEnabledKey, on);
    });
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == SyncCoordinator::workMirrorEnabledKey)
            updateMirrorSwitch();
    });
    // Both lists depend on the available calendars, so both are rebuilt. A change of the disabled
    // ids, below, only needs the existing boxes brought up to date.
    connect(&m_selection, &CalendarSelectionStore::availableChanged, this, [this] {
        rebuildCalendars();
        rebuildDestinations();
    });
    connect(&m_selection, &CalendarSelectionStore::disabledIdsChanged, this, &CalendarPickerView::updateToggles);
    connect(&m_selection, &CalendarSelectionStore::workCalendarIdChanged, this,
            &CalendarPickerView::rebuildDestinations);

    rebuildCalendars();
    rebuildDestinations();
    updateMirrorSwitch();
}

// Groups by the account's title, looking through the groups made so far. Calendars from X, Y, X
// give two groups: X with the first and third calendar, Y with the second. Accounts that share a
// title therefore share one section.
QList<CalendarPickerView::Group> CalendarPickerView::groups(const QList<CalInfo> &available)
{
    QList<Group> out;
    for (const CalInfo &calendar : available) {
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const Group &g) { return g.source == calendar.sourceTitle; });
        if (it == out.end())
            out.append(Group{calendar.sourceTitle, {calendar}});
        else
            it->calendars.append(calendar);
    }
    // Only the groups are sorted; within a group the calendars keep the order in which they were
    // available.
    std::stable_sort(out.begin(), out.end(), [](const Group &a, const Group &b) {
        return CalendarSelectionStore::ordinalLess(a.source, b.source);
    });
    return out;
}

QString CalendarPickerView::destinationText(const CalInfo &calendar)
{
    return calendar.title + QStringLiteral(" \u00B7 ") + calendar.sourceTitle;
}

void CalendarPickerView::setCalendarAccess(CalendarAccess *access)
{
    // Drops the connections from the previous object first, so replacing it, or passing the same
    // one again, does not leave two connections calling the same slot. Null is accepted and
    // detaches the view.
    if (m_access)
        disconnect(m_access, nullptr, this, nullptr);
    m_access = access;
    if (m_access)
        connect(m_access, &CalendarAccess::statusChanged, this, &CalendarPickerView::updateAccessNotice);
    updateAccessNotice();
}

void CalendarPickerView::updateAccessNotice()
{
    using Status = CalendarAccess::Status;
    // Without an access object there is nothing to ask, so the view acts as if access were granted
    // and hides the notice.
    const Status status = m_access ? m_access->status() : Status::Authorized;
    const bool denied = status == Status::Denied || status == Status::Restricted;
    // The panel's own words for the two cases.
    m_accessTitle->setText(denied ? QStringLiteral("Calendar access denied") : QStringLiteral("Calendar access needed"));
    m_accessDetail->setText(
        denied ? QStringLiteral("Quorumdesk needs permission to read your calendar. Open the calendar access dialog, "
                                "then reopen Quorumdesk.")
               : QStringLiteral("Quorumdesk reads your calendars to compute free/\u2060busy. Nothing leaves your computer."));
    m_accessButton->setText(denied ? QStringLiteral("Open the calendar access dialog")
                                   : QStringLiteral("Grant Calendar Access"));
    // Unknown stays hidden too: until the status has been read, the notice would claim something
    // not yet established.
    m_accessNotice->setVisible(status == Status::NotDetermined || denied);
}

QCoro::Task<> CalendarPickerView::requestAccess()
{
    // The view and the access object can each disappear while the prompt is open, so each has its
    // own guarded pointer and is tested again after the wait.
    const QPointer<CalendarPickerView> alive(this);
    const QPointer<CalendarAccess> access(m_access);
    if (!access)
        co_return;
    // Stays disabled while the question is open, so a second click cannot start a second request.
    m_accessButton->setEnabled(false);
    co_await access->requestAccess();
    if (!alive)
        co_return;
    m_accessButton->setEnabled(true);
    // The access object publishes its new status before its task finishes, so the status read here
    // is the answer to this request. After a refusal or a dismissal nothing is started, and the
    // button is ready for another try.
    if (access && access->status() == CalendarAccess::Status::Authorized) {
        // As after a grant from the panel: the calendars now readable, and syncing begins.
        m_selection.refresh();
        if (m_coordinator)
            m_coordinator->start();
    }
}

void CalendarPickerView::showEvent(QShowEvent *event)
{
    // Calendars may have come or gone since the sheet was last shown.
    m_selection.refresh();
    QDialog::showEvent(event);
}

void CalendarPickerView::rebuildCalendars()
{
    // takeAt hands over the layout item but leaves its widget with the parent, so both must be
    // deleted here; otherwise the old boxes would stay on screen beneath the new ones.
    while (QLayoutItem *item = m_calendarLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These entries point at the boxes just deleted, and updateToggles would walk over them.
    m_toggles.clear();

    for (const Group &group : groups(m_selection.available())) {
        m_calendarLayout->addWidget(sectionHeader(group.source, m_calendarList));
        for (const CalInfo &calendar : group.calendars) {
            auto *toggle = new QCheckBox(literal(calendar.title), m_calendarList);
            toggle->setObjectName(QStringLiteral("calendarToggle"));
            // Lets updateToggles find the calendar a box stands for without relying on its title
            // or position.
            toggle->setProperty("calendarId", calendar.id);
            // The store keeps the ids that are switched off, so a calendar it has not met before
            // starts ticked. Set before the connection below, so the initial state does not reach
            // the handler.
            toggle->setChecked(!m_selection.disabledIds().contains(calendar.id));
            // The handler outlives this loop and the temporary groups, so it captures its own copy
            // of the id.
            const QString id = calendar.id;
            connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) {
                // Equality here means that box and store disagree: ticked (true) while the id is
                // among the disabled (true), or unticked (false) while it is not (false). When
                // updateToggles moves the box to match the store, the two differ and nothing is
                // written.
                if (m_selection.disabledIds().contains(id) == on)
                    m_selection.setEnabled(id, on);
            });
            m_calendarLayout->addWidget(toggle);
            m_toggles.append(toggle);
        }
    }
}

void CalendarPickerView::updateToggles()
{
    for (QCheckBox *toggle : std::as_const(m_toggles)) {
        const bool on = !m_selection.disabledIds().contains(toggle->property("calendarId").toString());
        // Touches only the boxes that are out of step, leaving the widgets, and with them focus
        // and scroll position, in place.
        if (toggle->isChecked() != on)
            toggle->setChecked(on);
    }
}

void CalendarPickerView::rebuildDestinations()
{
    const std::optional<QString> &chosen = m_selection.workCalendarId();
    m_destination->clear();
    m_destination->addItem(QStringLiteral("None"));
    // Row 0 is "None", so 0 also serves as "not found" after the loop. With two writable calendars
    // and the second one chosen, the count is 3 when it is added and current becomes 2.
    int current = 0;
    for (const CalInfo &calendar : m_selection.writableCalendars()) {
        m_destination->addItem(destinationText(calendar), calendar.id);
        if (chosen && *chosen == calendar.id)
            current = m_destination->count() - 1;
    }
    if (chosen && current == 0) {
        // The stored choice can no longer receive events: say so rather than pretend "None".
        const QList<CalInfo> &available = m_selection.available();
        const auto it = std::find_if(available.cbegin(), available.cend(),
                                     [&](const CalInfo &c) { return c.id == *chosen; });
        // A chosen calendar that still exists but is not writable is shown by name; one that is
        // gone gets a general label. The row carries the stored id, so picking it again keeps the
        // choice instead of clearing it.
        m_destination->addItem(it != available.cend() ? destinationText(*it) + QStringLiteral(" (read-only)")
                                                      : QStringLiteral("Unavailable calendar"),
                               *chosen);
        current = m_destination->count() - 1;
    }
    // Set last, because emptying and refilling the box has moved its selection to the first row.
    m_destination->setCurrentIndex(current);
}

void CalendarPickerView::updateMirrorSwitch()
{
    const bool on = m_preferences.boolValue(SyncCoordinator::workMirrorEnabledKey);
    // Skips a switch that already agrees, as it does when the preference was changed by the switch
    // itself.
    if (m_mirrorSwitch->isChecked() != on)
        m_mirrorSwitch->setChecked(on);
}

void CalendarPickerView::finish()
{
    // The zero timer fires once control is back in the event loop. The coordinator, not this
    // sheet, is its context and is captured on its own, so the sync still runs if the sheet is
    // deleted first and is dropped if the coordinator is.
    accept();
    // The cycle runs after the sheet has closed and reports through the coordinator's status.
    if (SyncCoordinator *coordinator = m_coordinator)
        QTimer::singleShot(0, coordinator, [coordinator] { coordinator->syncNow(); });
}
