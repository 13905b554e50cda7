#pragma once

#include "polls/poll_context.h"

#include <QPointer>
#include <QWidget>

class PollDetailView;
class PollListModel;
class PollListStore;
class QLabel;
class QListView;
class QVBoxLayout;

// The "Existing" half of the poll window: the user's polls in a sidebar and, beside it, the detail
// of the selected one. Selecting another poll replaces the detail by a new one; the list's reloads
// keep the selection, and the detail, as they are.
class ExistingPollsView : public QWidget {
    Q_OBJECT
public:
    ExistingPollsView(PollListStore &store, const PollContext &context, QWidget *parent = nullptr);
    ~ExistingPollsView() override;

    QListView *list() const { return m_list; }
    PollListModel *model() const { return m_model; }
    // Null while no poll is selected.
    PollDetailView *detail() const;
    QLabel *placeholder() const { return m_placeholder; }

    // Fills the sidebar from the store (also what a reload does).
    void refreshList();

private:
    void showSelection();

    PollListStore &m_store;
    PollContext m_context;
    QListView *m_list;
    PollListModel *m_model;
    QWidget *m_detailHolder;
    QVBoxLayout *m_detailLayout;
    QLabel *m_placeholder;
    QPointer<PollDetailView> m_detail;
    bool m_syncingSelection = false;
};
