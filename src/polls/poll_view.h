#pragma once

#include "polls/poll_context.h"

#include <QPointer>
#include <QWidget>

class ExistingPollsView;
class PollCreateView;
class PollListStore;
class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

// The poll window's root: a two-segment control switching between the new-poll form and the
// existing polls, and a refresh button. The list of polls is loaded each time the view comes on
// screen, on refresh, after every change a detail reports and after a create. Switching halves
// drops the other half, typed contents included.
class PollView : public QWidget {
    Q_OBJECT
public:
    explicit PollView(const PollContext &context, QWidget *parent = nullptr);
    ~PollView() override;

    PollListStore &store() const { return *m_store; }
    const PollContext &context() const { return m_context; }
    QButtonGroup *modeGroup() const { return m_modeGroup; }
    QAbstractButton *refreshButton() const { return m_refresh; }
    // The half on screen; the other is null.
    QWidget *createView() const { return m_create; }
    ExistingPollsView *existingView() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showMode();
    void updateSegments();

    PollContext m_context;
    PollListStore *m_store;
    QButtonGroup *m_modeGroup;
    QAbstractButton *m_refresh;
    QVBoxLayout *m_halfLayout;
    QPointer<QWidget> m_create;
    QPointer<ExistingPollsView> m_existing;
};
