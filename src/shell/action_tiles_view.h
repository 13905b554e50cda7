#pragma once

#include <QWidget>

class CardButton;
class MenuViewState;
class QGridLayout;

// The four large buttons that open the program's other work surfaces, two per row: "Calendars"
// (raises the calendar picker sheet), "Event types", "Propose times" and "Run a poll". The window
// tiles only ask: the AppDelegate connects each request to its window's host. A window tile whose
// window does not exist in this build stays hidden until its owner makes it available.
class ActionTilesView : public QWidget {
    Q_OBJECT
public:
    explicit ActionTilesView(MenuViewState &state, QWidget *parent = nullptr);

    // One tile: the symbol over the title, leading-aligned, filling its grid cell.
    static CardButton *actionTile(const QString &symbol, const QString &title, QWidget *parent);

    CardButton *calendarsTile() const { return m_calendars; }
    CardButton *eventTypesTile() const { return m_eventTypes; }
    CardButton *proposeTimesTile() const { return m_proposeTimes; }
    CardButton *runPollTile() const { return m_runPoll; }

    // Shows a window tile once its window can be opened (hidden until then).
    void setEventTypesAvailable(bool available);
    void setRunPollAvailable(bool available);

signals:
    void eventTypesRequested();
    void proposeTimesRequested();
    void runPollRequested();

private:
    CardButton *m_calendars;
    CardButton *m_eventTypes;
    CardButton *m_proposeTimes;
    CardButton *m_runPoll;
};
