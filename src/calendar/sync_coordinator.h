#pragma once

#include "backend/server_client.h"
#include "backend/sync_records.h"
#include "platform/calendarstore/calendar.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class BookingImport;
class CalendarSelectionStore;
class CalendarStore;
class Preferences;

// Keeps the backend in step with this computer's calendars while the app runs: a sync cycle every
// 300 s (the next one 300 s after the previous ended), one 1.5 s after a change of the calendar
// store (other than the cycle's own writes), and one on demand; and a poll of new bookings every 60 s (BookingImport), which writes
// confirmed bookings into a calendar.
//
// One cycle: refresh the calendar folders, push the calendar accounts, push the free windows of
// the next 14 days, push the wanted blocker placeholders, delete "DNS -" events, reconcile the
// work-calendar mirror, then await the vote check hook. Every step records its outcome in the
// status properties below and the cycle goes on; nothing is retried before the next cycle.
// Without calendar access a cycle sends nothing about the calendars and touches none: an empty
// store would read as two free weeks and no blockers. It records noAccessText as its error.
//
// Cycles are not guarded against each other: cycles of the loop, the change observer and the
// buttons may interleave at their backend waits. The steps that write calendars never wait, so each
// of their runs is whole.
//
// GUI thread only. There is no stop: once started the coordinator runs for the life of the
// process, and start() again replaces the loops.
class SyncCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime lastSyncAt READ lastSyncAtValue NOTIFY lastSyncAtChanged)
    Q_PROPERTY(int lastSyncWindowCount READ lastSyncWindowCount NOTIFY lastSyncWindowCountChanged)
    Q_PROPERTY(QString lastSyncError READ lastSyncErrorText NOTIFY lastSyncErrorChanged)
    Q_PROPERTY(QDateTime lastPollAt READ lastPollAtValue NOTIFY lastPollAtChanged)
    Q_PROPERTY(int importedCount READ importedCount NOTIFY importedCountChanged)
    Q_PROPERTY(QString lastPollError READ lastPollErrorText NOTIFY lastPollErrorChanged)
    Q_PROPERTY(int sourcesPushed READ sourcesPushed NOTIFY sourcesPushedChanged)
    Q_PROPERTY(QString blockerSummary READ blockerSummaryText NOTIFY blockerSummaryChanged)
    Q_PROPERTY(QString blockerError READ blockerErrorText NOTIFY blockerErrorChanged)
    Q_PROPERTY(QString workMirrorSummary READ workMirrorSummaryText NOTIFY workMirrorSummaryChanged)
    Q_PROPERTY(QString workMirrorError READ workMirrorErrorText NOTIFY workMirrorErrorChanged)
    Q_PROPERTY(QString autoDeleteSummary READ autoDeleteSummaryText NOTIFY autoDeleteSummaryChanged)
    Q_PROPERTY(QString autoDeleteError READ autoDeleteErrorText NOTIFY autoDeleteErrorChanged)
public:
    // User defaults read by the steps (written by the menu, the picker and the tour).
    static inline const QString blockersEnabledKey = QStringLiteral("mirrorBusyAcrossCalendars");
    static inline const QString workMirrorEnabledKey = QStringLiteral("workMirrorEnabled");
    // lastSyncError of a cycle without calendar access.
    static inline const QString noAccessText = QStringLiteral("Calendar access is needed to sync free/busy.");

    // How far ahead free windows, blockers, the mirror and the auto-delete pass look.
    static constexpr int horizonDays = 14;

    // The loop and observer intervals; tests shorten them.
    struct Timing {
        std::chrono::milliseconds syncInterval{300'000};
        std::chrono::milliseconds pollInterval{60'000};
        // A change of the calendar store runs a cycle this long after it was accepted...
        std::chrono::milliseconds changeDelay{1'500};
        // ...unless another change was accepted less than this long before.
        std::chrono::milliseconds changeWindow{3'000};
    };

    struct Options {
        ServerClient::Options client;
        // Null: Preferences::shared().
        Preferences *preferences = nullptr;
        Timing timing;
        // A monotonic clock for the change observer; empty: the system's steady clock.
        std::function<std::chrono::milliseconds()> clock;
    };

    // The cycle's last step; the application hands in the vote watcher's check.
    using VoteCheck = std::function<QCoro::Task<>()>;

    // Starts nothing and sends nothing.
    SyncCoordinator(CalendarStore &store, CalendarSelectionStore &calendarSelection, QObject *parent = nullptr);
    SyncCoordinator(CalendarStore &store, CalendarSelectionStore &calendarSelection, Options options,
                    QObject *parent = nullptr);
    ~SyncCoordinator() override;

    // Starts, or restarts, the recurring work: installs the change observer once, and, right after
    // returning, pushes the calendar accounts once, runs the sync loop (a cycle at once) and the
    // booking poll loop (a poll at once). Loops of an earlier start() end at their next turn.
    void start();

    // Runs one sync cycle to its end. Never throws.
    QCoro::Task<> syncNow();
    // A sync cycle and a poll of new bookings at once, side by side: a session has just begun,
    // and what was refused without one goes through now. The errors of those refusals go at once.
    void catchUp();

    void setVoteCheck(VoteCheck check) { m_voteCheck = std::move(check); }

    const std::optional<QDateTime> &lastSyncAt() const { return m_lastSyncAt; }
    int lastSyncWindowCount() const { return m_lastSyncWindowCount; }
    const std::optional<QString> &lastSyncError() const { return m_lastSyncError; }
    // The booking import's state.
    const std::optional<QDateTime> &lastPollAt() const;
    int importedCount() const;
    const std::optional<QString> &lastPollError() const;
    int sourcesPushed() const { return m_sourcesPushed; }
    const std::optional<QString> &blockerSummary() const { return m_blockerSummary; }
    const std::optional<QString> &blockerError() const { return m_blockerError; }
    const std::optional<QString> &workMirrorSummary() const { return m_workMirrorSummary; }
    const std::optional<QString> &workMirrorError() const { return m_workMirrorError; }
    const std::optional<QString> &autoDeleteSummary() const { return m_autoDeleteSummary; }
    const std::optional<QString> &autoDeleteError() const { return m_autoDeleteError; }

    // The same as texts and dates, empty or invalid for none (for property bindings).
    QDateTime lastSyncAtValue() const { return m_lastSyncAt.value_or(QDateTime()); }
    QString lastSyncErrorText() const { return m_lastSyncError.value_or(QString()); }
    QDateTime lastPollAtValue() const { return lastPollAt().value_or(QDateTime()); }
    QString lastPollErrorText() const { return lastPollError().value_or(QString()); }
    QString blockerSummaryText() const { return m_blockerSummary.value_or(QString()); }
    QString blockerErrorText() const { return m_blockerError.value_or(QString()); }
    QString workMirrorSummaryText() const { return m_workMirrorSummary.value_or(QString()); }
    QString workMirrorErrorText() const { return m_workMirrorError.value_or(QString()); }
    QString autoDeleteSummaryText() const { return m_autoDeleteSummary.value_or(QString()); }
    QString autoDeleteErrorText() const { return m_autoDeleteError.value_or(QString()); }


signals:
    // Each is sent on every assignment, also when the value stays the same.
    void lastSyncAtChanged();
    void lastSyncWindowCountChanged();
    void lastSyncErrorChanged();
    void lastPollAtChanged();
    void importedCountChanged();
    void lastPollErrorChanged();
    void sourcesPushedChanged();
    void blockerSummaryChanged();
    void blockerErrorChanged();
    void workMirrorSummaryChanged();
    void workMirrorErrorChanged();
    void autoDeleteSummaryChanged();
    void autoDeleteErrorChanged();

    // Sent by start(): wakes the loops of the previous start so that they end.
    void loopsReplaced();

private:
    bool hasCalendarAccess() const;
    QCoro::Task<> pushSources();
    QCoro::Task<> pushSync();
    QCoro::Task<> reconcileBlockers();
    void purgeAutoDelete();
    void reconcileWorkMirror();
    // Connects the calendar store's change signal (the folder watcher) to the next sync; the name
    // is the other desktop's calendar framework, kept as the coordinator's step name.
    void observeEventKitChanges();
    void onStoreChanged();
    QCoro::Task<> syncLoop(quint64 generation);
    QCoro::Task<> pollLoop(quint64 generation);
    // Waits for `interval`, or less when start() replaces the loops.
    QCoro::Task<> loopSleep(std::chrono::milliseconds interval);

    void setLastSyncAt(const QDateTime &value);
    void setLastSyncWindowCount(int value);
    void setLastSyncError(const std::optional<QString> &value);
    void setSourcesPushed(int value);
    void setBlockerSummary(const std::optional<QString> &value);
    void setBlockerError(const std::optional<QString> &value);
    void setWorkMirrorSummary(const std::optional<QString> &value);
    void setWorkMirrorError(const std::optional<QString> &value);
    void setAutoDeleteSummary(const std::optional<QString> &value);
    void setAutoDeleteError(const std::optional<QString> &value);

    std::optional<QDateTime> m_lastSyncAt;
    int m_lastSyncWindowCount = 0;
    std::optional<QString> m_lastSyncError;
    bool m_lastSyncErrorUnauthorized = false;
    int m_sourcesPushed = 0;
    std::optional<QString> m_blockerSummary;
    std::optional<QString> m_blockerError;
    bool m_blockerErrorUnauthorized = false;
    std::optional<QString> m_workMirrorSummary;
    std::optional<QString> m_workMirrorError;
    std::optional<QString> m_autoDeleteSummary;
    std::optional<QString> m_autoDeleteError;

    CalendarStore &m_store;
    CalendarSelectionStore &m_calendarSelection;
    Preferences &m_preferences;
    Timing m_timing;
    std::function<std::chrono::milliseconds()> m_clock;
    ServerClient *m_client;
    BookingImport *m_bookings;
    VoteCheck m_voteCheck;

    // Counts start() calls; a loop ends when it sees a newer one.
    quint64 m_generation = 0;
    bool m_observing = false;
    // When the last change of the store was accepted; none: never.
    std::optional<std::chrono::milliseconds> m_lastChangeNotify;
    // The store's revision at its last announced change, and the one the cycle's own writes left
    // it at when they were all that changed since (their announcement is then dropped).
    quint64 m_noticedRevision = 0;
    std::optional<quint64> m_ownWritesRevision;
};
