#include "polls/poll_create_view.h"

#include "eventtypes/week_grid_view.h"
#include "eventtypes/week_slot_picker.h"
#include "polls/poll_create_form.h"
#include "polls/poll_slot_dates.h"
#include "polls/poll_style.h"
#include "eventtypes/booking_links_store.h"
#include "ui/spinner.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/type_scale.h"
#include "ui/wheel_guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *child = item->layout()) {
            clearLayout(child);
        }
        delete item;
    }
}

} // namespace

PollCreateView::PollCreateView(const PollContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_form(new PollCreateForm(context, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QColor secondary = PollStyle::secondary(palette());

    // 1. The form, in a 300-wide scrolling column.
    auto *scroll = new QScrollArea(this);
    scroll->setFixedWidth(300);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    column->addWidget(PollStyle::label(QStringLiteral("New poll"), TypeScale::headline(), {}, content));

    auto *identityRow = new QHBoxLayout;
    identityRow->addWidget(PollStyle::label(QStringLiteral("Identity"), font(), {}, content));
    m_identity = new QComboBox(content);
    m_identity->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_identity->setMinimumContentsLength(10);
    identityRow->addWidget(m_identity, 1);
    column->addLayout(identityRow);

    m_title = new QLineEdit(content);
    m_title->setPlaceholderText(QStringLiteral("Title (e.g. \"Project kickoff\")"));
    column->addWidget(m_title);

    m_description = new QPlainTextEdit(content);
    m_description->setPlaceholderText(QStringLiteral("Description (optional)"));
    m_description->setTabChangesFocus(true);
    const int line = m_description->fontMetrics().lineSpacing();
    m_description->setMinimumHeight(2 * line + 12);
    m_description->setMaximumHeight(4 * line + 12);
    column->addWidget(m_description);

    auto *durationRow = new QHBoxLayout;
    durationRow->addWidget(PollStyle::label(QStringLiteral("Duration"), TypeScale::caption(), secondary, content));
    m_duration = new QSpinBox(content);
    m_duration->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_duration->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    m_duration->setGroupSeparatorShown(true);
    m_duration->setFixedWidth(50);
    m_duration->setValue(int(m_form->durationMin));
    durationRow->addWidget(m_duration);
    durationRow->addWidget(PollStyle::label(QStringLiteral("min"), TypeScale::caption(), secondary, content));
    durationRow->addStretch(1);
    m_useMeet = new QCheckBox(QStringLiteral("Use Meet"), content);
    m_useMeet->setFont(TypeScale::caption());
    durationRow->addWidget(m_useMeet);
    column->addLayout(durationRow);
    column->addWidget(PollStyle::divider(content));

    // 7. Who may vote.
    m_openToAnyone = new QCheckBox(QStringLiteral("Open to anyone with the link"), content);
    m_openToAnyone->setFont(TypeScale::caption());
    column->addWidget(m_openToAnyone);
    const PollStyle::InviteeEditor invitees =
        PollStyle::inviteeEditor(QStringLiteral("Invitees (only these emails can vote)"), 6, content);
    m_inviteeBlock = invitees.block;
    m_inviteeRows = invitees.rows;
    m_inviteeName = invitees.name;
    m_inviteeEmail = invitees.email;
    m_addInvitee = invitees.add;
    column->addWidget(m_inviteeBlock);
    column->addWidget(PollStyle::divider(content));

    // 9. The picked slots.
    m_slotHint = PollStyle::label(QStringLiteral("Click cells in the calendar to add slots."), TypeScale::caption(),
                                  secondary, content);
    m_slotHint->setWordWrap(true);
    column->addWidget(m_slotHint);
    m_slotHeading = PollStyle::label(QString(), TypeScale::caption(), secondary, content);
    column->addWidget(m_slotHeading);
    auto *slotRows = new QWidget(content);
    m_slotRows = new QVBoxLayout(slotRows);
    m_slotRows->setContentsMargins(0, 0, 0, 0);
    m_slotRows->setSpacing(4);
    column->addWidget(slotRows);
    column->addWidget(PollStyle::divider(content));

    // 11.-14. Create, progress, the voter link, the error.
    m_create = PollStyle::button(QStringLiteral("Create poll"), content);
    column->addWidget(m_create, 0, Qt::AlignLeft);
    m_saving = new Spinner(14, content);
    column->addWidget(m_saving);
    m_result = new QWidget(content);
    auto *result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(4);
    result->addWidget(PollStyle::label(QStringLiteral("Voter link:"), TypeScale::caption(), secondary, m_result));
    m_resultLink = PollStyle::label(QString(), TypeScale::caption2(), {}, m_result);
    m_resultLink->setWordWrap(true);
    m_resultLink->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result->addWidget(m_resultLink);
    auto *copyRow = new QHBoxLayout;
    auto *copy = PollStyle::button(QStringLiteral("Copy link"), m_result);
    copyRow->addWidget(copy);
    m_copyConfirmation = PollStyle::label(QString(), TypeScale::caption2(), PollStyle::green(), m_result);
    copyRow->addWidget(m_copyConfirmation);
    copyRow->addStretch(1);
    result->addLayout(copyRow);
    column->addWidget(m_result);
    m_error = new ElidedLabel(QString(), 3, content);
    m_error->setFont(TypeScale::caption());
    m_error->setColor(PollStyle::red());
    column->addWidget(m_error);
    column->addStretch(1);
    scroll->setWidget(content);
    WheelGuard::apply(content);
    row->addWidget(scroll);

    // 2.-3. A divider, then the grid in the rest of the window.
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::VLine);
    rule->setFixedWidth(1);
    rule->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
    row->addWidget(rule);
    m_picker = new WeekSlotPicker(m_form->slotStarts, slotLengthSeconds(m_form->durationMin), false, {},
                                  *context.calendarAccess, *context.calendarSelection, this);
    m_grid = new WeekGridView(*m_picker, this);
    row->addWidget(m_grid, 1);

    // Edits go into the form's state; the form's changes come back through refresh().
    connect(m_identity, &QComboBox::activated, this, [this](int index) {
        m_form->identitySlug = m_identity->itemData(index).toString();
        m_form->notifyChanged();
    });
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form->title = text;
        m_form->notifyChanged();
    });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { m_form->description = m_description->toPlainText(); });
    connect(m_duration, &QSpinBox::valueChanged, this, [this](int value) {
        m_form->durationMin = value;
        m_form->notifyChanged();
    });
    connect(m_useMeet, &QCheckBox::toggled, this, [this](bool on) { m_form->useMeet = on; });
    connect(m_openToAnyone, &QCheckBox::toggled, this, [this](bool on) {
        m_form->openToAnyone = on;
        m_form->notifyChanged();
    });
    connect(m_inviteeName, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form->newInviteeName = text;
        m_form->notifyChanged();
    });
    connect(m_inviteeEmail, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form->newInviteeEmail = text;
        m_form->notifyChanged();
    });
    connect(m_addInvitee, &QAbstractButton::clicked, this, [this] {
        if (m_form->canAddInvitee())
            m_form->addInvitee();
    });
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_form->canCreate())
            m_form->create();
    });
    connect(copy, &QPushButton::clicked, this, [this] {
        if (m_form->resultUrl())
            m_form->copyLink(*m_form->resultUrl());
    });
    connect(m_form, &PollCreateForm::changed, this, &PollCreateView::refresh);
    if (context.bookingLinks)
        connect(context.bookingLinks, &BookingLinksStore::identitiesChanged, this, &PollCreateView::fillIdentities);
    fillIdentities();
    refresh();
}

PollCreateView::~PollCreateView() = default;

void PollCreateView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only when the form comes on screen: identities that arrive later do not pick themselves.
    if (m_context.bookingLinks)
        m_form->applyDefaultIdentity(m_context.bookingLinks->identities());
}

void PollCreateView::fillIdentities()
{
    m_identity->clear();
    m_identity->addItem(QStringLiteral("Choose…"), QString());
    if (m_context.bookingLinks) {
        for (const IdentityDTO &identity : m_context.bookingLinks->identities())
            m_identity->addItem(identity.label, identity.slug);
    }
    // An identity that left the list is no longer chosen: the picker shows "Choose…", and the form
    // must not create a poll for it.
    if (!m_form->identitySlug.isEmpty() && m_identity->findData(m_form->identitySlug) < 0) {
        m_form->identitySlug.clear();
        m_form->notifyChanged();
        return;
    }
    refresh();
}

void PollCreateView::refresh()
{
    const PollCreateForm &f = *m_form;
    const int index = m_identity->findData(f.identitySlug);
    m_identity->setCurrentIndex(index < 0 ? 0 : index);
    if (m_title->text() != f.title)
        m_title->setText(f.title);
    if (m_inviteeName->text() != f.newInviteeName)
        m_inviteeName->setText(f.newInviteeName);
    if (m_inviteeEmail->text() != f.newInviteeEmail)
        m_inviteeEmail->setText(f.newInviteeEmail);
    m_inviteeBlock->setVisible(!f.openToAnyone);
    m_addInvitee->setEnabled(f.canAddInvitee());
    rebuildInvitees();
    rebuildSlots();
    m_picker->setEnabled(!f.identitySlug.isEmpty());
    m_picker->setSlotDuration(slotLengthSeconds(f.durationMin));
    m_create->setEnabled(f.canCreate());
    m_saving->setVisible(f.saving());
    m_result->setVisible(f.resultUrl().has_value());
    m_resultLink->setText(f.resultUrl().value_or(QString()));
    m_copyConfirmation->setText(f.copyConfirmation().value_or(QString()));
    m_copyConfirmation->setVisible(f.copyConfirmation().has_value());
    m_error->setText(f.errorMsg().value_or(QString()));
    m_error->setVisible(f.errorMsg().has_value());
}

void PollCreateView::rebuildInvitees()
{
    if (m_shownInvitees == int(m_form->invitees.size()))
        return;
    m_shownInvitees = int(m_form->invitees.size());
    clearLayout(m_inviteeRows);
    QWidget *parent = m_inviteeRows->parentWidget();
    for (const PollInviteeDTO &invitee : std::as_const(m_form->invitees)) {
        const QString email = invitee.email;
        m_inviteeRows->addLayout(
            PollStyle::inviteeRow(invitee.name, email, [this, email] { m_form->removeInvitee(email); }, parent));
    }
}

void PollCreateView::rebuildSlots()
{
    clearLayout(m_slotRows);
    const QList<QDateTime> starts = m_form->slotStarts.ascending();
    m_slotHint->setVisible(starts.isEmpty());
    m_slotHeading->setVisible(!starts.isEmpty());
    m_slotHeading->setText(QStringLiteral("Slots (%1)").arg(starts.size()));
    QWidget *parent = m_slotRows->parentWidget();
    const QColor secondary = PollStyle::secondary(palette());
    for (const QDateTime &start : starts) {
        auto *row = new QHBoxLayout;
        auto *label = PollStyle::label(slotLabel(start), TypeScale::caption(), {}, parent);
        label->setObjectName(QStringLiteral("slotRow"));
        row->addWidget(label);
        row->addStretch(1);
        QAbstractButton *remove = PollStyle::symbolButton(QStringLiteral("minus.circle"), 14, secondary,
                                                          QStringLiteral("Remove slot"), parent);
        connect(remove, &QAbstractButton::clicked, this, [this, start] { m_form->slotStarts.remove(start); });
        row->addWidget(remove);
        m_slotRows->addLayout(row);
    }
}

QStringList PollCreateView::slotTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_slotRows->count(); ++i) {
        if (QLayout *row = m_slotRows->itemAt(i)->layout()) {
            if (auto *label = qobject_cast<QLabel *>(row->itemAt(0)->widget()))
                texts << label->text();
        }
    }
    return texts;
}
