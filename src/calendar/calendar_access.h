#pragma once

#include "platform/calendarstore/calendar_store.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

// The one holder of the calendar permission and the owner of the program's one calendar store.
// Every part of the program that reads or writes calendars works on store().
class CalendarAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum class Status { Unknown, NotDetermined, Denied, Restricted, Authorized };
    Q_ENUM(Status)

    // Owns the given store (the program's one, made by the AppDelegate; tests pass one over a
    // temporary folder with an answering prompt). Asks nothing yet.
    explicit CalendarAccess(std::unique_ptr<CalendarStore> store, QObject *parent = nullptr);
    ~CalendarAccess() override;

    Status status() const { return m_status; }
    CalendarStore &store() const { return *m_store; }

    // Reads the store's status afresh.
    QCoro::Task<void> refreshOnLaunch();
    // Asks for full access, whatever the status is, and publishes authorized or denied.
    QCoro::Task<void> requestAccess();

    // The store's authorization value (0 not determined, 1 restricted, 2 denied, 3 full access,
    // 4 write only, anything else unknown) as a status.
    static Status statusFor(int authorizationStatus);
    // The outcome of an access request: an error means denied, whatever the granted flag says.
    static Status statusAfterRequest(const Result<bool> &result);

signals:
    // Sent on every assignment, also when the value stays the same.
    void statusChanged();

private:
    void updateStatus();
    void setStatus(Status status);

    Status m_status = Status::Unknown;
    std::unique_ptr<CalendarStore> m_store;
};
