#include "polls/existing_polls_view.h"

#include "polls/poll_detail_view.h"
#include "polls/poll_list_model.h"
#include "polls/poll_list_store.h"
#include "polls/poll_style.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QSplitter>
#include <QVBoxLayout>

ExistingPollsView::ExistingPollsView(PollListStore &store, const PollContext &context, QWidget *parent)
    : QWidget(parent), m_store(store), m_context(context)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    m_model = new PollListModel(this);
    m_list = new QListView(split);
    m_list->setMinimumWidth(240);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PollListDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    split->addWidget(m_list);

    m_detailHolder = new QWidget(split);
    m_detailLayout = new QVBoxLayout(m_detailHolder);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = PollStyle::label(QStringLiteral("Select a poll on the left."), font(), PollStyle::secondary(palette()),
                                     m_detailHolder);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_detailLayout->addWidget(m_placeholder);
    split->addWidget(m_detailHolder);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 700});

    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (m_syncingSelection)
            return;
        const QVariant id = current.data(PollListModel::PollIdRole);
        if (id.isValid())
            m_store.setSelectedPollId(id.toLongLong());
    });
    connect(&m_store, &PollListStore::pollsChanged, this, &ExistingPollsView::refreshList);
    connect(&m_store, &PollListStore::selectionChanged, this, &ExistingPollsView::showSelection);
    refreshList();
    showSelection();
}

ExistingPollsView::~ExistingPollsView() = default;

PollDetailView *ExistingPollsView::detail() const
{
    return m_detail;
}

void ExistingPollsView::refreshList()
{
    m_syncingSelection = true;
    m_model->setState(m_store.polls(), m_store.loadingPolls(), m_store.pollsError());
    // The selected poll stays selected when it is still listed; a vanished one matches no row.
    const int row = m_store.selectedPollId() ? m_model->rowOf(*m_store.selectedPollId()) : -1;
    if (row >= 0)
        m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
}

void ExistingPollsView::showSelection()
{
    const std::optional<qint64> id = m_store.selectedPollId();
    if (m_detail && id && m_detail->pollId() == *id)
        return;
    if (m_detail) {
        m_detail->hide();
        m_detail->deleteLater();
    }
    if (!id) {
        m_placeholder->show();
        return;
    }
    m_placeholder->hide();
    m_detail = new PollDetailView(*id, m_context, m_detailHolder);
    m_detailLayout->addWidget(m_detail);
    refreshList();
}
