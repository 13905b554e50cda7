#pragma once

#include "backend/server_client.h"
#include "eventtypes/editable_event_type.h"
#include "eventtypes/event_form.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class BookingLinksStore;
class ElidedLabel;
class NewEventTypeSheet;
class QLabel;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The content of the event type settings window: on the left every event type of every identity,
// grouped by identity, with a button that opens the create sheet; on the right the form for the
// selected event type, or a hint when none is selected.
//
// The selection is a key ("identity/event") kept apart from the list's own selection, since it may
// name an event type that is no longer listed (after a delete, or a rename whose refresh failed).
// The working copy belongs to the selection: every change of the key rebuilds it from the shown
// list, dropping unsaved edits; a store refresh alone redraws the list and never touches it.
//
// The shown list is the store's, replaced by each of its refreshes; after a write whose refresh
// failed, the window applies the write to it itself, so the list and the next save agree with
// the backend rather than with its last listing.
class EventConfigView : public QWidget {
    Q_OBJECT
public:
    explicit EventConfigView(BookingLinksStore &bookingLinks, ServerClient::Options serverOptions = {},
                             QWidget *parent = nullptr);
    ~EventConfigView() override;

    // The store the window lists, as the window was given it.
    BookingLinksStore &bookingLinks() const { return m_bookingLinks; }
    const std::optional<QString> &selectedKey() const { return m_selectedKey; }
    const std::optional<EditableEventType> &draft() const { return m_draft; }
    // An event type whose logo arrived while it was not shown, until it is shown again.
    const std::optional<EventForm::EventTypeId> &lateLogo() const { return *m_lateLogo; }
    // The form while a working copy is shown, else null.
    EventForm *form() const;
    QTreeWidget *list() const { return m_list; }
    // The open create sheet, while it is shown.
    NewEventTypeSheet *createSheet() const;
    // The line under the list that shows why the last refresh failed.
    ElidedLabel *refreshErrorLine() const { return m_refreshError; }

    // The text of a list row: "Intro · 45m".
    static QString rowText(const EventTypeDTO &eventType);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillList();
    void selectionClicked();
    // Selects the key; the working copy is rebuilt when the key changes, or always with `reload`.
    void setSelectedKey(const std::optional<QString> &key, bool reload = false);
    void showCreateSheet();
    void showRefreshError();
    QCoro::Task<> refreshOnShow();
    QCoro::Task<> changed(EventTypeChange change);
    void applyLocally(const EventTypeChange &change);
    QCoro::Task<> created(QString key);
    void loadDraft(const std::optional<QString> &key);
    void showDetail();

    BookingLinksStore &m_bookingLinks;
    ServerClient::Options m_serverOptions;
    QList<IdentityDTO> m_shown;
    std::optional<QString> m_selectedKey;
    std::optional<EditableEventType> m_draft;
    // A logo that arrived for an event type while its form was gone.
    EventForm::LateLogo m_lateLogo = std::make_shared<std::optional<EventForm::EventTypeId>>();

    QTreeWidget *m_list;
    ElidedLabel *m_refreshError;
    QToolButton *m_newButton;
    QStackedWidget *m_detail;
    QLabel *m_hint;
    QPointer<EventForm> m_form;
    QPointer<NewEventTypeSheet> m_createSheet;
};
