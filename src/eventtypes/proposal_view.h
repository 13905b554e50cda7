#pragma once

#include "backend/identity_records.h"
#include "backend/server_client.h"
#include "eventtypes/slot_selection.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class BookingLinksStore;
class CalendarAccess;
class ElidedLabel;
class CalendarSelectionStore;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class WeekGridView;
class WeekSlotPicker;

// The proposal window's content: a 280 px sidebar (identity and event-type pickers, the chosen
// slots, "Create proposal", the link with its two copy actions, the error line) beside the week
// grid on which the slots are chosen. Holds its own state (choice, slots, link, error, copy
// confirmation) for the life of the window; the stores come from the AppDelegate.
class ProposalView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 280;
    static constexpr int minimumHeight = 480;
    static constexpr std::chrono::milliseconds copyConfirmationDuration{2000};

    // `server` points the view's own client elsewhere (tests); absent is the build's backend.
    ProposalView(CalendarAccess &calendarAccess, BookingLinksStore &bookingLinks,
                 CalendarSelectionStore &calendarSelection, std::optional<ServerClient::Options> server = {},
                 QWidget *parent = nullptr);
    ~ProposalView() override;

    const QString &identitySlug() const { return m_identitySlug; }
    const QString &eventSlug() const { return m_eventSlug; }
    // Changing either empties the slots and drops the link (not the error); a new identity also
    // takes its first event type.
    void setIdentitySlug(const QString &slug);
    void setEventSlug(const QString &slug);

    // The chosen identity and event type, looked up in the store on every call.
    std::optional<IdentityDTO> identity() const;
    std::optional<EventTypeDTO> event() const;
    // The chosen event type when slots can be picked for it: one without a positive length
    // counts as none, since its slots could be neither seen nor removed on the grid.
    std::optional<EventTypeDTO> pickableEvent() const;

    BookingLinksStore &bookingLinks() const { return m_bookingLinks; }
    SlotSelection &chosenSlots() { return m_slots; }
    bool creating() const { return m_creating; }
    const std::optional<QString> &resultUrl() const { return m_resultUrl; }
    const std::optional<QString> &errorMsg() const { return m_errorMsg; }
    const std::optional<QString> &copyConfirmation() const { return m_copyConfirmation; }

    // Sends the chosen slots, in the set's own order, for the chosen event type. Without an
    // identity and a pickable event type it does nothing. The reply sets the link or the error;
    // a reply that arrives after the choice changed is dropped, since a link shown always belongs
    // to the current choice. The slots stay.
    QCoro::Task<> create();

    // The two sharing actions on a link, and the green confirmation they show for 2 s.
    void copyLink(const QString &url);
    void copyRichText(const QString &url);
    void flashCopy(const QString &text);
    void setCopyConfirmationDuration(std::chrono::milliseconds duration) { m_confirmationDuration = duration; }

    WeekSlotPicker &picker() const { return *m_picker; }
    WeekGridView *grid() const { return m_grid; }
    QComboBox *identityPicker() const { return m_identityPicker; }
    QComboBox *eventPicker() const { return m_eventPicker; }
    QPushButton *createButton() const { return m_createButton; }
    QWidget *sidebar() const { return m_sidebar; }
    QLabel *slotsHeading() const { return m_slotsHeading; }
    // The rows of the chosen slots, earliest first: each has its label and a remove button.
    QList<QWidget *> slotRows() const { return m_slotRows; }
    QLabel *linkLabel() const { return m_link; }
    QPushButton *copyLinkButton() const { return m_copyLink; }
    QPushButton *copyRichTextButton() const { return m_copyRichText; }
    QLabel *confirmationLabel() const { return m_confirmation; }
    ElidedLabel *errorLabel() const { return m_error; }
    QProgressBar *progress() const { return m_progress; }
    QWidget *resultBlock() const { return m_result; }

signals:
    // Anything the sidebar shows changed.
    void stateChanged();
    // The appearance task finished its refresh and initial choice.
    void appeared();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> appear();
    void onSlotsChanged();
    void rebuildIdentityPicker();
    void rebuildEventPicker();
    // Fills `picker` with "Choose…" and the given rows, the row of `current` chosen; left alone
    // when it already shows exactly that, so an open drop-down is not reset under the user.
    static void fillPicker(QComboBox *picker, const QList<std::pair<QString, QString>> &rows, const QString &current);
    void rebuildSlotRows();
    void refresh();

    BookingLinksStore &m_bookingLinks;
    ServerClient *m_server;
    QString m_identitySlug;
    QString m_eventSlug;
    SlotSelection m_slots;
    bool m_creating = false;
    // Counts changes of the choice, so a reply can tell whether it still belongs to it.
    quint64 m_choiceGeneration = 0;
    std::optional<QString> m_resultUrl;
    std::optional<QString> m_errorMsg;
    std::optional<QString> m_copyConfirmation;
    std::chrono::milliseconds m_confirmationDuration = copyConfirmationDuration;

    WeekSlotPicker *m_picker;
    WeekGridView *m_grid;
    QWidget *m_sidebar;
    QComboBox *m_identityPicker;
    QComboBox *m_eventPicker;
    QLabel *m_slotsHint;
    QLabel *m_slotsHeading;
    QVBoxLayout *m_slotList;
    QList<QWidget *> m_slotRows;
    QPushButton *m_createButton;
    QProgressBar *m_progress;
    QWidget *m_result;
    QLabel *m_link;
    QPushButton *m_copyLink;
    QPushButton *m_copyRichText;
    QLabel *m_confirmation;
    ElidedLabel *m_error;
};
