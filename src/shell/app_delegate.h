#pragma once

#include "backend/server_client.h"
#include "platform/calendarstore/calendar_store.h"
#include "shell/floating_panel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class ActionTilesView;
class AuthStore;
class BookingLinksStore;
class CalendarAccess;
class CalendarSelectionStore;
class ClaudeLoginStore;

class GlobalHotKey;
class MenuViewState;
class PollVoteWatcher;
class Preferences;
class SyncCoordinator;
class QSystemTrayIcon;
class WelcomeStore;

// The running program: creates and owns every long-lived object for the whole run, in a fixed
// order, and runs the launch sequence. Views get their stores from here; none makes its own.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What tests replace; production uses the defaults.
    struct Options {
        CalendarStore::Options calendarStore;
        std::optional<ServerClient::Options> server; // for the stores' own clients
        AuthStore *auth = nullptr;                   // null: AuthStore::shared()
        Preferences *preferences = nullptr;          // null: Preferences::shared()
        PollVoteWatcher *voteWatcher = nullptr;      // null: PollVoteWatcher::shared()
        bool useTray = true;                         // false: no tray icon at all (tests)
    };

    explicit AppDelegate(QObject *parent = nullptr);
    explicit AppDelegate(Options options, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence: tray icon, hot key, update checks, then the launch task from the event
    // loop. Returns at once. The name is the other desktop's launch hook, kept as the application
    // delegate's public name; main() calls it once the QApplication exists.
    void applicationDidFinishLaunching();

    // The launch task's steps in order; applicationDidFinishLaunching() starts it.
    QCoro::Task<> runLaunchTask();

    CalendarAccess &calendarAccess() const { return *m_calendarAccess; }
    // Made on first use.
    CalendarSelectionStore &calendarSelection();
    // Made on first use (with the calendar selection).
    SyncCoordinator &coordinator();
    BookingLinksStore &bookingLinks() const { return *m_bookingLinks; }
    ClaudeLoginStore &claudeLogin() const { return *m_claudeLogin; }
    WelcomeStore &welcomeStore() const { return *m_welcomeStore; }
    AuthStore &auth() const { return *m_auth; }
    GlobalHotKey &hotKey() const { return *m_hotKey; }

    // Opens (or fronts) the tour window.
    void showWelcome();
    // Opens (or fronts) the event type settings window.
    void showEventTypes();
    // Back to the tour's first chapter, then showWelcome().
    void restartWelcome();
    // Opens (or fronts) the "Meeting Polls" window with the delegate's stores.
    void showPolls();

    // Shows the panel in its corner, or hides it when it is showing.
    void togglePanel();
    // Shows the panel in its corner and fronts it; never hides it.
    void showPanel();
    // Shows the panel and raises one of its sheet flags, so that the sheet comes up over it at once.
    void showPanelSheet(void (MenuViewState::*raiseFlag)(bool));
    FloatingPanel *panel() const { return m_panel; }
    // Ends the program at once, whatever windows are open.
    static void quit();
    // The tray icon, when the program has one (null in tests without a tray). "Status item" is the
    // other desktop's word for a tray icon, kept as the public name.
    QSystemTrayIcon *statusItem() const { return m_statusItem; }

    // The tray icon's look for an unread poll-vote count.
    void applyStatusIcon(int unread);
    static QString statusSymbol(int unread);
    static QString statusTooltip(int unread);
    // The symbol and tooltip last applied (also without a tray, for tests).
    const QString &appliedSymbol() const { return m_appliedSymbol; }
    const QString &appliedTooltip() const { return m_appliedTooltip; }

signals:
    void launchTaskFinished();

private:
    FloatingPanel *makePanel();
    // Shows the panel a launch without a tray host holds back, once.
    void showLaunchPanel();
    // Connects the panel's window tiles to their windows.
    void wireActionTiles(ActionTilesView &tiles);
    void createStatusItem();

    Options m_options;
    Preferences *m_preferences;
    PollVoteWatcher *m_voteWatcher;
    std::unique_ptr<CalendarAccess> m_calendarAccess;
    std::unique_ptr<CalendarSelectionStore> m_calendarSelection;
    std::unique_ptr<SyncCoordinator> m_coordinator;
    std::unique_ptr<BookingLinksStore> m_bookingLinks;
    std::unique_ptr<ClaudeLoginStore> m_claudeLogin;
    std::unique_ptr<WelcomeStore> m_welcomeStore;
    AuthStore *m_auth;
    QSystemTrayIcon *m_statusItem = nullptr;
    QPointer<FloatingPanel> m_panel;
    bool m_panelAtLaunch = false;
    std::unique_ptr<GlobalHotKey> m_hotKey;
    QString m_appliedSymbol;
    QString m_appliedTooltip;
};
