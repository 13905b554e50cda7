#include "shell/app_delegate.h"

#include "backend/auth_store.h"
#include "backend/process_refresher.h"
#include "backend/web_parts_session_data.h"
#include "calendar/blocker_sync.h"
#include "calendar/calendar_access.h"
#include "calendar/calendar_selection_store.h"
#include "calendar/sync_coordinator.h"
#include "core/preferences.h"
#include "core/signal_hub.h"
#include "core/result.h"
#include "eventtypes/config_window.h"
#include "eventtypes/proposal_window.h"
#include "feedback/feedback_overlay.h"
#include "calendar/calendar_access_dialog.h"
#include "platform/desktop_notifications.h"
#include "polls/poll_vote_watcher.h"
#include "polls/poll_window.h"
#include "settings/claude_login_store.h"
#include "shell/action_tiles_view.h"
#include "eventtypes/booking_links_store.h"
#include "shell/floating_panel.h"
#include "shell/help_row_view.h"
#include "shell/hot_key.h"
#include "shell/menu_content_view.h"
#include "shell/menu_view_state.h"
#include "shell/updater.h"
#include "ui/brand.h"
#include "ui/brand_style.h"
#include "ui/symbols.h"
#include "ui/window_host.h"
#include "welcome/local_concierge_service.h"
#include "welcome/welcome_store.h"
#include "welcome/welcome_window.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

// How long a launch without a tray host waits for the keyring before it shows the panel anyway.
constexpr std::chrono::milliseconds launchPanelWait{250};

const QString legacyCleanupKey = QStringLiteral("blockerLegacyCleanupV2");

// The watcher keeps the votes it has seen per account. The panel may start the sync engine before
// the stored session has been read at launch, and the requests would go out with the stored token
// all the same: without a signed-in address the check waits for a later cycle.
QCoro::Task<> checkVotes(AuthStore &auth, PollVoteWatcher &watcher)
{
    if (auth.emailText().trimmed().isEmpty())
        co_return;
    co_await watcher.check();
}

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : AppDelegate(Options{}, parent)
{
}

AppDelegate::AppDelegate(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_preferences(m_options.preferences ? m_options.preferences : &Preferences::shared())
    , m_voteWatcher(m_options.voteWatcher ? m_options.voteWatcher : &PollVoteWatcher::shared())
{
    // The desktop's style, with the brand's accent on every check mark and list selection.
    BrandStyle::install();
    // The order in which the long-lived objects come to be.
    CalendarStore::Options calendarStore = m_options.calendarStore;
    if (!calendarStore.prompt)
        calendarStore.prompt = &CalendarAccessDialog::ask;
    m_calendarAccess = std::make_unique<CalendarAccess>(std::make_unique<CalendarStore>(std::move(calendarStore)));
    m_bookingLinks = std::make_unique<BookingLinksStore>(m_options.server.value_or(ServerClient::Options{}));
    m_claudeLogin = std::make_unique<ClaudeLoginStore>(m_options.server.value_or(ServerClient::Options{}));
    m_welcomeStore = std::make_unique<WelcomeStore>(std::make_shared<LocalConciergeService>(), *m_preferences);
    m_auth = m_options.auth ? m_options.auth : &AuthStore::shared();
    m_hotKey = std::make_unique<GlobalHotKey>();
    // Every window the program opens carries the comment layer.
    WindowHost::setDecorator([](QWidget *window, const QString &name) { FeedbackOverlay::attach(window, name); });

    // The tour's setup buttons need a sheet of the panel: the panel opens (built first when it
    // never was) and presents it at once, rather than whenever the user next opens the panel.
    SignalHub &hub = SignalHub::shared();
    connect(&hub, &SignalHub::welcomeOpenAddIdentity, this, [this] { showPanelSheet(&MenuViewState::setShowingAddIdentity); });
    connect(&hub, &SignalHub::welcomeOpenCalendars, this, [this] { showPanelSheet(&MenuViewState::setShowingCalendars); });
    connect(&hub, &SignalHub::welcomeOpenClaudeLogin, this, [this] { showPanelSheet(&MenuViewState::setShowingClaudeLogin); });

    // Signed out, every request was refused and the panel shows those refusals: with a session
    // they go through, and the panel should not wait for the next cycle (up to five minutes) or
    // the next showing to say so.
    connect(m_auth, &AuthStore::sessionStarted, this, [this] {
        if (m_coordinator)
            m_coordinator->catchUp();
        m_bookingLinks->dropUnauthorizedError();
        m_bookingLinks->refresh();
    });
}

AppDelegate::~AppDelegate()
{
    delete m_panel;
    // The coordinator works on the selection and the store: it goes first.
    m_coordinator.reset();
    m_calendarSelection.reset();
}

CalendarSelectionStore &AppDelegate::calendarSelection()
{
    if (!m_calendarSelection)
        m_calendarSelection = std::make_unique<CalendarSelectionStore>(m_calendarAccess->store(), *m_preferences);
    return *m_calendarSelection;
}

SyncCoordinator &AppDelegate::coordinator()
{
    if (!m_coordinator) {
        SyncCoordinator::Options options;
        if (m_options.server)
            options.client = *m_options.server;
        options.preferences = m_preferences;
        m_coordinator = std::make_unique<SyncCoordinator>(m_calendarAccess->store(), calendarSelection(), options);
        // The cycle ends with the vote watcher's check; the calendar layer only knows the hook.
        m_coordinator->setVoteCheck([watcher = m_voteWatcher, auth = m_auth] { return checkVotes(*auth, *watcher); });
    }
    return *m_coordinator;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_auth->setRefresher(&ProcessRefresher::shared());
    m_auth->setWebSessionData(&WebPartsSessionData::shared());

    createStatusItem();
    applyStatusIcon(0);
    if (m_statusItem)
        m_statusItem->show();

    connect(m_voteWatcher, &PollVoteWatcher::unreadCountChanged, this, &AppDelegate::applyStatusIcon);
    applyStatusIcon(m_voteWatcher->unreadCount());

    // Notifications are allowed when a notification server answers; nothing is shown either way.
    [](QPointer<PollVoteWatcher> watcher) -> QCoro::Task<> {
        const bool allowed = co_await DesktopNotifications::shared().requestAuthorization();
        if (watcher)
            watcher->setAuthorized(allowed);
    }(m_voteWatcher);

    QPointer<AppDelegate> self(this);
    m_hotKey->registerHotKey(GlobalHotKey::panelKey, GlobalHotKey::panelModifiers, [self] {
        if (self)
            self->togglePanel();
    });
    Updater::shared();

    // Without a tray host the tray icon never shows and the panel would be out of reach, so it
    // opens at once. It is built now but shown once the stored session is known, so that it never
    // opens saying "signed out" for a moment; a keyring slow to answer holds it back only briefly.
    if (m_options.useTray && !QSystemTrayIcon::isSystemTrayAvailable()) {
        m_panelAtLaunch = true;
        QTimer::singleShot(launchPanelWait, this, &AppDelegate::showLaunchPanel);
    }

    runLaunchTask();

    // Built while the keyring is being read.
    if (m_panelAtLaunch && !m_panel)
        m_panel = makePanel();
}

void AppDelegate::showLaunchPanel()
{
    if (!m_panelAtLaunch)
        return;
    m_panelAtLaunch = false;
    showPanel();
}

QCoro::Task<> AppDelegate::runLaunchTask()
{
    const auto alive = aliveGuard(this);
    // The stored session first: nothing below may leave the account row saying "signed out"
    // while a slow backend answers.
    co_await m_auth->restore();
    if (!alive)
        co_return;
    showLaunchPanel();
    co_await m_calendarAccess->refreshOnLaunch();
    if (!alive)
        co_return;
    if (m_calendarAccess->status() == CalendarAccess::Status::Authorized) {
        calendarSelection().refresh();
        if (!m_preferences->boolValue(legacyCleanupKey)) {
            BlockerSync::cleanupLegacyBlockers(m_calendarAccess->store());
            m_preferences->setBool(legacyCleanupKey, true);
        }
        coordinator().start();
    }

    co_await m_bookingLinks->refresh();
    if (!alive)
        co_return;

    // Keep the stored session fresh, or ask for one.
    if (m_auth->jwt())
        ProcessRefresher::shared().start();
    else if (!m_auth->showingSignIn())
        m_auth->setShowingSignIn(true);

    if (m_welcomeStore->enabled() && !m_welcomeStore->completed())
        showWelcome();
    emit launchTaskFinished();
}

void AppDelegate::showWelcome()
{
    // What the tour reaches outside itself. The panel's sheets are the ones the panel would
    // present.
    SyncCoordinator &sync = coordinator();
    const MenuContentView::Sheets sheets = MenuContentView::standardSheets(calendarSelection(), sync, *m_bookingLinks, *m_claudeLogin, *m_auth,
                                                                           *m_preferences, m_options.server);
    WelcomeReach reach;
    BookingLinksStore *links = m_bookingLinks.get();
    reach.identities = [links] { return links->identities(); };
    reach.copyLink = [links](const IdentityDTO &identity, const EventTypeDTO &eventType) {
        links->copyLink(identity, eventType);
    };
    QPointer<AppDelegate> self(this);
    reach.openEventTypes = [self] {
        if (self)
            self->showEventTypes();
    };
    reach.openPollWindow = [self] {
        if (self)
            self->showPolls();
    };
    reach.addIdentitySheet = bool(sheets.addIdentity);
    reach.calendarPickerSheet = bool(sheets.calendars);
    reach.claudeLoginSheet = bool(sheets.claudeLogin);
    WelcomeWindow::shared().show(*m_welcomeStore, calendarSelection(), *m_preferences, reach);
}

void AppDelegate::showEventTypes()
{
    ConfigWindow::shared().show(*m_bookingLinks);
}

void AppDelegate::restartWelcome()
{
    m_welcomeStore->restart();
    showWelcome();
}

void AppDelegate::showPolls()
{
    PollWindow::shared().show(calendarAccess(), calendarSelection(), bookingLinks());
}

void AppDelegate::createStatusItem()
{
    if (!m_options.useTray)
        return;
    m_statusItem = new QSystemTrayIcon(this);
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
    // Some tray hosts only offer a menu, never a left click.
    auto *menu = new QMenu;
    menu->addAction(QStringLiteral("Show panel"), this, &AppDelegate::showPanel);
    menu->addAction(QStringLiteral("Quit"), this, &AppDelegate::quit);
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    m_statusItem->setContextMenu(menu);
}

QString AppDelegate::statusSymbol(int unread)
{
    return unread < 1 ? QStringLiteral("calendar.badge.clock") : QStringLiteral("calendar.badge.exclamationmark");
}

QString AppDelegate::statusTooltip(int unread)
{
    if (unread <= 0)
        return QStringLiteral("Quorumdesk");
    return QString::number(unread) + QStringLiteral(" new poll vote") + (unread == 1 ? QString() : QStringLiteral("s"));
}

void AppDelegate::applyStatusIcon(int unread)
{
    m_appliedSymbol = statusSymbol(unread);
    m_appliedTooltip = statusTooltip(unread);
    if (!m_statusItem)
        return;
    m_statusItem->setIcon(brandTrayIcon(m_appliedSymbol));
    m_statusItem->setToolTip(m_appliedTooltip);
}

void AppDelegate::showPanel()
{
    if (!m_panel)
        m_panel = makePanel();
    m_panel->present();
}

void AppDelegate::showPanelSheet(void (MenuViewState::*raiseFlag)(bool))
{
    showPanel();
    if (auto *menu = qobject_cast<MenuContentView *>(m_panel->content()))
        (menu->state().*raiseFlag)(true);
}

void AppDelegate::quit()
{
    // exit(), not quit(): Qt's quit() first asks every window to close and gives up when one
    // refuses, and the panel refuses (closing it only hides it).
    QCoreApplication::exit(0);
}

void AppDelegate::togglePanel()
{
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (!m_panel)
        m_panel = makePanel();
    m_panel->present();
}

FloatingPanel *AppDelegate::makePanel()
{
    // Reading the coordinator and the calendar selection makes them when they do not exist yet.
    SyncCoordinator &sync = coordinator();
    CalendarSelectionStore &selection = calendarSelection();
    auto *content = new MenuContentView(
        *m_calendarAccess, sync, *m_bookingLinks, selection, *m_claudeLogin, *m_auth, *m_preferences,
        MenuContentView::standardSheets(selection, sync, *m_bookingLinks, *m_claudeLogin, *m_auth, *m_preferences,
                                        m_options.server));
    wireActionTiles(*content->actionGrid());
    content->helpRow()->setTourActions([this] { showWelcome(); }, [this] { restartWelcome(); });
    auto *panel = new FloatingPanel(content);
    // The panel's width is fixed: its tab lies over the content.
    FeedbackOverlay::attach(panel, QStringLiteral("Menubar"), FeedbackOverlay::TabRoom::OverContent);
    return panel;
}

void AppDelegate::wireActionTiles(ActionTilesView &tiles)
{
    // Each window tile hands over the delegate's own stores, so every window sees what the panel sees.
    tiles.setEventTypesAvailable(true);
    connect(&tiles, &ActionTilesView::eventTypesRequested, this, &AppDelegate::showEventTypes);
    connect(&tiles, &ActionTilesView::proposeTimesRequested, this, [this] {
        ProposalWindow::shared().show(*m_calendarAccess, *m_bookingLinks, calendarSelection());
    });
    tiles.setRunPollAvailable(true);
    connect(&tiles, &ActionTilesView::runPollRequested, this, &AppDelegate::showPolls);
}
