#pragma once

#include "welcome/chapter_content.h"
#include "welcome/welcome_chapter.h"
#include "welcome/welcome_reach.h"
#include "welcome/welcome_store.h"

#include <QHash>
#include <QList>
#include <QWidget>

class CalendarSelectionStore;
class ChapterContentView;
class ConciergeSidebar;
class Preferences;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class TourSidebarRow;
class TourTrackCard;

// The content of the tour window: the sidebar with the chapters (the ones behind marked done) and
// the "Show on launch" switch; the current chapter's page, or the choice of a track, above the
// navigation footer; and the concierge panel while it is shown. All tour state lives in the
// WelcomeStore; this view shows it, moves it, and carries out the pages' calls to action.
//
// Return moves on like the forward button, unless a control that takes Return (the concierge's
// field) has the focus.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    struct TrackInfo {
        QString symbol;
        QString title;
        QString subtitle;
    };
    static TrackInfo trackInfo(WelcomeStore::TrackChoice choice);

    WelcomeView(WelcomeStore &store, CalendarSelectionStore &calendarSelection, Preferences &preferences,
                WelcomeReach reach, QWidget *parent = nullptr);
    ~WelcomeView() override;

    // The current chapter's position in the visible chapters; 0 when it is not among them.
    int currentIndex() const;
    // Whether a call to action can be carried out in this program as built.
    bool canHandle(const ChapterContent::CTA::Action &action) const;
    // Carries out a page's call to action.
    void handleCTA(const ChapterContent::CTA::Action &action);
    // Copies the booking link of the first identity's first event type; does nothing without one.
    void copyFirstBookingLink();
    // The forward button's action: finish on the last visible chapter, else move on.
    void forward();

    QLabel *progressLabel() const { return m_progress; }
    QCheckBox *showOnLaunch() const { return m_showOnLaunch; }
    // The rows of the chapters, in tour order; the rows of hidden chapters are hidden.
    QList<QAbstractButton *> sidebarRows() const;
    // Whether the sidebar marks a chapter done / current.
    bool rowIsDone(WelcomeChapter chapter) const;
    bool rowIsCurrent(WelcomeChapter chapter) const;
    // The page now shown: null on the track picker.
    ChapterContentView *page() const { return m_page; }
    // The widget under the page (the switch cards), or null.
    QWidget *inlineExtras() const { return m_extras; }
    // The track picker's cards and button (null unless the picker is shown).
    QList<QAbstractButton *> trackCards() const;
    QPushButton *continueButton() const { return m_continue; }
    QAbstractButton *skipButton() const { return m_skip; }
    QAbstractButton *conciergeButton() const { return m_conciergeToggle; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *forwardButton() const { return m_forward; }
    ConciergeSidebar *concierge() const { return m_concierge; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildFooter();
    void rebuildPage();
    QWidget *buildTrackPicker(QWidget *parent);
    QWidget *buildInlineExtras(WelcomeChapter chapter, QWidget *parent);
    void refreshSidebar();
    void refreshFooter();
    void refreshTracks();
    void refreshConcierge();
    void closeWindow();

    WelcomeStore &m_store;
    CalendarSelectionStore &m_calendarSelection;
    Preferences &m_preferences;
    WelcomeReach m_reach;

    QLabel *m_progress = nullptr;
    QCheckBox *m_showOnLaunch = nullptr;
    QHash<WelcomeChapter, TourSidebarRow *> m_rows;
    QScrollArea *m_pageScroll = nullptr;
    ChapterContentView *m_page = nullptr;
    QWidget *m_extras = nullptr;
    QList<TourTrackCard *> m_trackCards;
    QPushButton *m_continue = nullptr;
    QAbstractButton *m_skip = nullptr;
    QAbstractButton *m_conciergeToggle = nullptr;
    QLabel *m_conciergeToggleText = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_forward = nullptr;
    QWidget *m_conciergeDivider = nullptr;
    QWidget *m_conciergeBox = nullptr;
    ConciergeSidebar *m_concierge = nullptr;
};
