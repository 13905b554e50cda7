#include "shell/help_row_view.h"

#include "backend/app_config.h"
#include "feedback/feedback_controller.h"
#include "platform/file_manager.h"
#include "platform/url_opener.h"
#include "shell/menu_style.h"
#include "shell/update_controller.h"
#include "shell/updater.h"
#include "ui/brand.h"
#include "ui/type_scale.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace {

void openPage(const QUrl &url)
{
    // Pages and mail are ours, so a refusal cannot happen with a sound build setting; there is
    // nowhere in the menu to show one.
    if (url.isValid())
        (void)UrlOpener::open(url);
}

} // namespace

HelpRowView::HelpRowView(QWidget *parent)
    : HelpRowView(FeedbackController::shared(), parent)
{
}

HelpRowView::HelpRowView(FeedbackController &comments, QWidget *parent)
    : QWidget(parent)
    , m_comments(comments)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(MenuStyle::symbol(QStringLiteral("questionmark.circle"), 16, brandTealText(palette()), this), 0,
                   Qt::AlignVCenter);
    row->addWidget(MenuStyle::label(QStringLiteral("Help"), TypeScale::caption(QFont::Bold), QColor(), this), 0,
                   Qt::AlignVCenter);
    row->addStretch(1);

    m_button = new QToolButton(this);
    m_button->setText(QStringLiteral("Open\u2026"));
    m_button->setFont(TypeScale::caption());
    m_button->setAutoRaise(true);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_menu = new QMenu(m_button);
    m_button->setMenu(m_menu);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    m_menu->addAction(QStringLiteral("Check for updates\u2026"), this,
                      [] { Updater::shared().controller().checkForUpdates(); });
    m_tourDivider = m_menu->addSeparator();
    m_showTour = m_menu->addAction(QStringLiteral("Show welcome tour"), this, [this] {
        if (m_showTourAction)
            m_showTourAction();
    });
    m_restartTour = m_menu->addAction(QStringLiteral("Restart tour from the beginning"), this, [this] {
        if (m_restartTourAction)
            m_restartTourAction();
    });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Documentation"), this, [] { openPage(documentationPage()); });
    m_menu->addAction(QStringLiteral("Send feedback"), this, [] { openPage(contactPage()); });
    m_menu->addAction(QStringLiteral("Report a bug"), this, [] { openPage(bugReportMail()); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Reveal comments in the file manager"), this, [this] { revealComments(); });

    setTourActions({}, {});
}

QUrl HelpRowView::documentationPage()
{
    return AppConfig::sitePage(QStringLiteral("docs/"));
}

QUrl HelpRowView::contactPage()
{
    return AppConfig::sitePage(QStringLiteral("contact.html"));
}

QUrl HelpRowView::bugReportMail()
{
    QUrl mail(QStringLiteral("mailto:") + AppConfig::supportEmail());
    mail.setQuery(QStringLiteral("subject=Quorumdesk%20bug%20report"));
    return mail;
}

void HelpRowView::setTourActions(std::function<void()> showTour, std::function<void()> restartTour)
{
    m_showTourAction = std::move(showTour);
    m_restartTourAction = std::move(restartTour);
    const bool available = m_showTourAction && m_restartTourAction;
    m_showTour->setVisible(available);
    m_restartTour->setVisible(available);
    m_tourDivider->setVisible(available);
}

QAction *HelpRowView::action(const QString &text) const
{
    for (QAction *item : m_menu->actions()) {
        if (!item->isSeparator() && item->text().remove(QLatin1Char('&')) == text)
            return item;
    }
    return nullptr;
}

QCoro::Task<> HelpRowView::revealComments()
{
    const auto self = QPointer<HelpRowView>(this);
    co_await FileManager::revealFile(m_comments.logFilePath());
    if (!self)
        co_return;
    emit commentsRevealed();
}
