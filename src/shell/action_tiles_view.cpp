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
    grid->addWidget(m_calendars, 0, 0);
    connect(m_calendars, &QAbstractButton::clicked, this, [&state] { state.setShowingCalendars(true); });
}

CardButton *ActionTilesView::actionTile(const QString &symbol, const QString &title, QWidget *parent)
{
    auto *tile = CardButton::card(parent);
    tile->setAccessibleName(title);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *stack = new QVBoxLayout(tile);
    stack->setContentsMargins(11, 11, 11, 11);
    stack->setSpacing(6);
    auto *icon = MenuStyle::symbol(symbol, 16, brandTeal(), tile);
    tile->adopt(icon);
    stack->addWidget(icon, 0, Qt::AlignLeft);
    auto *label = MenuStyle::label(title, TypeScale::caption(QFont::Medium), QColor(), tile);
    tile->adopt(label);
    stack->addWidget(label, 0, Qt::AlignLeft);
    return tile;
}
