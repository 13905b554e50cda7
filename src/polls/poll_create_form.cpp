#include "polls/poll_create_form.h"

#include "backend/attempt.h"
#include "backend/server_client.h"
#include "polls/poll_list_store.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

PollCreateForm::PollCreateForm(const PollContext &context, QObject *parent)
    : QObject(parent), m_server(context.makeClient(this)), m_list(context.pollList)
{
    connect(&slotStarts, &SlotSelection::changed, this, &PollCreateForm::changed);
}

PollCreateForm::~PollCreateForm() = default;

void PollCreateForm::applyDefaultIdentity(const QList<IdentityDTO> &identities)
{
    if (!identitySlug.isEmpty() || identities.isEmpty())
        return;
    identitySlug = identities.first().slug;
    emit changed();
}

bool PollCreateForm::canAddInvitee() const
{
    return !newInviteeName.isEmpty() && !newInviteeEmail.isEmpty() && newInviteeEmail.contains(QLatin1Char('@'));
}

void PollCreateForm::addInvitee()
{
    const QString email = newInviteeEmail.toLower();
    const bool listed = std::any_of(invitees.cbegin(), invitees.cend(),
                                    [&email](const PollInviteeDTO &invitee) { return invitee.email == email; });
    if (!listed)
        invitees.append(PollInviteeDTO{newInviteeName, email});
    newInviteeName.clear();
    newInviteeEmail.clear();
    emit changed();
}

void PollCreateForm::removeInvitee(const QString &email)
{
    invitees.removeIf([&email](const PollInviteeDTO &invitee) { return invitee.email == email; });
    emit changed();
}

bool PollCreateForm::canCreate() const
{
    return !identitySlug.isEmpty() && !title.isEmpty() && durationMin >= 1 && !slotStarts.isEmpty() && !m_saving
           && (openToAnyone || !invitees.isEmpty());
}

bool PollCreateForm::holdsUnsentInput() const
{
    return !m_saving
           && (!title.isEmpty() || !description.isEmpty() || !slotStarts.isEmpty() || !invitees.isEmpty()
               || !newInviteeName.isEmpty() || !newInviteeEmail.isEmpty());
}

QCoro::Task<> PollCreateForm::create()
{
    // 1. Busy; the last outcome goes.
    m_saving = true;
    m_errorMsg.reset();
    m_resultUrl.reset();
    emit changed();
    // 2. The values to send.
    std::optional<QString> sentDescription;
    if (!description.isEmpty())
        sentDescription = description;
    std::optional<QList<PollInviteeDTO>> sentInvitees;
    if (!openToAnyone)
        sentInvitees = invitees;
    // The set's own order, not sorted.
    const QList<QDateTime> starts(slotStarts.starts().cbegin(), slotStarts.starts().cend());
    // 3. Create. The list outlives this form, which goes when the user switches halves meanwhile.
    const QPointer<PollListStore> list = m_list;
    const auto alive = aliveGuard(this);
    auto url = co_await attempt(
        m_server->createPoll(identitySlug, title, sentDescription, durationMin, useMeet, starts, sentInvitees));
    // 6. The new poll is listed and selected, whatever this form's fate.
    std::optional<QCoro::Task<>> listed;
    if (url && list)
        listed = list->showCreated(*url);
    if (!alive)
        co_return;
    // 4. A failure keeps everything typed for another try.
    if (!url) {
        m_errorMsg = url.error().text;
        m_saving = false;
        emit changed();
        co_return;
    }
    // 5. The voter link.
    m_resultUrl = *url;
    emit changed();
    if (listed) {
        co_await std::move(*listed);
        if (!alive)
            co_return;
    }
    // 7. Done.
    m_saving = false;
    emit changed();
}

void PollCreateForm::copyLink(const QString &url)
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(url);
    m_copyConfirmation = QStringLiteral("Link copied");
    emit changed();
    QTimer::singleShot(std::chrono::milliseconds(2000), Qt::PreciseTimer, this, [this] {
        m_copyConfirmation.reset();
        emit changed();
    });
}
