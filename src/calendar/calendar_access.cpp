/*
 * Turns the calendar store's authorization into the status the interface shows. At launch the
 * store's number goes through statusFor; an access request waits for the store's prompt and maps
 * the answer through statusAfterRequest. Both paths end in setStatus, so observers hear of the
 * outcome even when it equals the old one.
 */
#include "calendar/calendar_access.h"

#include "core/result.h"

CalendarAccess::CalendarAccess(std::unique_ptr<CalendarStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store))
{
}

CalendarAccess::~CalendarAccess() = default;

CalendarAccess::Status CalendarAccess::statusFor(int authorizationStatus)
{
    switch (authorizationStatus) {
    case 0:
        return Status::NotDetermined;
    case 1:
        return Status::Restricted;
    case 2:
        return Status::Denied;
    case 3:
        return Status::Authorized;
    default:
        // Write-only access (4) is no use: every use of the store reads events.
        return Status::Denied;
    }
}

CalendarAccess::Status CalendarAccess::statusAfterRequest(const Result<bool> &result)
{
    if (!result)
        return Status::Denied;
    return *result ? Status::Authorized : Status::Denied;
}

void CalendarAccess::setStatus(Status status)
{
    m_status = status;
    emit statusChanged();
}

void CalendarAccess::updateStatus()
{
    // statusFor matches on plain numbers, so this cast relies on the order of the store's enum;
    // the two must change together.
    setStatus(statusFor(int(m_store->authorizationStatus())));
}

QCoro::Task<void> CalendarAccess::refreshOnLaunch()
{
    updateStatus();
    co_return;
}

QCoro::Task<void> CalendarAccess::requestAccess()
{
    // This object may be destroyed while the prompt is open, so the guard is taken before the wait
    // and tested before a member is touched again.
    const auto alive = aliveGuard(this);
    const Result<bool> result = co_await m_store->requestFullAccessToEvents();
    if (!alive)
        co_return;
    // A question dismissed without an answer leaves the status not determined.
    if (result && !*result && m_store->authorizationStatus() == CalendarStore::AuthorizationStatus::NotDetermined)
        setStatus(Status::NotDetermined);
    else
        setStatus(statusAfterRequest(result));
}
