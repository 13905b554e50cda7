#include "eventtypes/event_config_view.h"

#include "core/result.h"
#include "eventtypes/new_event_type_sheet.h"
#include "eventtypes/booking_links_store.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/sheet_parts.h"
#include "ui/symbols.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int keyRole = Qt::UserRole;

} // namespace

EventConfigView::EventConfigView(BookingLinksStore &bookingLinks, ServerClient::Options serverOptions, QWidget *parent)
    : QWidget(parent)
    , m_bookingLinks(bookingLinks)
    , m_serverOptions(std::move(serverOptions))
{
    setMinimumSize(680, 540);

    auto *sidebar = new QWidget(this);
    sidebar->setMinimumWidth(200);
    auto *sidebarColumn = new QVBoxLayout(sidebar);
    sidebarColumn->setContentsMargins(8, 8, 0, 8);
    sidebarColumn->setSpacing(6);
    auto *toolbar = new QHBoxLayout;
    toolbar->addStretch(1);
    m_newButton = new QToolButton(sidebar);
    m_newButton->setObjectName(QStringLiteral("newEventType"));
    m_newButton->setText(QStringLiteral("New event type"));
    m_newButton->setToolTip(QStringLiteral("New event type"));
    m_newButton->setIcon(Symbols::icon(QStringLiteral("plus"), brandTeal()));
    m_newButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_newButton->setAutoRaise(true);
    connect(m_newButton, &QToolButton::clicked, this, &EventConfigView::showCreateSheet);
    toolbar->addWidget(m_newButton);
    sidebarColumn->addLayout(toolbar);

    m_list = new QTreeWidget(sidebar);
    m_list->setObjectName(QStringLiteral("eventTypeList"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &EventConfigView::selectionClicked);
    sidebarColumn->addWidget(m_list);
    m_refreshError = SheetParts::errorLine(3, sidebar);
    m_refreshError->setObjectName(QStringLiteral("refreshError"));
    sidebarColumn->addWidget(m_refreshError);

    m_detail = new QStackedWidget(this);
    m_hint = new QLabel(QStringLiteral("Select an event type, or add one with +."), m_detail);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    QPalette hintPalette = m_hint->palette();
    QColor secondary = hintPalette.color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    hintPalette.setColor(QPalette::WindowText, secondary);
    m_hint->setPalette(hintPalette);
    m_detail->addWidget(m_hint);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(sidebar);
    split->addWidget(m_detail);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 500});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    connect(&m_bookingLinks, &BookingLinksStore::identitiesChanged, this, [this] {
        m_shown = m_bookingLinks.identities();
        fillList();
    });
    connect(&m_bookingLinks, &BookingLinksStore::lastErrorChanged, this, &EventConfigView::showRefreshError);
    m_shown = m_bookingLinks.identities();
    fillList();
    showRefreshError();
}

EventConfigView::~EventConfigView() = default;

EventForm *EventConfigView::form() const
{
    return m_form;
}

NewEventTypeSheet *EventConfigView::createSheet() const
{
    return m_createSheet;
}

QString EventConfigView::rowText(const EventTypeDTO &eventType)
{
    return eventType.name + QStringLiteral(" \u00B7 ") + QString::number(eventType.durationMin) + QLatin1Char('m');
}

void EventConfigView::fillList()
{
    // Redrawing the list marks the selected key's row again without treating it as a new choice,
    // so the working copy stays as the user edited it.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    QTreeWidgetItem *selected = nullptr;
    for (const IdentityDTO &identity : std::as_const(m_shown)) {
        auto *header = new QTreeWidgetItem(m_list, QStringList{identity.label});
        header->setFlags(Qt::ItemIsEnabled);
        QFont bold = header->font(0);
        bold.setBold(true);
        header->setFont(0, bold);
        for (const EventTypeDTO &eventType : identity.eventTypes) {
            const QString key = eventTypeKey(identity.slug, eventType.slug);
            auto *row = new QTreeWidgetItem(header, QStringList{rowText(eventType)});
            row->setData(0, keyRole, key);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (!selected && m_selectedKey && sameSlug(key, *m_selectedKey))
                selected = row;
        }
    }
    m_list->expandAll();
    if (selected)
        selected->setSelected(true);
}

void EventConfigView::selectionClicked()
{
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    // A row deselected (Ctrl+click) leaves no event type to edit.
    if (items.isEmpty()) {
        setSelectedKey(std::nullopt);
        return;
    }
    const QVariant key = items.first()->data(0, keyRole);
    if (key.isValid())
        setSelectedKey(key.toString());
}

void EventConfigView::setSelectedKey(const std::optional<QString> &key, bool reload)
{
    const bool same = key.has_value() == m_selectedKey.has_value() && (!key || sameSlug(*key, *m_selectedKey));
    m_selectedKey = key;
    // Only a change of the key, or a reload asked for, rebuilds the working copy.
    if (!same || reload)
        loadDraft(m_selectedKey);
    // The list marks the key's row, or none when no row carries it.
    const QSignalBlocker blocker(m_list);
    m_list->clearSelection();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *header = m_list->topLevelItem(i);
        for (int j = 0; j < header->childCount(); ++j) {
            QTreeWidgetItem *row = header->child(j);
            if (m_selectedKey && sameSlug(row->data(0, keyRole).toString(), *m_selectedKey)) {
                row->setSelected(true);
                m_list->setCurrentItem(row);
                return;
            }
        }
    }
}

void EventConfigView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        refreshOnShow();
}

QCoro::Task<> EventConfigView::refreshOnShow()
{
    co_await m_bookingLinks.refresh();
}

void EventConfigView::showRefreshError()
{
    m_refreshError->setText(m_bookingLinks.lastErrorText());
    m_refreshError->setVisible(m_bookingLinks.lastError().has_value());
}

QCoro::Task<> EventConfigView::changed(EventTypeChange change)
{
    const auto alive = aliveGuard(this);
    const QString before = eventTypeKey(change.identitySlug, change.originalSlug);
    const bool refreshed = co_await m_bookingLinks.refresh();
    if (!alive)
        co_return;
    // The write succeeded: a listing that failed must not bring the old state back.
    if (!refreshed)
        applyLocally(change);
    // The user moved to another event type meanwhile: that one and its edits stay as they are.
    if (!m_selectedKey || !sameSlug(*m_selectedKey, before))
        co_return;
    if (change.saved)
        setSelectedKey(eventTypeKey(change.identitySlug, change.saved->newSlug.value_or(change.originalSlug)), true);
    else
        loadDraft(m_selectedKey);
}

void EventConfigView::applyLocally(const EventTypeChange &change)
{
    for (IdentityDTO &identity : m_shown) {
        if (!sameSlug(identity.slug, change.identitySlug))
            continue;
        for (qsizetype i = 0; i < identity.eventTypes.size(); ++i) {
            EventTypeDTO &eventType = identity.eventTypes[i];
            if (!sameSlug(eventType.slug, change.originalSlug))
                continue;
            if (!change.saved) {
                identity.eventTypes.removeAt(i);
            } else {
                static_cast<EventTypeFields &>(eventType) = *change.saved;
                eventType.slug = change.saved->newSlug.value_or(eventType.slug);
                eventType.name = change.saved->name.value_or(eventType.name);
            }
            break;
        }
        break;
    }
    fillList();
}

void EventConfigView::showCreateSheet()
{
    // A sheet closed while its request runs stays until the reply; it blocks no new one.
    if (m_createSheet && m_createSheet->isVisible())
        return;
    auto onCreated = [this](QString key) { return created(std::move(key)); };
    m_createSheet = new NewEventTypeSheet(m_bookingLinks.identities(), onCreated, m_serverOptions, this);
    m_createSheet->open();
}

QCoro::Task<> EventConfigView::created(QString key)
{
    const auto alive = aliveGuard(this);
    co_await m_bookingLinks.refresh();
    if (!alive)
        co_return;
    setSelectedKey(key, true);
}

void EventConfigView::loadDraft(const std::optional<QString> &key)
{
    m_draft.reset();
    if (const std::optional<EventTypeKeyParts> parts = key ? splitEventTypeKey(*key) : std::nullopt) {
        for (const IdentityDTO &identity : std::as_const(m_shown)) {
            if (!sameSlug(identity.slug, parts->identitySlug))
                continue;
            for (const EventTypeDTO &eventType : identity.eventTypes) {
                if (sameSlug(eventType.slug, parts->eventSlug)) {
                    m_draft.emplace(identity, eventType);
                    break;
                }
            }
            break;
        }
    }
    showDetail();
}

void EventConfigView::showDetail()
{
    if (!m_draft) {
        // The form's own state (status line, busy flags) starts afresh after the hint has shown.
        m_detail->setCurrentWidget(m_hint);
        if (m_form) {
            m_detail->removeWidget(m_form);
            m_form->hide();
            m_form->deleteLater();
            m_form = nullptr;
        }
        return;
    }
    if (!m_form) {
        auto onChanged = [this](EventTypeChange change) { return changed(std::move(change)); };
        m_form = new EventForm(&m_draft, onChanged, m_serverOptions, m_lateLogo, m_detail);
        m_detail->addWidget(m_form);
    } else {
        m_form->showDraft();
    }
    m_detail->setCurrentWidget(m_form);
}
