#pragma once

#include "backend/poll_records.h"
#include "eventtypes/slot_selection.h"
#include "polls/poll_context.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class ServerClient;
class PollListStore;
class PollVoteWatcher;

// The state of one poll's detail and everything it does with the backend: loading (with the
// periodic reload while the detail is on screen), the default pick of the winning slot, editing,
// sending the invitations, adding slots and deleting. Made for one poll id; selecting another poll
// makes a new store, so a request still in flight for the old one finds its store gone and drops
// its answer; a change it made still reaches the window's list.
//
// GUI thread only. Loads are not serialised: the last one to end decides what is shown.
class PollDetailStore : public QObject {
    Q_OBJECT
public:
    PollDetailStore(qint64 pollId, const PollContext &context, QObject *parent = nullptr);
    ~PollDetailStore() override;

    qint64 pollId() const { return m_pollId; }
    const std::optional<PollDetail> &detail() const { return m_detail; }
    // Rises with every successful load.
    quint64 detailVersion() const { return m_detailVersion; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &actionError() const { return m_actionError; }
    const std::optional<QString> &winningPick() const { return m_winningPick; }
    bool closing() const { return m_closing; }
    const std::optional<QString> &copyConfirmation() const { return m_copyConfirmation; }
    bool sendingInvites() const { return m_sendingInvites; }
    const std::optional<QString> &sendInvitesMessage() const { return m_sendInvitesMessage; }
    bool addingSlots() const { return m_addingSlots; }
    // The starts picked in the add-slots sheet; its week grid edits them.
    SlotSelection &newSlotSelection() { return m_newSlots; }
    const QSet<QDateTime> &newSlots() const { return m_newSlots.starts(); }

    // The edit form.
    struct Draft {
        QString title;
        QString description;
        qint64 durationMin = 30;
        bool useMeet = false;
        bool openToAnyone = false;
        QList<PollInviteeDTO> invitees;
        QString inviteeName;
        QString inviteeEmail;
    };
    bool editing() const { return m_editing; }
    bool savingEdit() const { return m_savingEdit; }
    const Draft &draft() const { return m_draft; }
    // Typing in the form; does not announce a change (the field already shows it).
    Draft &draftForTyping() { return m_draft; }
    bool canAddDraftInvitee() const;
    bool canSaveEdit() const { return !m_savingEdit && !m_draft.title.isEmpty(); }

    // The detail is on screen: load now and again every reload interval after each load. Off
    // screen: no further loads (one in flight still ends and is applied).
    void setOnScreen(bool onScreen);
    bool onScreen() const { return m_onScreen; }
    // The timer between two loads of the loop; running only while waiting.
    const QTimer &reloadTimer() const { return m_reloadTimer; }

    // Loads the poll. A quiet load leaves `loading` alone and does not clear the error line, but
    // reports its own failure there.
    QCoro::Task<> reload(bool quiet);

    // A click on a tally row: picks that slot while the poll is open.
    void pick(const QString &slot);

    void startEditing();
    void cancelEditing();
    // Adds the typed invitee (address lower-cased) unless the address is listed; clears the fields.
    void addDraftInvitee();
    void removeDraftInvitee(const QString &email);
    void notifyDraftChanged() { emit changed(); }
    QCoro::Task<> saveEdit();

    QCoro::Task<> sendInvites();
    // Puts the link on the clipboard and shows "Link copied" for 2 seconds.
    void copyLink(const QString &url);

    // The add-slots sheet: opening starts with nothing picked.
    void beginAddingSlots();
    void setNewSlots(const QSet<QDateTime> &starts);
    QCoro::Task<> saveNewSlots();

    QCoro::Task<> deletePoll();

    // After a sheet sent something: reload with the indicator, then tell the list.
    QCoro::Task<> reloadAfterSend();
    // After a nudge: reload with the indicator, and tell the list without waiting for it.
    void reloadAndTellList();

    // The update body of the loaded poll, as the edit form did not change it.
    static PollPatch patchOf(const PollDetail::PollFields &poll);
    // "Sent invite email to 3 recipients."
    static QString invitesSentText(qint64 sent);

signals:
    // Any state above changed.
    void changed();
    // The add-slots sheet should close (its slots were saved).
    void addSlotsSaved();
    // Something changed on the backend (the window's list, when there is one, was told already).
    void pollChanged();

private:
    void loadLoop();
    // A change request has ended: the list loads again, also when the store is gone by then (the
    // user moved on to another poll or to the form meanwhile).
    static void tellList(const QPointer<PollDetailStore> &store, const QPointer<PollListStore> &list);

    qint64 m_pollId;
    PollContext m_context;
    ServerClient *m_server;
    PollVoteWatcher *m_watcher;

    std::optional<PollDetail> m_detail;
    quint64 m_detailVersion = 0;
    bool m_loading = true;
    std::optional<QString> m_actionError;
    std::optional<QString> m_winningPick;
    bool m_closing = false;
    std::optional<QString> m_copyConfirmation;
    bool m_editing = false;
    Draft m_draft;
    bool m_savingEdit = false;
    SlotSelection m_newSlots;
    bool m_addingSlots = false;
    bool m_sendingInvites = false;
    std::optional<QString> m_sendInvitesMessage;

    bool m_onScreen = false;
    // Bumped on every appearance and disappearance, so a load of an earlier loop arms no timer.
    quint64 m_loopGeneration = 0;
    QTimer m_reloadTimer;
};
