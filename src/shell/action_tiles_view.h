#pragma once

#include <QWidget>

class CardButton;
class MenuViewState;
class QGridLayout;

// The grid of large buttons that open the program's other work surfaces, two per row. The
// "Calendars" tile raises the calendar picker sheet; the tiles of the event-type, proposal and
// poll windows join the grid as those windows arrive.
class ActionTilesView : public QWidget {
    Q_OBJECT
public:
    explicit ActionTilesView(MenuViewState &state, QWidget *parent = nullptr);

    // One tile: the symbol over the title, leading-aligned, filling its grid cell.
    static CardButton *actionTile(const QString &symbol, const QString &title, QWidget *parent);

    CardButton *calendarsTile() const { return m_calendars; }

private:
    CardButton *m_calendars;
};
