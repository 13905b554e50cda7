/*
 * Lays four tiles out in a two-by-two grid and turns their clicks into requests. The calendars
 * tile sets a flag on the shared view state directly; the other three only emit a signal, so their
 * effect depends on who is connected. Two tiles start hidden, and the owner switches them on or
 * off through the setters.
 */
#include "shell/action_tiles_view.h"

#include "shell/menu_style.h"
#include "shell/menu_view_state.h"
#include "ui/brand.h"
#include "ui/type_scale.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

ActionTilesView::ActionTilesView(MenuViewState &state, QWidget *parent)
    : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Two equal columns, whatever the tiles hold.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    m_calendars = actionTile(QStringLiteral("calendar"), QStringLiteral("Calendars"), this);
    m_eventTypes = actionTile(QStringLiteral("cube.box"), QStringLiteral("Event types"), this);
    m_proposeTimes = actionTile(QStringLiteral("calendar.badge.clock"), QStringLiteral("Propose times"), this);
    m_runPoll = actionTile(QStringLiteral("chart.bar"), QStringLiteral("Run a poll"), this);
    grid->addWidget(m_calendars, 0, 0);
    grid->addWidget(m_eventTypes, 0, 1);
    grid->addWidget(m_proposeTimes, 1, 0);
    grid->addWidget(m_runPoll, 1, 1);
    m_eventTypes->hide();
    m_runPoll->hide();

    // Captures the caller's state by reference, so that object must live at least as long as this
    // widget can be clicked.
    connect(m_calendars, &QAbstractButton::clicked, this, [&state] { state.setShowingCalendars(true); });
    connect(m_eventTypes, &QAbstractButton::clicked, this, &ActionTilesView::eventTypesRequested);
    connect(m_proposeTimes, &QAbstractButton::clicked, this, &ActionTilesView::proposeTimesRequested);
    connect(m_runPoll, &QAbstractButton::clicked, this, &ActionTilesView::runPollRequested);
}

// Works in both directions: false hides the tile again. While a parent is still hidden, true only
// lets the tile appear together with it.
void ActionTilesView::setEventTypesAvailable(bool available)
{
    m_eventTypes->setVisible(available);
}

void ActionTilesView::setRunPollAvailable(bool available)
{
    m_runPoll->setVisible(available);
}

CardButton *ActionTilesView::actionTile(const QString &symbol, const QString &title, QWidget *parent)
{
    auto *tile = CardButton::card(parent);
    // The title is drawn by a child label and is not the button's own text, so the accessible name
    // is set separately for screen readers.
    tile->setAccessibleName(title);
    // The tile takes the full width of its column, while its height stays at the size hint.
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *stack = new QVBoxLayout(tile);
    stack->setContentsMargins(11, 11, 11, 11);
    stack->setSpacing(6);
    auto *icon = MenuStyle::symbol(symbol, 16, brandTeal(), tile);
    tile->adopt(icon);
    // The alignment keeps the icon at its own size on the left; without it the layout would
    // stretch the label across the tile.
    stack->addWidget(icon, 0, Qt::AlignLeft);
    auto *label = MenuStyle::label(title, TypeScale::caption(QFont::Medium), QColor(), tile);
    tile->adopt(label);
    stack->addWidget(label, 0, Qt::AlignLeft);
    return tile;
}
