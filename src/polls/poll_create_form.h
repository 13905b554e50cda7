#pragma once

#include "backend/identity_records.h"
#include "backend/poll_records.h"
#include "eventtypes/slot_selection.h"
#include "polls/poll_context.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class PollListStore;
class ServerClient;

// The new-poll form's state and its create request. Nothing typed is trimmed; an entry is empty
// only when it has no characters. Invitee addresses are kept in lower case, each at most once;
// `slotStarts` is a set: the request sends it in the set's own order, the list shows it ascending.
class PollCreateForm : public QObject {
    Q_OBJECT
public:
    explicit PollCreateForm(const PollContext &context, QObject *parent = nullptr);
    ~PollCreateForm() override;

    QString identitySlug;
    QString title;
    QString description;
    qint64 durationMin = 30;
    bool useMeet = false;
    // Shared with the week grid, which adds and removes starts.
    SlotSelection slotStarts;
    bool openToAnyone = false;
    QList<PollInviteeDTO> invitees;
    QString newInviteeName;
    QString newInviteeEmail;

    bool saving() const { return m_saving; }
    const std::optional<QString> &resultUrl() const { return m_resultUrl; }
    const std::optional<QString> &errorMsg() const { return m_errorMsg; }
    const std::optional<QString> &copyConfirmation() const { return m_copyConfirmation; }

    // When the form comes on screen: the first identity, unless one is chosen already.
    void applyDefaultIdentity(const QList<IdentityDTO> &identities);
    bool canAddInvitee() const;
    void addInvitee();
    void removeInvitee(const QString &email);
    bool canCreate() const;
    // Something the user began here and has not sent: any text, slot or invitee while no create
    // runs.
    bool holdsUnsentInput() const;

    // Posts the poll, shows its voter link, and has the window's list select it.
    QCoro::Task<> create();
    void copyLink(const QString &url);

    // Any field changed through the form's own operations.
    void notifyChanged() { emit changed(); }

signals:
    void changed();

private:
    ServerClient *m_server;
    QPointer<PollListStore> m_list;
    bool m_saving = false;
    std::optional<QString> m_resultUrl;
    std::optional<QString> m_errorMsg;
    std::optional<QString> m_copyConfirmation;
};
