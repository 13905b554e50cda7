#pragma once

#include "backend/sync_records.h"
#include "platform/calendarstore/calendar.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class AuthStore;
class CalendarStore;
class Preferences;
class ServerClient;

// Writes the confirmed bookings of the user's booking links into their calendars: each poll
// fetches the bookings made since the last one and creates an event for each confirmed booking
// the backend has not placed in a calendar itself. It only ever creates events.
//
// What has been taken in (the lower bound of the next fetch and the ids of the bookings) is kept
// per signed-in account and across launches, so a restart never writes a booking twice and one
// account's cursor never hides another account's bookings. A poll without a signed-in address
// (signed out, or before the stored session is read at launch) takes nothing in.
//
// GUI thread only. The sync coordinator owns it and runs its poll loop.
class BookingImport : public QObject {
    Q_OBJECT
public:
    // Preferences key of the memory: a JSON object by account (the e-mail address in lower case),
    // each {"since": client date form, "seen": [decimal ids]}.
    static inline const QString memoryKey = QStringLiteral("bookingImportMemory");
    // The single memory of earlier versions, which kept one for whichever account was signed in;
    // the first account that polls takes it over.
    static inline const QString legacyCursorKey = QStringLiteral("bookingImportSinceCursor");
    static inline const QString legacySeenIdsKey = QStringLiteral("bookingImportSeenIds");

    // `client` is the coordinator's; `auth` says who is signed in.
    BookingImport(CalendarStore &store, ServerClient &client, AuthStore &auth, Preferences &preferences,
                  QObject *parent = nullptr);
    ~BookingImport() override;

    // One poll: fetch, then take in what is new. Never throws.
    QCoro::Task<> poll();

    const std::optional<QDateTime> &lastPollAt() const { return m_lastPollAt; }
    int importedCount() const { return m_importedCount; }
    const std::optional<QString> &lastPollError() const { return m_lastPollError; }
    // A session has begun: a poll the backend refused for want of one no longer holds.
    void dropUnauthorizedError();

    // Where a booking of this account goes: the first writable calendar of the account, else the
    // default calendar for new events, else the first writable calendar.
    static std::optional<Calendar> pickCalendar(CalendarStore &store, const std::optional<QString> &sourceIdentifier);

signals:
    // Each is sent on every assignment, also when the value stays the same.
    void lastPollAtChanged();
    void importedCountChanged();
    void lastPollErrorChanged();

private:
    struct Memory {
        QDateTime since;
        QSet<qint64> seen;
    };

    // Who is signed in, as the memory's key.
    QString accountKey() const;
    Memory &memoryOf(const QString &account);
    void saveMemory(const QString &account);
    void writeBookingToCalendar(const BookingDTO &booking, const QDateTime &start, const QDateTime &end);

    void setLastPollAt(const QDateTime &value);
    void setImportedCount(int value);
    void setLastPollError(const std::optional<QString> &value);

    CalendarStore &m_store;
    ServerClient &m_client;
    AuthStore &m_auth;
    Preferences &m_preferences;

    std::optional<QDateTime> m_lastPollAt;
    int m_importedCount = 0;
    std::optional<QString> m_lastPollError;
    bool m_lastPollErrorUnauthorized = false;
    QHash<QString, Memory> m_memory;
};
