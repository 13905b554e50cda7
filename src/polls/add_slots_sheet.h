#pragma once

#include "eventtypes/week_slot_picker.h"
#include "polls/poll_context.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

class PollDetailStore;
class Spinner;
class QLabel;
class QPushButton;
class WeekGridView;

// Picks further slots for an open poll on the week grid, with the poll's slots marked on it and
// labelled with their yes counts. It only collects the choice, into the detail's own set of new
// slots; "Add slots" has the detail save them, and the detail closes the sheet once they are saved.
class AddSlotsSheet : public QDialog {
    Q_OBJECT
public:
    AddSlotsSheet(PollDetailStore &store, const PollContext &context, QWidget *parent = nullptr);
    ~AddSlotsSheet() override;

    // One marker per slot that parses, in the poll's order: "3 yes", or "·" without a yes.
    static QList<WeekSlotPicker::ExistingMarker> existingMarkers(const QStringList &texts,
                                                                 const QMap<QString, qint64> &tally);

    // "4 on poll · 1 new"
    QString countText() const;
    WeekSlotPicker &picker() const { return *m_picker; }
    WeekGridView *grid() const { return m_grid; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Re-reads the detail (its poll, its saving flag, the picked slots).
    void refresh();

    void reject() override;

private:
    PollDetailStore &m_store;
    WeekSlotPicker *m_picker;
    WeekGridView *m_grid;
    QLabel *m_title;
    QLabel *m_count;
    QPushButton *m_cancel;
    QPushButton *m_add;
    Spinner *m_indicator;
};
