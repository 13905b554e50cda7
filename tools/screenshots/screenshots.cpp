// Makes the documentation's screenshots from the real program: the application delegate with its
// own stores, signed in through the sign-in page of a development backend running in this process,
// over a folder of sample calendars. Each window and sheet is driven the way a user would drive it
// into the state shown, then grabbed. scripts/screenshots.sh runs it once per palette on a virtual
// display with a private session bus and keyring.
//
// Usage: quorumdesk-screenshots OUTPUT_FOLDER light|dark

#include "backend/auth_store.h"
#include "calendar/calendar_access_dialog.h"
#include "devserver/dev_polls.h"
#include "devserver/dev_server.h"
#include "eventtypes/config_window.h"
#include "eventtypes/event_config_view.h"
#include "eventtypes/proposal_view.h"
#include "eventtypes/proposal_window.h"
#include "eventtypes/week_slot_picker.h"
#include "feedback/feedback_overlay.h"
#include "feedback/feedback_text_editor.h"
#include "polls/announce_sheet.h"
#include "polls/existing_polls_view.h"
#include "polls/followup_sheet.h"
#include "polls/nudge_sheet.h"
#include "polls/poll_create_view.h"
#include "polls/poll_detail_view.h"
#include "polls/poll_list_store.h"
#include "polls/poll_view.h"
#include "polls/poll_window.h"
#include "settings/claude_login_sheet.h"
#include "settings/settings_sheet.h"
#include "shell/account_row_view.h"
#include "shell/action_tiles_view.h"
#include "shell/add_identity_sheet.h"
#include "shell/app_delegate.h"
#include "eventtypes/booking_links_store.h"
#include "shell/floating_panel.h"
#include "shell/menu_content_view.h"
#include "shell/menu_view_state.h"
#include "shell/permission_card.h"
#include "welcome/chapter_content_view.h"
#include "welcome/concierge_input.h"
#include "welcome/concierge_sidebar.h"
#include "welcome/welcome_store.h"
#include "welcome/welcome_view.h"
#include "welcome/welcome_window.h"
#include "ui/elided_label.h"
#include "ui/type_scale.h"
#include "ui/window_host.h"
#include "web/sign_in_sheet.h"
#include "web/web_profile.h"
#include "tools/sample_calendars/sample_calendars.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdlib>
#include <functional>
#include <tuple>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

[[noreturn]] void giveUp(const QString &what)
{
    QTextStream(stderr) << "screenshots: gave up: " << what << Qt::endl;
    std::exit(1);
}

// Checks often: QTest::qWaitFor may spend its whole time-out in one round of events, and a state
// shown for a moment (a sheet's result before it closes) would pass unseen.
void waitUntil(const std::function<bool()> &condition, const QString &what, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            giveUp(QStringLiteral("waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
}

// Lets layouts, timers and repaints settle before a grab.
void settle(int ms = 400)
{
    QTest::qWait(ms);
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2d, 0x31), base(0x1f, 0x21, 0x24), text(0xe8, 0xea, 0xed), mid(0x3a, 0x3d, 0x42);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, mid);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0xa0, 0xa6));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, mid);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4d, 0x52));
    p.setColor(QPalette::Midlight, QColor(0x42, 0x45, 0x4a));
    p.setColor(QPalette::Mid, QColor(0x33, 0x35, 0x39));
    p.setColor(QPalette::Dark, QColor(0x18, 0x19, 0x1b));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2d, 0x9a, 0xb9));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x7c, 0xc8, 0xdc));
    p.setColor(QPalette::LinkVisited, QColor(0xb0, 0x9c, 0xe0));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x84, 0x8a));
    return p;
}

class Shots {
public:
    Shots(QString folder, QString palette, DevServer &server)
        : m_folder(std::move(folder))
        , m_palette(std::move(palette))
        , m_server(server)
    {
    }

    void run();

private:
    // Output.
    void save(const QImage &image, const QString &name);
    void saveWidget(QWidget *widget, const QString &name) { save(widget->grab().toImage(), name); }
    // A window-modal sheet where it stands over its window, on a plain backdrop.
    void saveSheetOver(QWidget *parent, QWidget *sheet, const QString &name);

    MenuContentView *menu() const { return qobject_cast<MenuContentView *>(m_delegate->panel()->content()); }
    QDialog *waitForSheet(const QString &name);
    void finishSheet(QDialog *sheet);
    template<typename T>
    T *child(QWidget *parent, const QString &what);
    // The web helper shows the sign-in sheet in a process of its own, beyond this program's
    // grab(): the same sheet, on a browser profile of its own, stands in its place here, and hands
    // its session to the program as the helper would.
    SignInSheet *pageSheetFor(QDialog *sheet);

    // The steps, in the order a new user meets them.
    void launch();
    void signInSheetAndAccess();
    void answerAccessDialog(const QString &answer, const QString &shot);
    void signInThroughThePage();
    void panelSheets();
    void eventTypes();
    void proposals();
    void polls();
    void pollSheets();
    // The poll's detail as shown now: a reload after a send may put a new view in its place.
    PollDetailView *shownDetail();
    void welcome();
    void feedback();

    QString m_folder;
    QString m_palette;
    DevServer &m_server;
    std::unique_ptr<AppDelegate> m_delegate;
    QNetworkAccessManager m_network;
    QTemporaryDir m_pageProfileFolder;
    std::unique_ptr<WebProfile> m_pageProfile;
    qint64 m_pollId = 0;
    QStringList m_log;

public:
    std::unique_ptr<AppDelegate> takeDelegate() { return std::move(m_delegate); }
};

void Shots::save(const QImage &image, const QString &name)
{
    const QString path = QStringLiteral("%1/%2-%3.png").arg(m_folder, name, m_palette);
    if (image.isNull() || !image.save(path))
        giveUp(QStringLiteral("saving ") + path);
    out() << "  " << QDir::current().relativeFilePath(path) << Qt::endl;
}

void Shots::saveSheetOver(QWidget *parent, QWidget *sheet, const QString &name)
{
    settle();
    sheet->raise();
    settle(200);
    const QRect parentArea = parent->frameGeometry();
    const QRect sheetArea = sheet->frameGeometry();
    const QRect all = parentArea.united(sheetArea).adjusted(-24, -24, 24, 24);
    const qreal ratio = parent->devicePixelRatioF();
    QImage image((QSizeF(all.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(m_palette == QLatin1String("dark") ? QColor(0x12, 0x13, 0x15) : QColor(0xc9, 0xcd, 0xd3));
    QPainter painter(&image);
    painter.drawPixmap(parentArea.topLeft() - all.topLeft(), parent->grab());
    // The sheet's window is the one a desktop shades the parent under; a light veil says the same.
    painter.fillRect(QRect(parentArea.topLeft() - all.topLeft(), parentArea.size()), QColor(0, 0, 0, 40));
    // grab(), not the screen: the virtual display shows no web content, which the web view
    // renders for grab() all the same.
    painter.drawPixmap(sheetArea.topLeft() - all.topLeft(), sheet->grab());
    painter.setPen(QColor(0, 0, 0, 70));
    painter.drawRect(QRect(sheetArea.topLeft() - all.topLeft(), sheetArea.size()).adjusted(0, 0, -1, -1));
    painter.end();
    save(image, name);
}

template<typename T>
T *Shots::child(QWidget *parent, const QString &what)
{
    T *found = parent->findChild<T *>();
    if (!found)
        giveUp(QStringLiteral("finding ") + what);
    return found;
}

SignInSheet *Shots::pageSheetFor(QDialog *sheet)
{
    if (!m_pageProfile)
        m_pageProfile = std::make_unique<WebProfile>(m_pageProfileFolder.path());
    auto *page = new SignInSheet(*m_pageProfile, m_delegate->panel());
    applyBrandTint(page);
    TypeScale::applyBase(page);
    AuthStore &auth = m_delegate->auth();
    QObject::connect(page, &SignInSheet::signedIn, &auth, [&auth](const QString &token, const std::optional<QString> &email) {
        auth.signIn(token, email);
        auth.setShowingSignIn(false);
    });
    page->move(sheet->pos());
    page->open();
    return page;
}

QDialog *Shots::waitForSheet(const QString &name)
{
    waitUntil([&] { return menu()->sheets().current() && menu()->sheets().currentName() == name; },
              QStringLiteral("the %1 sheet").arg(name));
    QDialog *sheet = menu()->sheets().current();
    waitUntil([&] { return sheet->isVisible(); }, QStringLiteral("the %1 sheet on screen").arg(name));
    settle();
    return sheet;
}

void Shots::finishSheet(QDialog *sheet)
{
    QPointer<QDialog> gone(sheet);
    sheet->reject();
    waitUntil([&] { return !gone || !gone->isVisible(); }, QStringLiteral("a sheet to close"));
    settle(200);
}

void Shots::run()
{
    launch();
    signInSheetAndAccess();
    signInThroughThePage();
    panelSheets();
    eventTypes();
    proposals();
    polls();
    welcome();
    feedback();
    for (const QString &line : std::as_const(m_log))
        out() << line << Qt::endl;
}

void Shots::launch()
{
    AppDelegate::Options options;
    options.useTray = false; // the virtual display has no tray; the panel is opened directly
    m_delegate = std::make_unique<AppDelegate>(options);
    QSignalSpy finished(m_delegate.get(), &AppDelegate::launchTaskFinished);
    m_delegate->applicationDidFinishLaunching();
    waitUntil([&] { return finished.count() > 0; }, QStringLiteral("the launch task"));
    // A first launch opens the tour; it is shown later, from its own step.
    waitUntil([] { return WelcomeWindow::shared().window() && WelcomeWindow::shared().window()->isVisible(); },
              QStringLiteral("the tour at first launch"));
    WelcomeWindow::shared().window()->close();
    m_delegate->showPanel();
    waitUntil([&] { return m_delegate->panel() && m_delegate->panel()->isVisible(); }, QStringLiteral("the panel"));
}

void Shots::signInSheetAndAccess()
{
    // Without a session the launch task asks for a sign-in: the sheet opens over the panel.
    QDialog *helperSheet = waitForSheet(QStringLiteral("signIn"));
    SignInSheet *sheet = pageSheetFor(helperSheet);
    auto *web = child<QWebEngineView>(sheet, QStringLiteral("the sign-in page"));
    waitUntil(
        [&] {
            bool ready = false;
            bool answered = false;
            web->page()->runJavaScript(QStringLiteral("!!document.getElementById('email')"), 0, [&](const QVariant &value) {
                ready = value.toBool();
                answered = true;
            });
            (void)QTest::qWaitFor([&] { return answered; }, 2000);
            return ready;
        },
        QStringLiteral("the sign-in page"), 60000);
    settle(800);
    saveSheetOver(m_delegate->panel(), sheet, QStringLiteral("sign-in-sheet"));

    // "Cancel": the panel as a new user sees it, signed out, calendar access not yet asked.
    sheet->cancelButton()->click();
    delete sheet;
    finishSheet(helperSheet);
    waitUntil([&] { return !menu()->sheets().current(); }, QStringLiteral("the sign-in sheet to close"));
    waitUntil([&] { return menu()->grantCard()->isVisible(); }, QStringLiteral("the calendar access card"));
    settle();
    saveWidget(m_delegate->panel(), QStringLiteral("panel-calendar-access-needed"));

    // "Grant Calendar Access" asks in a dialog; "Don't Allow" gives the denied card, whose button
    // asks again; "Allow" then.
    menu()->grantCard()->button()->click();
    answerAccessDialog(QStringLiteral("Don't Allow"), QStringLiteral("calendar-access-dialog"));
    waitUntil([&] { return menu()->deniedCard()->isVisible(); }, QStringLiteral("the access denied card"));
    settle();
    m_delegate->panel()->adjustSize();
    settle();
    saveWidget(m_delegate->panel(), QStringLiteral("panel-calendar-access-denied"));
    menu()->deniedCard()->button()->click();
    answerAccessDialog(QStringLiteral("Allow"), QString());
    waitUntil([&] { return menu()->sections()->isVisible(); }, QStringLiteral("the panel's sections after the grant"));
    settle(800);
    m_delegate->panel()->adjustSize();
    settle();
    saveWidget(m_delegate->panel(), QStringLiteral("panel-signed-out"));
}

void Shots::answerAccessDialog(const QString &answer, const QString &shot)
{
    QDialog *dialog = nullptr;
    waitUntil(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String(CalendarAccessDialog::objectName) && widget->isVisible())
                    dialog = qobject_cast<QDialog *>(widget);
            }
            return dialog != nullptr;
        },
        QStringLiteral("the calendar access dialog"));
    if (!shot.isEmpty()) {
        // A window of its own (not a sheet of the panel): where it opens is the desktop's choice.
        settle();
        saveWidget(dialog, shot);
    }
    QPushButton *button = nullptr;
    for (QPushButton *candidate : dialog->findChildren<QPushButton *>()) {
        if (candidate->text() == answer)
            button = candidate;
    }
    if (!button)
        giveUp(QStringLiteral("the access dialog's button ") + answer);
    button->click();
}

void Shots::signInThroughThePage()
{
    // The account row's "Sign in" opens the sheet again; the user types an address and continues.
    menu()->accountRow()->signInButton()->click();
    QDialog *helperSheet = waitForSheet(QStringLiteral("signIn"));
    SignInSheet *sheet = pageSheetFor(helperSheet);
    auto *web = child<QWebEngineView>(sheet, QStringLiteral("the sign-in page"));
    waitUntil(
        [&] {
            bool ready = false;
            bool answered = false;
            web->page()->runJavaScript(QStringLiteral("!!document.getElementById('email')"), 0, [&](const QVariant &value) {
                ready = value.toBool();
                answered = true;
            });
            (void)QTest::qWaitFor([&] { return answered; }, 2000);
            return ready;
        },
        QStringLiteral("the sign-in page"), 60000);
    web->page()->runJavaScript(QStringLiteral("document.getElementById('email').value = 'ann.lee@example.com';"
                                              "document.getElementById('sign-in').submit();"));
    AuthStore &auth = m_delegate->auth();
    waitUntil([&] { return auth.jwt().has_value(); }, QStringLiteral("the sign-in to finish"), 30000);
    waitUntil([&] { return !menu()->sheets().current(); }, QStringLiteral("the sign-in sheet to close"));
    delete sheet;
    m_log << QStringLiteral("Signed in through the sign-in page as %1.").arg(auth.email().value_or(QStringLiteral("?")));

    // The identities and the Claude status load when the panel comes on screen.
    m_delegate->panel()->hide();
    settle(200);
    m_delegate->showPanel();
    waitUntil([&] { return !m_delegate->bookingLinks().identities().isEmpty(); }, QStringLiteral("the identities"));
    settle(1200);
    m_delegate->panel()->adjustSize();
    settle();
    saveWidget(m_delegate->panel(), QStringLiteral("panel-signed-in"));
}

void Shots::panelSheets()
{
    MenuViewState &state = menu()->state();
    FloatingPanel *panel = m_delegate->panel();

    // Calendars (the tile of that name raises this flag).
    state.setShowingCalendars(true);
    QDialog *picker = waitForSheet(QStringLiteral("calendars"));
    saveSheetOver(panel, picker, QStringLiteral("calendar-picker"));
    if (auto *done = picker->findChild<QPushButton *>(QStringLiteral("done")))
        done->click();
    else
        finishSheet(picker);
    waitUntil([&] { return !menu()->sheets().current(); }, QStringLiteral("the picker to close"));

    // Settings, as loaded; then with the AI key saved (the poll drafts below need it).
    state.setShowingSettings(true);
    auto *settings = qobject_cast<SettingsSheet *>(waitForSheet(QStringLiteral("settings")));
    if (!settings)
        giveUp(QStringLiteral("the settings sheet's type"));
    waitUntil([&] { return !settings->isLoading() && settings->me().has_value(); }, QStringLiteral("the account to load"));
    settle();
    saveSheetOver(panel, settings, QStringLiteral("settings-sheet"));
    QTest::keyClicks(settings->keyField(), QStringLiteral("sk-ant-api03-screenshot-example-key"));
    settings->saveKeyButton()->click();
    waitUntil([&] { return !settings->isSavingKey() && settings->keyStatus().has_value(); }, QStringLiteral("the key to save"));
    settle();
    saveSheetOver(panel, settings, QStringLiteral("settings-sheet-key-saved"));
    m_log << QStringLiteral("Settings: %1").arg(settings->keyStatus().value_or(QString()));
    finishSheet(settings);

    // Claude login: started, with the login address shown and a code typed.
    state.setShowingClaudeLogin(true);
    auto *claude = qobject_cast<ClaudeLoginSheet *>(waitForSheet(QStringLiteral("claudeLogin")));
    if (!claude)
        giveUp(QStringLiteral("the Claude login sheet's type"));
    waitUntil([&] { return claude->startButton()->isVisible() && claude->startButton()->isEnabled(); },
              QStringLiteral("the Claude login's start button"));
    claude->startButton()->click();
    waitUntil([&] { return claude->urlRow()->isVisible(); }, QStringLiteral("the Claude login address"));
    QTest::keyClicks(claude->codeField(), QStringLiteral("dev-claude-code-1234"));
    settle();
    saveSheetOver(panel, claude, QStringLiteral("claude-login-sheet"));
    finishSheet(claude);
    waitUntil([&] { return !menu()->sheets().current(); }, QStringLiteral("the Claude login sheet to close"));

    // Add identity, its form filled in.
    state.setShowingAddIdentity(true);
    auto *add = qobject_cast<AddIdentitySheet *>(waitForSheet(QStringLiteral("addIdentity")));
    if (!add)
        giveUp(QStringLiteral("the add-identity sheet's type"));
    QTest::keyClicks(add->labelField(), QStringLiteral("Consulting"));
    settle();
    saveSheetOver(panel, add, QStringLiteral("add-identity-sheet"));
    finishSheet(add);
    waitUntil([&] { return !menu()->sheets().current(); }, QStringLiteral("the add-identity sheet to close"));
    panel->hide();
}

void Shots::eventTypes()
{
    emit menu()->actionGrid()->eventTypesRequested();
    waitUntil([] { return ConfigWindow::shared().window() && ConfigWindow::shared().window()->isVisible(); },
              QStringLiteral("the event types window"));
    EventConfigView *view = ConfigWindow::shared().view();
    waitUntil([&] { return view->list()->topLevelItemCount() > 0; }, QStringLiteral("the event type list"));
    // The first event type of the first identity.
    QTreeWidgetItem *identity = view->list()->topLevelItem(0);
    QTreeWidgetItem *first = identity->childCount() > 0 ? identity->child(0) : identity;
    view->list()->setCurrentItem(first);
    waitUntil([&] { return view->form() != nullptr; }, QStringLiteral("the event type form"));
    settle(800);
    saveWidget(ConfigWindow::shared().window(), QStringLiteral("event-types-window"));
    ConfigWindow::shared().window()->close();
}

void Shots::proposals()
{
    emit menu()->actionGrid()->proposeTimesRequested();
    waitUntil([] { return ProposalWindow::shared().window() && ProposalWindow::shared().window()->isVisible(); },
              QStringLiteral("the proposal window"));
    ProposalView *view = ProposalWindow::shared().view();
    waitUntil([&] { return view->event().has_value(); }, QStringLiteral("the proposal's event type"));
    WeekSlotPicker &picker = view->picker();
    picker.showNextWeek();
    waitUntil([&] { return !picker.busyEvents().isEmpty(); }, QStringLiteral("next week's busy events"));
    const QDateTime monday = picker.weekStart();
    for (const auto &[day, hour, minute] : {std::tuple{0, 9, 0}, std::tuple{1, 11, 0}, std::tuple{2, 15, 30}, std::tuple{3, 10, 0}})
        picker.handleTap(monday.addDays(day).addSecs(hour * 3600 + minute * 60));
    settle(800);
    saveWidget(ProposalWindow::shared().window(), QStringLiteral("proposal-window"));
    ProposalWindow::shared().window()->close();
}

void Shots::polls()
{
    emit menu()->actionGrid()->runPollRequested();
    waitUntil([] { return PollWindow::shared().window() && PollWindow::shared().window()->isVisible(); },
              QStringLiteral("the poll window"));
    PollView *view = PollWindow::shared().view();
    auto *form = qobject_cast<PollCreateView *>(view->createView());
    if (!form)
        giveUp(QStringLiteral("the new-poll form"));
    waitUntil([&] { return form->identityPicker()->count() > 0; }, QStringLiteral("the poll form's identities"));

    // The new-poll form as filled in: title, agenda, three times next week and two invitees.
    QTest::keyClicks(form->titleField(), QStringLiteral("Q3 planning kickoff"));
    QTest::keyClicks(form->descriptionField(), QStringLiteral("Agenda: roadmap, staffing, dates."));
    WeekSlotPicker &picker = form->picker();
    picker.showNextWeek();
    waitUntil([&] { return !picker.busyEvents().isEmpty(); }, QStringLiteral("the poll form's busy events"));
    const QDateTime monday = picker.weekStart();
    picker.handleTap(monday.addSecs(9 * 3600));
    picker.handleTap(monday.addDays(1).addSecs(11 * 3600));
    picker.handleTap(monday.addDays(3).addSecs(11 * 3600 + 1800));
    const QList<std::pair<QString, QString>> invitees{{QStringLiteral("Bo Lind"), QStringLiteral("bo@example.org")},
                                                      {QStringLiteral("Cy Park"), QStringLiteral("cy@example.org")},
                                                      {QStringLiteral("Dee Ross"), QStringLiteral("dee@example.org")},
                                                      {QStringLiteral("Eli Moss"), QStringLiteral("eli@example.org")}};
    for (const auto &[name, email] : invitees) {
        QTest::keyClicks(form->inviteeNameField(), name);
        QTest::keyClicks(form->inviteeEmailField(), email);
        form->addInviteeButton()->click();
        settle(100);
    }
    settle(600);
    saveWidget(PollWindow::shared().window(), QStringLiteral("polls-new-poll-form"));

    // Create it, then three of the four invitees vote on the poll's public page (the backend's vote route).
    PollListStore &pollList = PollWindow::shared().view()->store();
    form->createButton()->click();
    waitUntil([&] { return pollList.mode() == PollListStore::Mode::Existing && pollList.selectedPollId(); },
              QStringLiteral("the poll to be created"));
    m_pollId = *pollList.selectedPollId();
    const QStringList pollSlots = DevPolls::of(m_server).poll(m_pollId)->slotList;
    const QList<std::pair<int, QList<int>>> votes{{0, {0, 1}}, {1, {1, 2}}, {2, {1}}};
    for (const auto &[voter, yes] : votes) {
        QJsonArray yesSlots;
        for (int i : yes)
            yesSlots.append(pollSlots.value(i));
        QNetworkRequest request(m_server.baseUrl().resolved(QUrl(QStringLiteral("/dev/polls/%1/vote").arg(m_pollId))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{QStringLiteral("name"), invitees.at(voter).first},
                               {QStringLiteral("email"), invitees.at(voter).second},
                               {QStringLiteral("yesSlots"), yesSlots}};
        std::unique_ptr<QNetworkReply> reply(m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        waitUntil([&] { return reply->isFinished(); }, QStringLiteral("a vote"));
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            giveUp(QStringLiteral("a vote was refused: ") + QString::fromUtf8(reply->readAll()));
    }

    // The poll's detail with its votes.
    view->modeGroup()->button(1)->click();
    view->refreshButton()->click();
    waitUntil([&] { return view->existingView() && view->store().polls().size() > 0; }, QStringLiteral("the poll list"));
    view->store().setSelectedPollId(m_pollId);
    PollDetailView *detail = nullptr;
    waitUntil(
        [&] {
            detail = view->existingView()->detail();
            return detail && detail->showsPoll() && detail->responsesHeading().contains(QLatin1Char('3'));
        },
        QStringLiteral("the poll's detail with three votes"), 30000);
    settle(800);
    saveWidget(PollWindow::shared().window(), QStringLiteral("polls-detail-with-votes"));
    pollSheets();
}

PollDetailView *Shots::shownDetail()
{
    PollDetailView *detail = nullptr;
    waitUntil(
        [&] {
            ExistingPollsView *existing = PollWindow::shared().view()->existingView();
            detail = existing ? existing->detail() : nullptr;
            return detail && detail->showsPoll();
        },
        QStringLiteral("the poll's detail"));
    return detail;
}

void Shots::pollSheets()
{
    QWidget *window = PollWindow::shared().window();
    const auto waitForResult = [&](QPointer<ComposeSheet> sheet, const QString &what) {
        // The result shows while the sheet waits to close; an error once the send is over.
        waitUntil(
            [&] {
                return sheet
                    && (!sheet->resultLabel()->text().isEmpty() || (!sheet->isSending() && !sheet->errorLabel()->text().isEmpty()));
            },
            what + QStringLiteral(" to be sent"), 30000);
        m_log << QStringLiteral("%1: %2%3").arg(what, sheet->resultLabel()->text(), sheet->errorLabel()->text());
    };

    // Nudge, with an AI draft that also suggests another time.
    QPointer<PollDetailView> detail = shownDetail();
    detail->openNudge();
    waitUntil([&] { return detail && detail->nudgeSheet() && detail->nudgeSheet()->isVisible(); }, QStringLiteral("the nudge sheet"));
    QPointer<NudgeSheet> nudge = detail->nudgeSheet();
    nudge->guidanceEditor()->setPlainText(QStringLiteral("Evenings work too if daytime is hard."));
    nudge->aiButton()->click();
    waitUntil([&] { return !nudge->generating() && !nudge->bodyEditor()->toPlainText().isEmpty(); }, QStringLiteral("the nudge draft"));
    saveSheetOver(window, nudge, QStringLiteral("polls-nudge-sheet"));
    nudge->sendButton()->click();
    waitForResult(nudge.data(), QStringLiteral("Nudge"));
    waitUntil([&] { return !nudge || !nudge->isVisible(); }, QStringLiteral("the nudge sheet to close"));

    // A follow-up with a shared document.
    detail = shownDetail();
    detail->openFollowup();
    waitUntil([&] { return detail && detail->followupSheet() && detail->followupSheet()->isVisible(); }, QStringLiteral("the follow-up sheet"));
    QPointer<FollowupSheet> followup = detail->followupSheet();
    QTest::keyClicks(followup->docUrlField(), QStringLiteral("https://docs.google.com/document/d/1AbCdEf/edit"));
    followup->guidanceEditor()->setPlainText(QStringLiteral("Please add your agenda items before Monday."));
    followup->aiButton()->click();
    waitUntil([&] { return !followup->generating() && !followup->bodyEditor()->toPlainText().isEmpty(); },
              QStringLiteral("the follow-up draft"));
    saveSheetOver(window, followup, QStringLiteral("polls-follow-up-sheet"));
    followup->sendButton()->click();
    waitForResult(followup.data(), QStringLiteral("Follow-up"));
    waitUntil([&] { return !followup || !followup->isVisible(); }, QStringLiteral("the follow-up sheet to close"));

    // Close on the favourite time and announce it.
    detail = shownDetail();
    detail->openAnnounce();
    waitUntil([&] { return detail && detail->announceSheet() && detail->announceSheet()->isVisible(); }, QStringLiteral("the announce sheet"));
    QPointer<AnnounceSheet> announce = detail->announceSheet();
    announce->guidanceEditor()->setPlainText(QStringLiteral("Thanks for voting, see you there!"));
    announce->aiButton()->click();
    waitUntil([&] { return !announce->generating() && !announce->bodyEditor()->toPlainText().isEmpty(); },
              QStringLiteral("the announcement draft"));
    saveSheetOver(window, announce, QStringLiteral("polls-close-and-announce-sheet"));
    announce->sendButton()->click();
    waitForResult(announce.data(), QStringLiteral("Close & announce"));
    waitUntil([&] { return !announce || !announce->isVisible(); }, QStringLiteral("the announce sheet to close"));
}

void Shots::welcome()
{
    // The tour from Help: a chapter page, then the assistant answering a suggested question.
    m_delegate->welcomeStore().setCurrent(WelcomeChapter::GroupPolls);
    m_delegate->showWelcome();
    waitUntil([] { return WelcomeWindow::shared().window() && WelcomeWindow::shared().window()->isVisible(); },
              QStringLiteral("the tour window"));
    settle(800);
    saveWidget(WelcomeWindow::shared().window(), QStringLiteral("welcome-chapter-page"));

    WelcomeView *view = WelcomeWindow::shared().view();
    if (!view->concierge()->isVisible())
        view->conciergeButton()->click();
    waitUntil([&] { return view->concierge()->isVisible() && !view->concierge()->suggestionButtons().isEmpty(); },
              QStringLiteral("the assistant"));
    view->concierge()->suggestionButtons().first()->click();
    waitUntil([&] { return view->concierge()->bubbleTexts().size() >= 2 && !view->concierge()->thinkingRow()->isVisible(); },
              QStringLiteral("the assistant's answer"), 30000);
    settle(800);
    saveWidget(WelcomeWindow::shared().window(), QStringLiteral("welcome-concierge-chat"));
    WelcomeWindow::shared().window()->close();
}

void Shots::feedback()
{
    // Comment mode from the tab at the poll window's edge, and a pin placed on the tally.
    QWidget *window = PollWindow::shared().window();
    window->show();
    window->raise();
    settle(400);
    FeedbackOverlay *overlay = FeedbackOverlay::of(window);
    if (!overlay)
        giveUp(QStringLiteral("the poll window's comment layer"));
    overlay->tab()->click();
    settle(200);
    overlay->handleTap(QPointF(overlay->width() * 0.55, overlay->height() * 0.32));
    waitUntil([&] { return overlay->bubble() && overlay->bubble()->isVisible(); }, QStringLiteral("the comment bubble"));
    QTest::keyClicks(overlay->editor(), QStringLiteral("The winning time should stand out more"));
    QTest::keyClick(overlay->editor(), Qt::Key_Return, Qt::ControlModifier);
    waitUntil([&] { return !overlay->bubble()->isVisible(); }, QStringLiteral("the comment to be saved"));
    settle(300);
    saveWidget(window, QStringLiteral("feedback-comment-mode"));
    overlay->tab()->click();
    window->close();
}

} // namespace

int main(int argc, char *argv[])
{
    // As the web helper does: the callback scheme registered, and the web engine sharing its OpenGL
    // context with the windows.
    WebProfile::prepareBeforeApplication();
    if (argc != 3 || (qstrcmp(argv[2], "light") != 0 && qstrcmp(argv[2], "dark") != 0)) {
        QTextStream(stderr) << "usage: quorumdesk-screenshots OUTPUT_FOLDER light|dark" << Qt::endl;
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString palette = QString::fromLatin1(argv[2]);
    QDir().mkpath(folder);

    // The sample calendars and the backend come first: the program reads their addresses at start.
    QTemporaryDir calendars;
    if (const Result<void> written = writeSampleCalendars(calendars.path()); !written)
        giveUp(written.error().text);
    qputenv("QUORUMDESK_CALENDAR_ROOT", calendars.path().toLocal8Bit());

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorumdesk"));
    QApplication::setApplicationName(QStringLiteral("Quorumdesk"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette == QLatin1String("dark") ? darkPalette() : QApplication::style()->standardPalette());

    DevServer server;
    if (!server.listen(0))
        giveUp(QStringLiteral("starting the development backend"));
    const QByteArray url = server.baseUrl().toString().toUtf8();
    qputenv("QUORUMDESK_SERVER_URL", url);
    qputenv("QUORUMDESK_SITE_URL", url);

    out() << "Screenshots (" << palette << " palette) against " << server.baseUrl().toString() << ":" << Qt::endl;
    Shots shots(folder, palette, server);
    std::unique_ptr<AppDelegate> delegate;
    QTimer::singleShot(0, &app, [&] {
        shots.run();
        delegate = shots.takeDelegate();
        // Ends as the program's Quit does.
        AppDelegate::quit();
    });
    return app.exec();
}
