#include "shell/booking_pills_view.h"

#include "eventtypes/booking_links_store.h"
#include "shell/capsule_button.h"
#include "shell/menu_style.h"
#include "shell/menu_view_state.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/flow_layout.h"
#include "ui/type_scale.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const char selectedProperty[] = "selectedChip";

// The plus tile's ink: a dark gold that reads on the gold fill.
QColor promptInk()
{
    return QColor(122, 90, 0);
}

} // namespace

QString BookingPillsView::pillTitle(const EventTypeDTO &eventType)
{
    return eventType.name + QStringLiteral(" \u00B7 ") + QString::number(eventType.durationMin) + QStringLiteral("m");
}

bool BookingPillsView::isSelectedChip(const CapsuleButton *chip)
{
    return chip->property(selectedProperty).toBool();
}

BookingPillsView::BookingPillsView(BookingLinksStore &bookingLinks, MenuViewState &state, bool canAddIdentity,
                                   QWidget *parent)
    : QWidget(parent)
    , m_bookingLinks(bookingLinks)
    , m_state(state)
    , m_canAddIdentity(canAddIdentity)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    header->addWidget(MenuStyle::label(QStringLiteral("BOOKING LINKS \u00B7 TAP TO COPY"),
                                       TypeScale::font(10.5, QFont::DemiBold), MenuStyle::secondary(palette()), this));
    header->addStretch(1);
    const QColor ink = palette().color(QPalette::WindowText);
    m_add = MenuStyle::symbolButton(QStringLiteral("plus"), 12, ink, this);
    m_add->setToolTip(QStringLiteral("Add another Google account as an identity"));
    m_add->setAccessibleName(QStringLiteral("Add another Google account as an identity"));
    header->addWidget(m_add);
    m_reload = MenuStyle::symbolButton(QStringLiteral("arrow.clockwise"), 12, ink, this);
    m_reload->setAccessibleName(QStringLiteral("Reload identities"));
    header->addWidget(m_reload);
    column->addLayout(header);

    m_feedback = new ElidedLabel(QString(), 2, this);
    m_feedback->setFont(TypeScale::caption2());
    column->addWidget(m_feedback);

    m_prompt = makePrompt();
    column->addWidget(m_prompt);

    m_chipRow = new QWidget(this);
    m_chipLayout = new FlowLayout(6, m_chipRow);
    column->addWidget(m_chipRow);

    m_pillRow = new QWidget(this);
    m_pillLayout = new FlowLayout(6, m_pillRow);
    column->addWidget(m_pillRow);

    // Until the add-identity sheet exists, its ways in stay visible but do nothing pretend-useful.
    m_add->setVisible(m_canAddIdentity);
    m_prompt->setEnabled(m_canAddIdentity);
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_state.setShowingAddIdentity(true); });
    connect(m_prompt, &QAbstractButton::clicked, this, [this] { m_state.setShowingAddIdentity(true); });
    connect(m_reload, &QAbstractButton::clicked, this, [this] { m_bookingLinks.refresh(); });

    connect(&m_bookingLinks, &BookingLinksStore::identitiesChanged, this, &BookingPillsView::refresh);
    connect(&m_bookingLinks, &BookingLinksStore::lastCopiedChanged, this, &BookingPillsView::refreshFeedback);
    connect(&m_bookingLinks, &BookingLinksStore::lastErrorChanged, this, &BookingPillsView::refreshFeedback);
    connect(&m_state, &MenuViewState::selectedIdentityIdChanged, this, &BookingPillsView::refresh);
    refresh();
}

CardButton *BookingPillsView::makePrompt()
{
    auto *prompt = new CardButton(10, this);
    prompt->setFill(MenuStyle::withAlpha(brandGold(), 0.12));
    prompt->setAccessibleName(QStringLiteral("Connect your first Google account"));
    auto *row = new QHBoxLayout(prompt);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);

    auto *tile = new RoundedBackground(8, prompt);
    tile->setFill(brandGold());
    tile->setFixedSize(30, 30);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(MenuStyle::symbol(QStringLiteral("plus"), 15, promptInk(), tile), 0, Qt::AlignCenter);
    prompt->adopt(tile);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(QStringLiteral("Connect your first Google account"), 0, prompt);
    title->setFont(TypeScale::caption(QFont::DemiBold));
    prompt->adopt(title);
    texts->addWidget(title);
    auto *detail = new ElidedLabel(QStringLiteral("You'll go to Google to grant access. Takes 30 seconds."), 0, prompt);
    detail->setFont(TypeScale::caption2());
    detail->setColor(MenuStyle::secondary(palette()));
    prompt->adopt(detail);
    texts->addWidget(detail);
    row->addLayout(texts, 1);

    auto *chevron = MenuStyle::symbol(QStringLiteral("chevron.right"), 10, MenuStyle::secondary(palette()), prompt);
    prompt->adopt(chevron);
    row->addWidget(chevron, 0, Qt::AlignTop);
    return prompt;
}

void BookingPillsView::refreshFeedback()
{
    // The copy confirmation hides a pending error until the store clears it.
    if (const std::optional<QString> &copied = m_bookingLinks.lastCopied()) {
        m_feedback->setText(QStringLiteral("Copied: ") + *copied);
        m_feedback->setColor(brandGreen());
        m_feedback->setMaxLines(0);
        m_feedback->show();
    } else if (const std::optional<QString> &error = m_bookingLinks.lastError()) {
        m_feedback->setText(*error);
        m_feedback->setColor(MenuStyle::systemRed());
        m_feedback->setMaxLines(2);
        m_feedback->show();
    } else {
        m_feedback->setText(QString());
        m_feedback->hide();
    }
}

void BookingPillsView::refresh()
{
    refreshFeedback();

    const QList<IdentityDTO> &identities = m_bookingLinks.identities();
    const std::optional<QString> selected = m_state.selectedIdentityId();
    const std::optional<QString> currentId = MenuViewState::currentIdentityId(identities, selected);
    const std::optional<IdentityDTO> current = MenuViewState::currentIdentity(identities, selected);

    // A chip's own click rebuilds the rows: the old buttons go once that click is over.
    for (CapsuleButton *chip : std::as_const(m_chips)) {
        m_chipLayout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (CapsuleButton *pill : std::as_const(m_pills)) {
        m_pillLayout->removeWidget(pill);
        pill->hide();
        pill->deleteLater();
    }
    m_pills.clear();

    m_prompt->setVisible(identities.isEmpty());
    m_chipRow->setVisible(!identities.isEmpty());
    m_pillRow->setVisible(!identities.isEmpty() && current.has_value());

    for (const IdentityDTO &identity : identities) {
        const bool isSelected = currentId && identity.slug == *currentId;
        auto *chip = new CapsuleButton(identity.label, m_chipRow);
        chip->setFont(TypeScale::font(12, isSelected ? QFont::DemiBold : QFont::Medium));
        chip->setInsets(QMargins(12, 5, 12, 5));
        chip->setFill(isSelected ? brandDeepTeal() : MenuStyle::withAlpha(brandTeal(), 0.1));
        chip->setForeground(isSelected ? QColor(Qt::white) : brandTealText(palette()));
        chip->setProperty(selectedProperty, isSelected);
        const QString slug = identity.slug;
        connect(chip, &QAbstractButton::clicked, this, [this, slug] { m_state.setSelectedIdentityId(slug); });
        m_chipLayout->addWidget(chip);
        m_chips.append(chip);
    }

    if (current) {
        for (const EventTypeDTO &eventType : current->eventTypes) {
            auto *pill = new CapsuleButton(pillTitle(eventType), m_pillRow);
            pill->setFont(TypeScale::caption());
            pill->setInsets(QMargins(10, 5, 10, 5));
            pill->setSymbol(QStringLiteral("doc.on.clipboard"), 9, 5);
            pill->setFill(MenuStyle::withAlpha(brandTeal(), 0.12));
            pill->setForeground(brandTealText(palette()));
            const IdentityDTO identity = *current;
            connect(pill, &QAbstractButton::clicked, this,
                    [this, identity, eventType] { m_bookingLinks.copyLink(identity, eventType); });
            m_pillLayout->addWidget(pill);
            m_pills.append(pill);
        }
    }

    // New buttons join the end of the window's tab order; put them back where they are on screen.
    QWidget *previous = m_prompt;
    for (QWidget *button : std::as_const(m_chips)) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    for (QWidget *button : std::as_const(m_pills)) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
}
