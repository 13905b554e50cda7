/*
 * Builds the sidebar and the week grid for proposing times and drives both from one small state:
 * the chosen slugs, the slot set, the link, the error and the copy confirmation. The setters,
 * create() and flashCopy() change that state and emit stateChanged(), whose direct connection runs
 * refresh() to rewrite the widgets before the emit returns. Edits to the slot set arrive through
 * onSlotsChanged(), which rebuilds the slot rows first. A choice is kept only as slugs and looked
 * up in the store whenever it is needed. Each awaiting coroutine checks that the view still exists
 * before it touches a member again.
 */
#include "eventtypes/proposal_view.h"

#include "backend/attempt.h"
#include "calendar/calendar_access.h"
#include "calendar/calendar_selection_store.h"
#include "eventtypes/proposal_sharing.h"
#include "eventtypes/week_grid_view.h"
#include "eventtypes/week_slot_picker.h"
#include "eventtypes/booking_links_store.h"
#include "eventtypes/slot_label.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/sheet_parts.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"
#include "ui/wheel_guard.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *textLabel(const QString &text, const QFont &font, QWidget *parent, const QColor &colour = {})
{
    auto *label = new QLabel(text, parent);
    // Names, links and messages are shown literally; under Qt's default automatic format a text
    // that looks like markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // The default QColor is invalid, which leaves the label with the inherited text colour.
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    return label;
}

// The widget's text colour at 60 % opacity. It is read once, so a label given this colour does not
// follow a later palette change.
QColor secondary(const QWidget *widget)
{
    QColor c = widget->palette().color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

QFrame *divider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A labelled pop-up picker, as a form row: the label on the left, the menu filling the rest.
QComboBox *pickerRow(const QString &label, QWidget *parent, QVBoxLayout *into)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *title = textLabel(label, TypeScale::callout(), parent);
    auto *combo = new QComboBox(parent);
    combo->setAccessibleName(label);
    // The width comes from a minimum of eight characters, not from the longest item, so a long
    // name cannot push the picker beyond the fixed-width sidebar.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    title->setBuddy(combo);
    row->addWidget(title);
    row->addWidget(combo, 1);
    into->addLayout(row);
    return combo;
}

// Row 0 of both pickers. Its item data is an empty slug, so choosing it clears the choice through
// the ordinary setters, and the real rows start at index 1.
const QString chooseRow = QStringLiteral("Choose\u2026");

} // namespace

ProposalView::ProposalView(CalendarAccess &calendarAccess, BookingLinksStore &bookingLinks,
                           CalendarSelectionStore &calendarSelection, std::optional<ServerClient::Options> server,
                           QWidget *parent)
    : QWidget(parent),
      m_bookingLinks(bookingLinks),
      m_server(server ? new ServerClient(*server, this) : new ServerClient(this))
{
    // The picker works on m_slots itself (a QObject cannot be copied), so slots added on the grid
    // reach the sidebar through SlotSelection::changed. The 1800 seconds match the fallback in
    // refresh(), which runs at the end of this constructor. The picker must exist before the grid,
    // which takes a reference to it.
    m_picker = new WeekSlotPicker(m_slots, 1800, false, {}, calendarAccess, calendarSelection, this);
    // The width follows the contents (the grid's header row is the widest); this height keeps the
    // sidebar, with its three slots and "Create proposal", and a morning of the grid in view.
    setMinimumHeight(minimumHeight);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFixedWidth(sidebarWidth);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebar = new QWidget(scroll);
    auto *stack = new QVBoxLayout(m_sidebar);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(12);
    scroll->setWidget(m_sidebar);

    stack->addWidget(textLabel(QStringLiteral("Propose times"), TypeScale::headline(), m_sidebar));
    m_identityPicker = pickerRow(QStringLiteral("Identity"), m_sidebar, stack);
    m_eventPicker = pickerRow(QStringLiteral("Event type"), m_sidebar, stack);
    stack->addWidget(divider(Qt::Horizontal, m_sidebar));

    m_slotsHint = textLabel(QString(), TypeScale::caption(), m_sidebar, secondary(this));
    m_slotsHint->setWordWrap(true);
    stack->addWidget(m_slotsHint);
    m_slotsHeading = textLabel(QString(), TypeScale::caption(), m_sidebar, secondary(this));
    stack->addWidget(m_slotsHeading);
    // The slot rows have a layout of their own, so they can be replaced without working out their
    // position among the other sidebar items.
    m_slotList = new QVBoxLayout;
    m_slotList->setSpacing(4);
    stack->addLayout(m_slotList);
    stack->addWidget(divider(Qt::Horizontal, m_sidebar));

    m_createButton = new QPushButton(QStringLiteral("Create proposal"), m_sidebar);
    stack->addWidget(m_createButton, 0, Qt::AlignLeft);
    m_progress = new QProgressBar(m_sidebar);
    // Equal minimum and maximum turn the bar into a busy indicator, as a request has no measurable
    // progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 6);
    stack->addWidget(m_progress);

    m_result = new QWidget(m_sidebar);
    auto *result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(6);
    result->addWidget(textLabel(QStringLiteral("Share this link:"), TypeScale::caption(), m_result, secondary(this)));
    m_link = textLabel(QString(), TypeScale::caption2(), m_result);
    m_link->setWordWrap(true);
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    result->addWidget(m_link);
    auto *buttons = new QHBoxLayout;
    m_copyLink = new QPushButton(QStringLiteral("Copy link"), m_result);
    m_copyRichText = new QPushButton(QStringLiteral("Copy rich text"), m_result);
    buttons->addWidget(m_copyLink);
    buttons->addWidget(m_copyRichText);
    buttons->addStretch(1);
    result->addLayout(buttons);
    m_confirmation = textLabel(QString(), TypeScale::caption2(), m_result, brandGreen());
    result->addWidget(m_confirmation);
    stack->addWidget(m_result);

    m_error = SheetParts::errorLine(3, m_sidebar);
    stack->addWidget(m_error);
    stack->addStretch(1);

    root->addWidget(scroll);
    root->addWidget(divider(Qt::Vertical, this));
    m_grid = new WeekGridView(*m_picker, this);
    root->addWidget(m_grid, 1);
    WheelGuard::apply(m_sidebar);

    // The activated signal fires only when the user picks a row, so the index set by fillPicker()
    // does not come back as a new choice. Picking the current row again ends in the setter's early
    // return and keeps the slots.
    connect(m_identityPicker, &QComboBox::activated, this,
            [this](int index) { setIdentitySlug(m_identityPicker->itemData(index).toString()); });
    connect(m_eventPicker, &QComboBox::activated, this,
            [this](int index) { setEventSlug(m_eventPicker->itemData(index).toString()); });
    // The returned task is dropped. A QCoro task starts at once and runs on without its handle,
    // which is why create() guards itself against the view going away.
    connect(m_createButton, &QPushButton::clicked, this, [this] { create(); });
    // Both act on the link shown; the block and its buttons exist only while there is one.
    connect(m_copyLink, &QPushButton::clicked, this, [this] {
        if (m_resultUrl)
            copyLink(*m_resultUrl);
    });
    connect(m_copyRichText, &QPushButton::clicked, this, [this] {
        if (m_resultUrl)
            copyRichText(*m_resultUrl);
    });
    connect(&m_bookingLinks, &BookingLinksStore::identitiesChanged, this, &ProposalView::refresh);
    connect(&m_slots, &SlotSelection::changed, this, &ProposalView::onSlotsChanged);
    connect(this, &ProposalView::stateChanged, this, &ProposalView::refresh);
    // No signal has fired yet, so the texts, the enabled states and the visibility of the optional
    // blocks get their first values here.
    refresh();
}

ProposalView::~ProposalView() = default;

// The first identity with the chosen slug, as a copy. A slug the store no longer lists gives
// nullopt but stays stored, so the choice takes effect again if a later store update brings it
// back.
std::optional<IdentityDTO> ProposalView::identity() const
{
    for (const IdentityDTO &identity : m_bookingLinks.identities()) {
        if (identity.slug == m_identitySlug)
            return identity;
    }
    return std::nullopt;
}

std::optional<EventTypeDTO> ProposalView::pickableEvent() const
{
    std::optional<EventTypeDTO> chosen = event();
    // A length of 30 passes; 0 or -15 gives nullopt although event() still finds the type.
    // refresh() uses that difference to choose its hint.
    if (chosen && chosen->durationMin <= 0)
        return std::nullopt;
    return chosen;
}

// Searches only the event types of the chosen identity, so an equal slug under another identity is
// not mistaken for this one.
std::optional<EventTypeDTO> ProposalView::event() const
{
    const std::optional<IdentityDTO> chosen = identity();
    if (!chosen)
        return std::nullopt;
    for (const EventTypeDTO &eventType : chosen->eventTypes) {
        if (eventType.slug == m_eventSlug)
            return eventType;
    }
    return std::nullopt;
}

void ProposalView::setIdentitySlug(const QString &slug)
{
    if (slug == m_identitySlug)
        return;
    m_identitySlug = slug;
    // Only equality of the counter matters, so it does no harm that a change of identity which
    // also changes the event type counts twice.
    ++m_choiceGeneration;
    // The slots and the link always belong to the current choice.
    const std::optional<IdentityDTO> chosen = identity();
    const QString first = chosen && !chosen->eventTypes.isEmpty() ? chosen->eventTypes.first().slug : QString();
    // Cleared here and not left to setEventSlug(), which returns early when the new identity's
    // first event type has the same slug: going from one identity's "intro" to another's "intro"
    // must still drop the slots and the link. clear() may run refresh() at once with the old event
    // slug; the emits that follow bring the widgets to the final state.
    m_slots.clear();
    m_resultUrl.reset();
    if (first != m_eventSlug)
        setEventSlug(first);
    emit stateChanged();
}

// The slug is not checked against the store. An unknown or empty one leaves event() without a
// result, which disables the grid's picker and the create button.
void ProposalView::setEventSlug(const QString &slug)
{
    if (slug == m_eventSlug)
        return;
    m_eventSlug = slug;
    ++m_choiceGeneration;
    m_slots.clear();
    m_resultUrl.reset();
    emit stateChanged();
}

QCoro::Task<> ProposalView::create()
{
    const std::optional<IdentityDTO> chosen = identity();
    const std::optional<EventTypeDTO> eventType = pickableEvent();
    if (!chosen || !eventType)
        co_return;

    // Set and announced before the request goes out, so the create button is already disabled
    // while the reply is pending. The previous link and error go at the same time and do not stand
    // beside the progress bar.
    m_creating = true;
    m_errorMsg.reset();
    m_resultUrl.reset();
    emit stateChanged();

    // The set's own order: the backend is given no particular order.
    const QList<QDateTime> starts(m_slots.starts().cbegin(), m_slots.starts().cend());
    const QString identitySlug = chosen->slug;
    const QString eventSlug = eventType->slug;
    // Remembered to recognise a late reply. If the request leaves at generation 3 and the user
    // then picks another event type, the counter is at 4 when the reply comes, and neither its
    // link nor its error is taken over.
    const quint64 choice = m_choiceGeneration;
    const auto alive = aliveGuard(this);
    Result<QString> reply = co_await attempt(m_server->createProposal(identitySlug, eventSlug, starts));
    // The view can be destroyed during the wait, so this check must come before any access to a
    // member.
    if (!alive)
        co_return;
    // A reply for an earlier choice would link the slots chosen now to another proposal.
    if (choice == m_choiceGeneration) {
        if (reply)
            m_resultUrl = *reply;
        else
            m_errorMsg = reply.error().text;
    }
    // Outside the comparison above, because a dropped reply must also end the busy state;
    // otherwise the button would stay disabled.
    m_creating = false;
    emit stateChanged();
}

void ProposalView::copyLink(const QString &url)
{
    ProposalSharing::copyLink(url);
    flashCopy(QStringLiteral("Link copied"));
}

void ProposalView::copyRichText(const QString &url)
{
    // The slots chosen now, also those added after the link was made.
    ProposalSharing::copyRichText(url, m_slots.ascending());
    flashCopy(QStringLiteral("Rich text copied"));
}

void ProposalView::flashCopy(const QString &text)
{
    // With "Link copied" at 0 s and "Rich text copied" at 1 s, the timer due at 2 s finds a
    // different text and leaves it, and the one due at 3 s clears it. The timers have this view as
    // their context, so none fires after it is destroyed.
    m_copyConfirmation = text;
    emit stateChanged();
    // Each confirmation clears only its own text, however many are pending.
    QTimer::singleShot(m_confirmationDuration, Qt::PreciseTimer, this, [this, text] {
        if (m_copyConfirmation == text) {
            m_copyConfirmation.reset();
            emit stateChanged();
        }
    });
}

void ProposalView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the program refreshes the store.
    if (!event->spontaneous())
        appear();
}

// Brings the store up to date and makes the initial choice. It runs on each show by the program,
// so it leaves an existing choice and its slots alone.
QCoro::Task<> ProposalView::appear()
{
    const auto alive = aliveGuard(this);
    co_await m_bookingLinks.refresh();
    if (!alive)
        co_return;
    // The first identity and its first event type, unless the user has chosen already.
    if (m_identitySlug.isEmpty() && !m_bookingLinks.identities().isEmpty()) {
        const IdentityDTO first = m_bookingLinks.identities().first();
        setIdentitySlug(first.slug);
        // setIdentitySlug() has normally taken this event type already, in which case the call
        // returns early.
        setEventSlug(first.eventTypes.isEmpty() ? QString() : first.eventTypes.first().slug);
    }
    // Also emitted when the store is empty or a choice was already there; only the destruction of
    // the view during the wait suppresses it.
    emit appeared();
}

void ProposalView::onSlotsChanged()
{
    // The rows depend on the slot set alone, so they are rebuilt here and not on every
    // stateChanged().
    rebuildSlotRows();
    refresh();
}

void ProposalView::fillPicker(QComboBox *picker, const QList<std::pair<QString, QString>> &rows, const QString &current)
{
    // An empty choice selects row 0. Otherwise -1 stands until a slug matches: for the slugs a, b
    // and the choice b, the match at i = 1 gives index 2, one further because of the "Choose…"
    // row.
    int index = current.isEmpty() ? 0 : -1;
    for (qsizetype i = 0; index < 0 && i < rows.size(); ++i) {
        if (rows[i].second == current)
            index = int(i) + 1;
    }
    bool same = picker->count() == rows.size() + 1 && picker->currentIndex() == index;
    // Texts are compared as well as slugs, so a renamed entry or a changed length in the text
    // still causes a refill.
    for (qsizetype i = 0; same && i < rows.size(); ++i)
        same = picker->itemText(int(i) + 1) == rows[i].first && picker->itemData(int(i) + 1).toString() == rows[i].second;
    if (same)
        return;
    // clear() and the first addItem() each move the current index; blocking keeps these passing
    // values from listeners.
    const QSignalBlocker block(picker);
    picker->clear();
    picker->addItem(chooseRow, QString());
    for (const auto &[text, slug] : rows)
        picker->addItem(text, slug);
    // A choice the store no longer holds matches no row.
    picker->setCurrentIndex(index);
}

void ProposalView::rebuildIdentityPicker()
{
    QList<std::pair<QString, QString>> rows;
    for (const IdentityDTO &identity : m_bookingLinks.identities())
        rows.append({identity.label, identity.slug});
    fillPicker(m_identityPicker, rows, m_identitySlug);
}

void ProposalView::rebuildEventPicker()
{
    QList<std::pair<QString, QString>> rows;
    // Without a chosen identity the list stays empty and the picker offers only "Choose…". A type
    // named Intro of 30 minutes reads "Intro · 30m".
    if (const std::optional<IdentityDTO> chosen = identity()) {
        for (const EventTypeDTO &eventType : chosen->eventTypes)
            rows.append({eventType.name + QStringLiteral(" \u00B7 ") + QString::number(eventType.durationMin)
                             + QStringLiteral("m"),
                         eventType.slug});
    }
    fillPicker(m_eventPicker, rows, m_eventSlug);
}

void ProposalView::rebuildSlotRows()
{
    // The rows go once the current event has been handled: the click that removes a slot is still
    // being delivered to a button of one of them.
    for (QWidget *row : std::as_const(m_slotRows)) {
        m_slotList->removeWidget(row);
        // deleteLater() leaves the widget alive until control returns to the event loop, so it is
        // hidden now and does not stay visible outside the layout.
        row->hide();
        row->deleteLater();
    }
    m_slotRows.clear();
    for (const QDateTime &start : m_slots.ascending()) {
        auto *row = new QWidget(m_sidebar);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(textLabel(slotLabel(start), TypeScale::caption(), row));
        line->addStretch(1);
        auto *remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(Symbols::icon(QStringLiteral("minus.circle"), palette().color(QPalette::ButtonText)));
        remove->setIconSize(QSize(12, 12));
        remove->setAccessibleName(QStringLiteral("Remove"));
        // The start is captured by value because the loop's reference ends with the loop. Removing
        // it emits changed(), which rebuilds the very rows this button belongs to.
        connect(remove, &QToolButton::clicked, this, [this, start] { m_slots.remove(start); });
        line->addWidget(remove);
        m_slotList->addWidget(row);
        m_slotRows.append(row);
    }
}

// Rewrites every state-dependent widget except the slot rows. It can run any number of times and
// does not emit stateChanged() itself, so it can be connected to that signal without recursion.
void ProposalView::refresh()
{
    rebuildIdentityPicker();
    rebuildEventPicker();

    const std::optional<EventTypeDTO> eventType = pickableEvent();
    // 45 minutes give 2700 seconds; without a pickable event type the picker falls back to 1800.
    m_picker->setSlotDuration(eventType ? slotLengthSeconds(eventType->durationMin) : 1800.0);
    m_picker->setEnabled(eventType.has_value());

    // True only for a chosen type without a positive length. With no type chosen at all the
    // ordinary hint is shown.
    const bool lengthless = event() && !eventType;
    m_slotsHint->setText(lengthless ? QStringLiteral("This event type has no length, so no slots can be picked.")
                                    : QStringLiteral("Click cells in the calendar to add slots."));
    m_slotsHint->setVisible(m_slots.isEmpty());
    m_slotsHeading->setVisible(!m_slots.isEmpty());
    m_slotsHeading->setText(QStringLiteral("Selected (") + QString::number(m_slots.size()) + QStringLiteral(")"));

    // Identity and event type are looked up afresh, so a choice that has vanished from the store
    // disables the button even though its slugs are still set.
    m_createButton->setEnabled(!m_creating && !m_slots.isEmpty() && identity() && eventType);
    m_progress->setVisible(m_creating);
    m_result->setVisible(m_resultUrl.has_value());
    // The text is emptied along with hiding the block, so the label never holds a link that has
    // been dropped.
    m_link->setText(m_resultUrl.value_or(QString()));
    m_confirmation->setVisible(m_copyConfirmation.has_value());
    m_confirmation->setText(m_copyConfirmation.value_or(QString()));
    m_error->setVisible(m_errorMsg.has_value());
    m_error->setText(m_errorMsg.value_or(QString()));
}
