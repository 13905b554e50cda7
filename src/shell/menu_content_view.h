#pragma once

#include "backend/identity_records.h"
#include "backend/server_client.h"
#include "calendar/calendar_access.h"
#include "shell/sheet_presenter.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AccountRowView;
class ActionTilesView;
class AuthStore;
class BookingLinksStore;
class BookingPillsView;
class BrandHeader;
class CalendarSelectionStore;
class ClaudeLoginStore;
class ClaudeRowView;
class HelpRowView;
class MenuViewState;
class MirrorBusyCard;
class PermissionCard;
class Preferences;
class QLabel;
class QPushButton;
class StatusLinesView;
class SyncBannerView;
class SyncCoordinator;

// The whole everyday interface in one 320 px column, hosted by the floating panel: the brand
// header with its status line, then by calendar permission either a line while it is read, a card
// that asks for access, or the sections (sync banner, mirror-busy card, status lines, action
// tiles, booking links, account, Claude and help rows), and "Quit". It presents the panel's sheets from their flags
// (the application delegate raises them for the tour's requests). Whenever it comes on screen it re-reads the
// permission, restarts the sync loops when access is granted and reloads the identities and the
// Claude status.
class MenuContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 14;

    // How each sheet is built; an empty factory means that sheet does not exist yet, and its
    // flag is let go without showing anything.
    struct Sheets {
        SheetPresenter::Factory calendars;
        SheetPresenter::Factory claudeLogin;
        SheetPresenter::Factory signIn;
        SheetPresenter::Factory addIdentity;
        SheetPresenter::Factory settings;
    };

    // The sheets the program has. `server` points the sheets' own backend clients elsewhere (tests).
    static Sheets standardSheets(CalendarSelectionStore &calendarSelection, SyncCoordinator &coordinator,
                                 BookingLinksStore &bookingLinks, ClaudeLoginStore &claudeLogin, AuthStore &auth,
                                 Preferences &preferences, const std::optional<ServerClient::Options> &server = {});

    // The header's second line for a permission state, the identities and the chosen identity.
    static QString headerSubtitle(CalendarAccess::Status status, const QList<IdentityDTO> &identities,
                                  const std::optional<QString> &selectedIdentityId);

    MenuContentView(CalendarAccess &calendarAccess, SyncCoordinator &coordinator, BookingLinksStore &bookingLinks,
                    CalendarSelectionStore &calendarSelection, ClaudeLoginStore &claudeLogin, AuthStore &auth,
                    Preferences &preferences, QWidget *parent = nullptr);
    MenuContentView(CalendarAccess &calendarAccess, SyncCoordinator &coordinator, BookingLinksStore &bookingLinks,
                    CalendarSelectionStore &calendarSelection, ClaudeLoginStore &claudeLogin, AuthStore &auth,
                    Preferences &preferences, Sheets sheets, QWidget *parent = nullptr);
    ~MenuContentView() override;

    MenuViewState &state() const { return *m_state; }
    SheetPresenter &sheets() const { return *m_sheets; }

    QString headerSubtitle() const;
    BrandHeader *header() const { return m_header; }
    QLabel *checkingLabel() const { return m_checking; }
    PermissionCard *grantCard() const { return m_grantCard; }
    PermissionCard *deniedCard() const { return m_deniedCard; }
    QWidget *sections() const { return m_sections; }
    SyncBannerView *syncBanner() const { return m_banner; }
    MirrorBusyCard *mirrorCard() const { return m_mirrorCard; }
    StatusLinesView *statusMessages() const { return m_statusLines; }
    ActionTilesView *actionGrid() const { return m_tiles; }
    BookingPillsView *bookingPills() const { return m_bookingPills; }
    AccountRowView *accountRow() const { return m_accountRow; }
    ClaudeRowView *claudeRow() const { return m_claudeRow; }
    HelpRowView *helpRow() const { return m_helpRow; }
    QPushButton *quitButton() const { return m_quit; }

    // The steps run whenever the view comes on screen; each is safe to repeat.
    QCoro::Task<> onScreen();
    // Asks through the calendar access dialog; on a grant the sync loops start.
    QCoro::Task<> requestCalendarAccess();

signals:
    // The on-screen steps have all run (tests wait for it).
    void onScreenFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyStatus();
    void updateHeader();

    CalendarAccess &m_calendarAccess;
    SyncCoordinator &m_coordinator;
    BookingLinksStore &m_bookingLinks;
    CalendarSelectionStore &m_calendarSelection;
    ClaudeLoginStore &m_claudeLogin;
    AuthStore &m_auth;
    Preferences &m_preferences;
    MenuViewState *m_state;
    SheetPresenter *m_sheets;

    BrandHeader *m_header;
    QLabel *m_checking;
    PermissionCard *m_grantCard;
    PermissionCard *m_deniedCard;
    QWidget *m_sections;
    SyncBannerView *m_banner;
    MirrorBusyCard *m_mirrorCard;
    StatusLinesView *m_statusLines;
    ActionTilesView *m_tiles;
    BookingPillsView *m_bookingPills;
    AccountRowView *m_accountRow;
    ClaudeRowView *m_claudeRow;
    HelpRowView *m_helpRow;
    QPushButton *m_quit;
    // Counts comings and goings on screen: an on-screen run ends when the view has left since.
    quint64 m_screenGeneration = 0;
};
