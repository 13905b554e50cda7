#include "calendar/booking_import.h"

#include "backend/attempt.h"
#include "backend/auth_store.h"
#include "backend/server_client.h"
#include "core/iso_date.h"
#include "core/json.h"
#include "core/preferences.h"
#include "platform/calendarstore/calendar_store.h"

#include <algorithm>

namespace {

// The lower bound of the very first fetch: nothing is older.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

std::optional<QDateTime> readCursor(const QString &text)
{
    return IsoDate::parse(text, IsoDate::Fraction::Required);
}

// Ids that do not read as numbers are left out.
QSet<qint64> readIds(const QStringList &texts)
{
    QSet<qint64> ids;
    for (const QString &text : texts) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        if (ok)
            ids.insert(id);
    }
    return ids;
}

QStringList idTexts(const QSet<qint64> &ids)
{
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList texts;
    texts.reserve(sorted.size());
    for (qint64 id : std::as_const(sorted))
        texts.append(QString::number(id));
    return texts;
}

} // namespace

BookingImport::BookingImport(CalendarStore &store, ServerClient &client, AuthStore &auth, Preferences &preferences,
                             QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_client(client)
    , m_auth(auth)
    , m_preferences(preferences)
{
}

BookingImport::~BookingImport() = default;

QString BookingImport::accountKey() const
{
    return m_auth.email().value_or(QString()).trimmed().toLower();
}

BookingImport::Memory &BookingImport::memoryOf(const QString &account)
{
    auto found = m_memory.find(account);
    if (found != m_memory.end())
        return *found;

    Memory memory{distantPast(), {}};
    const QJsonObject all = m_preferences.jsonObject(memoryKey);
    if (all.contains(account)) {
        Json::Reader reader(all.value(account).toObject());
        const std::optional<QString> since = reader.optString(QStringLiteral("since"));
        const std::optional<QStringList> seen = reader.optStringList(QStringLiteral("seen"));
        if (reader.ok()) {
            if (since)
                memory.since = readCursor(*since).value_or(distantPast());
            memory.seen = readIds(seen.value_or(QStringList()));
        }
    } else if (m_preferences.contains(legacyCursorKey) || m_preferences.contains(legacySeenIdsKey)) {
        // The one memory of an earlier version belonged to the account signed in then, which is
        // almost always the one polling first now; dropping it would write every booking again.
        if (const std::optional<QString> cursor = m_preferences.string(legacyCursorKey))
            memory.since = readCursor(*cursor).value_or(distantPast());
        memory.seen = readIds(m_preferences.stringList(legacySeenIdsKey));
        m_memory.insert(account, memory);
        saveMemory(account);
        m_preferences.remove(legacyCursorKey);
        m_preferences.remove(legacySeenIdsKey);
        return m_memory[account];
    }
    return *m_memory.insert(account, memory);
}

void BookingImport::saveMemory(const QString &account)
{
    const Memory &memory = m_memory[account];
    QJsonObject all = m_preferences.jsonObject(memoryKey);
    all.insert(account, QJsonObject{{QStringLiteral("since"), IsoDate::withMilliseconds(memory.since)},
                                    {QStringLiteral("seen"), QJsonArray::fromStringList(idTexts(memory.seen))}});
    m_preferences.setJsonObject(memoryKey, all);
    // The events are already committed; the memory of them must not wait for a later flush.
    m_preferences.sync();
}

QCoro::Task<> BookingImport::poll()
{
    // Without calendar access a booking could not be written, yet would count as taken in and be
    // lost for good: leave it on the backend until access is back.
    if (m_store.authorizationStatus() != CalendarStore::AuthorizationStatus::FullAccess) {
        setLastPollError(QStringLiteral("Calendar access is needed to import bookings."));
        co_return;
    }

    // 1. Fetch what the signed-in account got since its cursor. Without a signed-in address (signed
    // out, or the stored session not read yet at launch) there is no memory to read or write: the
    // fetch still goes out, so its failure shows as ever, but nothing is taken in. A booking taken
    // in under no account would be written again once the account is known.
    const QString account = accountKey();
    const bool hasAccount = !account.isEmpty();
    const QDateTime since = hasAccount ? memoryOf(account).since : distantPast();
    const auto alive = aliveGuard(this);
    Result<QList<BookingDTO>> fetched = co_await attempt(m_client.fetchBookings(since));
    if (!alive)
        co_return;
    if (!fetched) {
        setLastPollError(defaultText(fetched.error().exception));
        m_lastPollErrorUnauthorized = isUnauthorized(fetched.error().exception);
        co_return;
    }
    setLastPollAt(QDateTime::currentDateTimeUtc());
    setLastPollError(std::nullopt);
    if (!hasAccount)
        co_return;

    // 2. Take in the new confirmed bookings by id. Nothing below waits, so an overlapping poll
    // cannot take in what this one takes in.
    QList<BookingDTO> bookings = std::move(*fetched);
    std::stable_sort(bookings.begin(), bookings.end(),
                     [](const BookingDTO &a, const BookingDTO &b) { return a.id < b.id; });
    Memory &memory = memoryOf(account);
    bool tookIn = false;
    for (const BookingDTO &booking : std::as_const(bookings)) {
        if (memory.seen.contains(booking.id))
            continue;
        if (booking.status != QLatin1String("confirmed"))
            continue;
        const std::optional<QDateTime> start =
            IsoDate::parse(booking.startTs, IsoDate::Fraction::Required, IsoDate::Zone::UtcOrOffset);
        if (!start)
            continue;
        const std::optional<QDateTime> end =
            IsoDate::parse(booking.endTs, IsoDate::Fraction::Required, IsoDate::Zone::UtcOrOffset);
        if (!end)
            continue;

        // Present: the backend already placed the booking in a calendar.
        if (!booking.calendarEventId)
            writeBookingToCalendar(booking, *start, *end);
        memory.seen.insert(booking.id);
        tookIn = true;
        setImportedCount(m_importedCount + 1);
        const std::optional<QDateTime> created =
            IsoDate::parse(booking.createdAt, IsoDate::Fraction::Required, IsoDate::Zone::UtcOrOffset);
        if (created && *created > memory.since)
            memory.since = *created;
    }
    // 3. Remember it.
    if (tookIn)
        saveMemory(account);
}

void BookingImport::writeBookingToCalendar(const BookingDTO &booking, const QDateTime &start, const QDateTime &end)
{
    const std::optional<Calendar> calendar = pickCalendar(m_store, booking.ekSourceIdentifier);
    if (!calendar) {
        setLastPollError(QStringLiteral("no writable calendar for ") + booking.identityLabel);
        return;
    }
    CalendarEvent event = m_store.newEvent();
    event.setTitle(QStringLiteral("[") + booking.identityLabel + QStringLiteral("] ") + booking.eventTypeName
                   + QStringLiteral(" with ") + booking.inviteeName);
    event.setStartDate(start);
    event.setEndDate(end);
    QString notes = booking.inviteeEmail;
    if (booking.notes)
        notes += QStringLiteral("\n\n") + *booking.notes;
    event.setNotes(notes);
    event.setCalendar(*calendar);

    // The write reports its own outcome: a held change of another event that cannot be written
    // is not this booking's failure.
    Result<void> written = m_store.save(event, CalendarSpan::ThisEvent);
    if (written)
        written = m_store.commit(event);
    if (!written)
        setLastPollError(QStringLiteral("calendar write: ") + written.error().text);
}

std::optional<Calendar> BookingImport::pickCalendar(CalendarStore &store, const std::optional<QString> &sourceIdentifier)
{
    QList<Calendar> writable;
    for (const Calendar &calendar : store.calendars()) {
        if (calendar.allowsContentModifications)
            writable.append(calendar);
    }
    if (sourceIdentifier) {
        for (const Calendar &calendar : std::as_const(writable)) {
            if (calendar.source && calendar.source->sourceIdentifier == *sourceIdentifier)
                return calendar;
        }
    }
    if (std::optional<Calendar> fallback = store.defaultCalendarForNewEvents())
        return fallback;
    if (!writable.isEmpty())
        return writable.constFirst();
    return std::nullopt;
}

void BookingImport::setLastPollAt(const QDateTime &value)
{
    m_lastPollAt = value;
    emit lastPollAtChanged();
}

void BookingImport::setImportedCount(int value)
{
    m_importedCount = value;
    emit importedCountChanged();
}

void BookingImport::dropUnauthorizedError()
{
    if (m_lastPollErrorUnauthorized)
        setLastPollError(std::nullopt);
}

void BookingImport::setLastPollError(const std::optional<QString> &value)
{
    m_lastPollErrorUnauthorized = false;
    m_lastPollError = value;
    emit lastPollErrorChanged();
}
