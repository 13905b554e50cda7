#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class FeedbackController;
class QAction;
class QMenu;
class QToolButton;

// The panel's Help line: one "Open…" menu with the update check, the welcome tour, the site's
// documentation and contact pages, a bug report by mail, and the folder of the comment log. Pages
// and mail go through the URL helper; the comment log is shown in the file manager.
class HelpRowView : public QWidget {
    Q_OBJECT
public:
    explicit HelpRowView(QWidget *parent = nullptr);
    // `comments` is the comment store whose log the reveal shows.
    explicit HelpRowView(FeedbackController &comments, QWidget *parent = nullptr);

    // The site's documentation and contact pages, and the bug-report message to the support mailbox.
    static QUrl documentationPage();
    static QUrl contactPage();
    static QUrl bugReportMail();
    // The two tour items appear once they have something to open; until then they are hidden.
    void setTourActions(std::function<void()> showTour, std::function<void()> restartTour);

    QToolButton *menuButton() const { return m_button; }
    QMenu *menu() const { return m_menu; }
    // The menu's item with this text (without the "&" marks), or null.
    QAction *action(const QString &text) const;

    // "Reveal comments in the file manager".
    QCoro::Task<> revealComments();

signals:
    // The file manager (or the folder fallback) was asked (tests wait for it).
    void commentsRevealed();

private:
    FeedbackController &m_comments;
    QToolButton *m_button;
    QMenu *m_menu;
    QAction *m_showTour;
    QAction *m_restartTour;
    QAction *m_tourDivider;
    std::function<void()> m_showTourAction;
    std::function<void()> m_restartTourAction;
};
