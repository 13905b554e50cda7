#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class DevServer;

// What the calendar sync routes of the development backend keep: the last pushed free windows,
// calendar accounts and blocker set, and the bookings (which tests add).

struct DevWindow {
    QString start;
    QString end;
};

struct DevSource {
    QString ekSourceIdentifier;
    QString title;
    QString sourceType;
};

struct DevBlocker {
    QString identitySlug;
    QString start;
    QString end;
    QString description;
};

struct DevBooking {
    qint64 id = 0; // 0: the next free id
    QString inviteeName;
    QString inviteeEmail;
    QString startTs;
    QString endTs;
    QString status = QStringLiteral("confirmed");
    std::optional<QString> notes;
    std::optional<QString> calendarEventId;
    QString createdAt;
    QString identitySlug;
    QString identityLabel;
    QString eventTypeSlug;
    QString eventTypeName;
    std::optional<QString> ekSourceIdentifier;

    QJsonObject toJson() const;
};

class DevCalendarSync : public QObject {
    Q_OBJECT
public:
    explicit DevCalendarSync(QObject *parent = nullptr);

    // The state of a server (made with its routes).
    static DevCalendarSync &of(DevServer &server);

    const QList<DevWindow> &windows() const { return m_windows; }
    int syncCount() const { return m_syncCount; }
    const QList<DevSource> &sources() const { return m_sources; }
    const QList<DevBlocker> &blockers() const { return m_blockers; }
    const QList<DevBooking> &bookings() const { return m_bookings; }

    // Adds a booking as if a guest had booked; returns its id.
    qint64 addBooking(DevBooking booking);

    // Makes every request to one of these routes ("/api/sync") answer `status` (401 as an unknown
    // session would) until cleared with nullopt; nothing is stored meanwhile.
    void setFailure(const QString &path, std::optional<int> status);
    std::optional<int> failure(const QString &path) const;

    // Used by the routes.
    void setWindows(QList<DevWindow> windows);
    void setSources(QList<DevSource> sources) { m_sources = std::move(sources); }
    // Replaces the blocker set; returns (created, updated, deleted).
    std::tuple<int, int, int> replaceBlockers(QList<DevBlocker> blockers);

private:
    QList<DevWindow> m_windows;
    int m_syncCount = 0;
    QList<DevSource> m_sources;
    QList<DevBlocker> m_blockers;
    QList<DevBooking> m_bookings;
    qint64 m_nextBookingId = 1;
    QHash<QString, int> m_failures;
};
