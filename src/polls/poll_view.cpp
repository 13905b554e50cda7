/*
 * Hosts the mode picker, the refresh button and one of two halves, create or existing, with only
 * the current one kept. The store drives it: a click sets the store's mode, and its modeChanged
 * signal swaps the halves through showMode. Each pollsChanged refreshes the picker's count.
 */
#include "polls/poll_view.h"

#include "polls/existing_polls_view.h"
#include "polls/poll_create_form.h"
#include "polls/poll_create_view.h"
#include "polls/poll_list_store.h"
#include "polls/poll_style.h"
#include "ui/brand.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

PollView::PollView(const PollContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_store(new PollListStore(context, this))
{
    // Must come before showMode, which hands m_context to the half it builds.
    m_context.pollList = m_store;
    // Looks up m_create at each call, so it judges the form on screen then; with no create half
    // the cast gives null and the answer is false.
    m_store->setCreateHalfInUse([this] {
        const auto *form = qobject_cast<PollCreateView *>(m_create.data());
        return form && form->form().holdsUnsentInput();
    });
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // 1. The mode picker and the refresh button.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(12, 8, 12, 8);
    QWidget *segments = PollStyle::segmented({QStringLiteral("Create"), QStringLiteral("Existing (0)")}, &m_modeGroup, this);
    segments->setFixedWidth(280);
    top->addWidget(segments);
    top->addStretch(1);
    m_refresh = PollStyle::symbolButton(QStringLiteral("arrow.clockwise"), 16, brandTeal(), QStringLiteral("Refresh"), this);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_store->reload(); });
    top->addWidget(m_refresh);
    stack->addLayout(top);
    // 2.
    stack->addWidget(PollStyle::divider(this));
    // 3. The half of the current mode.
    m_halfLayout = new QVBoxLayout;
    m_halfLayout->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_halfLayout, 1);

    // idClicked fires for user clicks only, so setChecked in updateSegments does not loop back
    // here.
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_store->setMode(id == 0 ? PollListStore::Mode::Create : PollListStore::Mode::Existing);
    });
    connect(m_store, &PollListStore::modeChanged, this, &PollView::showMode);
    connect(m_store, &PollListStore::pollsChanged, this, &PollView::updateSegments);
    // The store's starting mode emits no signal, so the first half is built by hand.
    showMode();
}

PollView::~PollView() = default;

ExistingPollsView *PollView::existingView() const
{
    return m_existing;
}

void PollView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and do
    // not reload.
    if (!event->spontaneous())
        m_store->reload();
}

void PollView::updateSegments()
{
    m_modeGroup->button(1)->setText(PollStyle::buttonTitle(m_store->existingLabel()));
    // The mode can change without a click, as after showCreated, so the checked segment is set
    // from the store.
    m_modeGroup->button(m_store->mode() == PollListStore::Mode::Create ? 0 : 1)->setChecked(true);
}

void PollView::showMode()
{
    const bool create = m_store->mode() == PollListStore::Mode::Create;
    if (create && m_create)
        return;
    if (!create && m_existing)
        return;
    // The other half goes, with everything typed into it.
    for (QWidget *half : {static_cast<QWidget *>(m_create.data()), static_cast<QWidget *>(m_existing.data())}) {
        // Hidden at once so the two halves do not share the layout; deletion waits for the event
        // loop in case the switch began inside this half.
        if (half) {
            half->hide();
            half->deleteLater();
        }
    }
    // Cleared by hand because the old half is still alive: the early returns above and the
    // unsent-input check would otherwise take it for the current one.
    m_create = nullptr;
    m_existing = nullptr;
    if (create) {
        auto *form = new PollCreateView(m_context, this);
        m_halfLayout->addWidget(form);
        m_create = form;
    } else {
        m_existing = new ExistingPollsView(*m_store, m_context, this);
        m_halfLayout->addWidget(m_existing);
    }
    updateSegments();
}
