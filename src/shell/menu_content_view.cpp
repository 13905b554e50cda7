#include "shell/menu_content_view.h"

#include "backend/auth_store.h"
#include "backend/process_sign_in_sheet.h"
#include "calendar/calendar_picker_view.h"
#include "calendar/calendar_selection_store.h"
#include "calendar/sync_coordinator.h"
#include "feedback/feedback_controller.h"
#include "feedback/feedback_overlay.h"
#include "settings/claude_login_sheet.h"
#include "settings/claude_login_store.h"
#include "settings/settings_sheet.h"
#include "shell/account_row_view.h"
#include "shell/action_tiles_view.h"
#include "shell/add_identity_sheet.h"
#include "eventtypes/booking_links_store.h"
#include "shell/booking_pills_view.h"
#include "shell/claude_row_view.h"
#include "shell/floating_panel.h"
#include "shell/help_row_view.h"
#include "shell/menu_style.h"
#include "shell/menu_view_state.h"
#include "shell/mirror_busy_card.h"
#include "shell/permission_card.h"
#include "shell/status_lines_view.h"
#include "shell/sync_banner_view.h"
#include "ui/brand.h"
#include "ui/type_scale.h"
#include "ui/window_host.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const QString middleDot = QStringLiteral(" \u00B7 ");

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, MenuStyle::withAlpha(palette.color(QPalette::WindowText), 0.12));
    line->setPalette(palette);
    return line;
}

// The comment layer's name of the sign-in sheet, which the web helper lays on it.
const QString signInWindowName = QStringLiteral("SignIn");

// Comment mode goes across to the web helper that shows the sign-in sheet, and back; so do its pins.
void shareCommentMode(ProcessSignInSheet *sheet)
{
    FeedbackController &comments = FeedbackController::shared();
    const auto tell = [sheet, &comments] { sheet->setCommentMode({comments.isActive(), comments.counter()}); };
    tell();
    QObject::connect(&comments, &FeedbackController::changed, sheet, tell);
    QObject::connect(sheet, &ProcessSignInSheet::commentModeReported, &comments,
                     [&comments](const SignInExchange::CommentMode &mode) { comments.adopt(mode.active, mode.counter); });
    // The helper's pins go with it; the program keeps them for the next helper.
    for (const FeedbackController::Pin &pin : comments.pins()) {
        if (pin.windowName == signInWindowName)
            sheet->addPin({pin.n, pin.x, pin.y, pin.text});
    }
    QObject::connect(sheet, &ProcessSignInSheet::pinReported, &comments, [&comments](const SignInExchange::Pin &pin) {
        comments.adoptPin(pin.n, pin.x, pin.y, pin.text, signInWindowName);
    });
}

} // namespace

MenuContentView::Sheets MenuContentView::standardSheets(CalendarSelectionStore &calendarSelection,
                                                        SyncCoordinator &coordinator, BookingLinksStore &bookingLinks,
                                                        ClaudeLoginStore &claudeLogin, AuthStore &auth,
                                                        Preferences &preferences,
                                                        const std::optional<ServerClient::Options> &server)
{
    Sheets sheets;
    sheets.calendars = [&calendarSelection, &coordinator, &preferences](QWidget *parent) -> QDialog * {
        return new CalendarPickerView(calendarSelection, coordinator, preferences, parent);
    };
    // The web helper shows the real sheet, so that the web engine never comes into the program.
    sheets.signIn = [&auth](QWidget *parent) -> QDialog * { return new ProcessSignInSheet(auth, parent); };
    sheets.claudeLogin = [&claudeLogin](QWidget *parent) -> QDialog * { return new ClaudeLoginSheet(claudeLogin, parent); };
    sheets.addIdentity = [&bookingLinks, server](QWidget *parent) -> QDialog * {
        return new AddIdentitySheet(bookingLinks, server.value_or(ServerClient::Options{}), parent);
    };
    sheets.settings = [&auth, server](QWidget *parent) -> QDialog * {
        return new SettingsSheet(auth, server.value_or(ServerClient::Options{}), parent);
    };
    return sheets;
}

QString MenuContentView::headerSubtitle(CalendarAccess::Status status, const QList<IdentityDTO> &identities,
                                        const std::optional<QString> &selectedIdentityId)
{
    switch (status) {
    case CalendarAccess::Status::Unknown:
    case CalendarAccess::Status::NotDetermined:
        return QStringLiteral("Not connected");
    case CalendarAccess::Status::Denied:
    case CalendarAccess::Status::Restricted:
        return QStringLiteral("Access denied");
    case CalendarAccess::Status::Authorized:
        break;
    }
    if (const std::optional<IdentityDTO> current = MenuViewState::currentIdentity(identities, selectedIdentityId))
        return current->label + middleDot + QStringLiteral("synced");
    if (!identities.isEmpty())
        return identities.first().label + middleDot + QStringLiteral("synced");
    return QStringLiteral("Calendar connected");
}

MenuContentView::MenuContentView(CalendarAccess &calendarAccess, SyncCoordinator &coordinator,
                                 BookingLinksStore &bookingLinks, CalendarSelectionStore &calendarSelection,
                                 ClaudeLoginStore &claudeLogin, AuthStore &auth, Preferences &preferences,
                                 QWidget *parent)
    : MenuContentView(calendarAccess, coordinator, bookingLinks, calendarSelection, claudeLogin, auth, preferences,
                      standardSheets(calendarSelection, coordinator, bookingLinks, claudeLogin, auth, preferences),
                      parent)
{
}

MenuContentView::MenuContentView(CalendarAccess &calendarAccess, SyncCoordinator &coordinator,
                                 BookingLinksStore &bookingLinks, CalendarSelectionStore &calendarSelection,
                                 ClaudeLoginStore &claudeLogin, AuthStore &auth, Preferences &preferences,
                                 Sheets sheets, QWidget *parent)
    : QWidget(parent)
    , m_calendarAccess(calendarAccess)
    , m_coordinator(coordinator)
    , m_bookingLinks(bookingLinks)
    , m_calendarSelection(calendarSelection)
    , m_claudeLogin(claudeLogin)
    , m_auth(auth)
    , m_preferences(preferences)
    , m_state(new MenuViewState(this))
{
    setFixedWidth(FloatingPanel::panelWidth);
    // The tint of every control in the column, and the type scale's size for those naming none.
    applyBrandTint(this);
    TypeScale::applyBase(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(10);

    m_header = new BrandHeader(QStringLiteral("Quorumdesk"), QStringLiteral("Not connected"), brandTealText(palette()), this);
    column->addWidget(m_header);

    m_checking = MenuStyle::label(QStringLiteral("Checking calendar access\u2026"), TypeScale::font(13),
                                  MenuStyle::secondary(palette()), this);
    column->addWidget(m_checking);

    m_grantCard = new PermissionCard(PermissionCard::Kind::Grant, this);
    column->addWidget(m_grantCard);
    m_deniedCard = new PermissionCard(PermissionCard::Kind::Denied, this);
    column->addWidget(m_deniedCard);
    // Both cards ask again through the calendar access dialog, which may be asked after a refusal.
    connect(m_grantCard, &PermissionCard::accessRequested, this, [this] { requestCalendarAccess(); });
    connect(m_deniedCard, &PermissionCard::accessRequested, this, [this] { requestCalendarAccess(); });

    m_sections = new QWidget(this);
    auto *sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(10);
    m_banner = new SyncBannerView(m_coordinator, m_sections);
    sections->addWidget(m_banner);
    m_mirrorCard = new MirrorBusyCard(m_preferences, m_coordinator, m_sections);
    sections->addWidget(m_mirrorCard);
    m_statusLines = new StatusLinesView(m_coordinator, m_sections);
    sections->addWidget(m_statusLines);
    m_tiles = new ActionTilesView(*m_state, m_sections);
    sections->addWidget(m_tiles);
    m_bookingPills = new BookingPillsView(m_bookingLinks, *m_state, bool(sheets.addIdentity), m_sections);
    sections->addWidget(m_bookingPills);
    sections->addWidget(divider(m_sections));
    m_accountRow = new AccountRowView(m_auth, *m_state, m_sections);
    sections->addWidget(m_accountRow);
    sections->addWidget(divider(m_sections));
    m_claudeRow = new ClaudeRowView(m_claudeLogin, *m_state, m_sections);
    sections->addWidget(m_claudeRow);
    sections->addWidget(divider(m_sections));
    m_helpRow = new HelpRowView(m_sections);
    sections->addWidget(m_helpRow);
    column->addWidget(m_sections);

    column->addWidget(divider(this));
    m_quit = new QPushButton(QStringLiteral("Quit"), this);
    // A plain button: its text alone, at the column's leading edge.
    m_quit->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    m_quit->setAutoDefault(false);
    m_quit->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_quit, 0, Qt::AlignLeft);
    // exit(), not quit(): quit() asks the windows to close first, and the panel only hides.
    const auto quitNow = [] { QCoreApplication::exit(0); };
    connect(m_quit, &QPushButton::clicked, qApp, quitNow, Qt::QueuedConnection);
    auto *quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quitKey->setContext(Qt::WindowShortcut);
    connect(quitKey, &QShortcut::activated, qApp, quitNow, Qt::QueuedConnection);

    // The sheets, in this order when several are asked for at once.
    m_sheets = new SheetPresenter(this);
    m_sheets->addSheet(
        QStringLiteral("calendars"), [this] { return m_state->showingCalendars(); },
        [this] { m_state->setShowingCalendars(false); }, sheets.calendars);
    m_sheets->addSheet(
        QStringLiteral("claudeLogin"), [this] { return m_state->showingClaudeLogin(); },
        [this] { m_state->setShowingClaudeLogin(false); }, sheets.claudeLogin);
    m_sheets->addSheet(
        QStringLiteral("signIn"), [this] { return m_auth.showingSignIn(); }, [this] { m_auth.setShowingSignIn(false); },
        sheets.signIn);
    m_sheets->addSheet(
        QStringLiteral("addIdentity"), [this] { return m_state->showingAddIdentity(); },
        [this] { m_state->setShowingAddIdentity(false); }, sheets.addIdentity);
    m_sheets->addSheet(
        QStringLiteral("settings"), [this] { return m_state->showingSettings(); },
        [this] { m_state->setShowingSettings(false); }, sheets.settings);
    // Testers can pin comments onto these sheets; the add-identity sheet has no comment layer. The
    // sign-in sheet is shown by the web helper, which lays the layer on it: comment mode goes
    // across both ways.
    connect(m_sheets, &SheetPresenter::presented, this, [this](const QString &name, QDialog *sheet) {
        // Opened from the tour before access is granted, the picker says why its list is empty.
        if (auto *picker = qobject_cast<CalendarPickerView *>(sheet))
            picker->setCalendarAccess(&m_calendarAccess);
        static const QHash<QString, QString> windowNames{{QStringLiteral("calendars"), QStringLiteral("CalendarPicker")},
                                                         {QStringLiteral("claudeLogin"), QStringLiteral("ClaudeLogin")},
                                                         {QStringLiteral("settings"), QStringLiteral("Settings")}};
        if (auto *signIn = qobject_cast<ProcessSignInSheet *>(sheet))
            shareCommentMode(signIn);
        else if (const auto found = windowNames.constFind(name); found != windowNames.constEnd())
            FeedbackOverlay::attach(sheet, *found);
    });
    connect(m_state, &MenuViewState::sheetFlagsChanged, m_sheets, &SheetPresenter::flagsChanged);
    connect(&m_auth, &AuthStore::showingSignInChanged, m_sheets, &SheetPresenter::flagsChanged);

    connect(&m_calendarAccess, &CalendarAccess::statusChanged, this, &MenuContentView::applyStatus);
    connect(&m_bookingLinks, &BookingLinksStore::identitiesChanged, this, &MenuContentView::updateHeader);
    connect(m_state, &MenuViewState::selectedIdentityIdChanged, this, &MenuContentView::updateHeader);
    applyStatus();
}

MenuContentView::~MenuContentView() = default;

QString MenuContentView::headerSubtitle() const
{
    return headerSubtitle(m_calendarAccess.status(), m_bookingLinks.identities(), m_state->selectedIdentityId());
}

void MenuContentView::updateHeader()
{
    if (QLabel *subtitle = m_header->subtitleLabel())
        subtitle->setText(headerSubtitle());
}

void MenuContentView::applyStatus()
{
    using Status = CalendarAccess::Status;
    const Status status = m_calendarAccess.status();
    m_checking->setVisible(status == Status::Unknown);
    m_grantCard->setVisible(status == Status::NotDetermined);
    m_deniedCard->setVisible(status == Status::Denied || status == Status::Restricted);
    m_sections->setVisible(status == Status::Authorized);
    m_mirrorCard->setActive(status == Status::Authorized);
    updateHeader();
}

void MenuContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ++m_screenGeneration;
    onScreen();
}

void MenuContentView::hideEvent(QHideEvent *event)
{
    // A run still on its way stops at its next step.
    ++m_screenGeneration;
    QWidget::hideEvent(event);
}

QCoro::Task<> MenuContentView::onScreen()
{
    const auto alive = aliveGuard(this);
    const quint64 generation = m_screenGeneration;
    auto stillOnScreen = [&] { return alive && alive->m_screenGeneration == generation; };

    co_await m_calendarAccess.refreshOnLaunch();
    if (!stillOnScreen())
        co_return;
    if (m_calendarAccess.status() == CalendarAccess::Status::Authorized)
        m_coordinator.start();
    co_await m_bookingLinks.refresh();
    if (!stillOnScreen())
        co_return;
    co_await m_claudeLogin.refresh();
    if (!stillOnScreen())
        co_return;
    emit onScreenFinished();
}

QCoro::Task<> MenuContentView::requestCalendarAccess()
{
    const auto alive = aliveGuard(this);
    co_await m_calendarAccess.requestAccess();
    if (!alive)
        co_return;
    if (m_calendarAccess.status() == CalendarAccess::Status::Authorized)
        m_coordinator.start();
}
