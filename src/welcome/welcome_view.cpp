#include "welcome/welcome_view.h"

#include "core/preferences.h"
#include "core/signal_hub.h"
#include "ui/brand.h"
#include "ui/rounded_box.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"
#include "welcome/chapter_content_view.h"
#include "welcome/concierge_sidebar.h"
#include "welcome/double_book_inline_toggle.h"
#include "welcome/one_calendar_inline_toggle.h"
#include "welcome/tour_style.h"
#include "welcome/wrapping_row.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using Kind = ChapterContent::CTA::Action::Kind;

namespace {

// A filled circle with a symbol on it: the sidebar's chapter badge.
class Badge : public QWidget {
public:
    explicit Badge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(22, 22);
    }

    void set(const QColor &fill, const QString &symbol, const QColor &ink)
    {
        m_fill = fill;
        m_symbol = symbol;
        m_ink = ink;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawEllipse(rect());
        const QPixmap glyph = Symbols::pixmap(m_symbol, 11, m_ink, devicePixelRatioF());
        painter.drawPixmap((width() - 11) / 2, (height() - 11) / 2, glyph);
    }

private:
    QColor m_fill;
    QString m_symbol;
    QColor m_ink;
};

} // namespace

// One chapter in the sidebar: its badge, title and reading time.
class TourSidebarRow : public RoundedButton {
public:
    TourSidebarRow(WelcomeChapter chapter, QWidget *parent)
        : RoundedButton(0, parent)
        , m_chapter(chapter)
    {
        setObjectName(QStringLiteral("sidebarRow"));
        TourStyle::growWithContent(this);
        setAccessibleName(chapter.title());
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(10);
        m_badge = new Badge(this);
        adopt(m_badge);
        row->addWidget(m_badge, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_title = TourStyle::label(chapter.title(), TypeScale::font(12.5), QColor(), this, true);
        adopt(m_title);
        texts->addWidget(m_title);
        QLabel *minutes = TourStyle::label(QString::number(chapter.minutes()) + QStringLiteral(" min"),
                                           TypeScale::font(10), TourStyle::secondary(this), this);
        adopt(minutes);
        texts->addWidget(minutes);
        row->addLayout(texts, 1);
    }

    WelcomeChapter chapter() const { return m_chapter; }
    bool isCurrent() const { return m_current; }
    bool isDone() const { return m_done; }

    void setState(bool current, bool done)
    {
        m_current = current;
        m_done = done;
        setFill(current ? withAlpha(brandTeal(), 0.10) : QColor());
        const QColor badgeFill = current ? brandTeal() : done ? brandGreen() : withAlpha(QColor(Qt::gray), 0.25);
        if (done)
            m_badge->set(badgeFill, QStringLiteral("checkmark"), Qt::white);
        else
            m_badge->set(badgeFill, m_chapter.sidebarSymbol(), current ? QColor(Qt::white) : TourStyle::secondary(this));
        m_title->setFont(TypeScale::font(12.5, current ? QFont::DemiBold : QFont::Normal));
        TourStyle::setTextColor(m_title, current ? brandTealText(palette()) : TourStyle::primary(this));
        // A bolder title may take another line: the list measures this row again.
        updateGeometry();
    }

private:
    WelcomeChapter m_chapter;
    Badge *m_badge;
    QLabel *m_title;
    bool m_current = false;
    bool m_done = false;
};

// One use case on the track picker.
class TourTrackCard : public RoundedButton {
public:
    TourTrackCard(WelcomeStore::TrackChoice choice, QWidget *parent)
        : RoundedButton(10, parent)
        , m_choice(choice)
    {
        const WelcomeView::TrackInfo info = WelcomeView::trackInfo(choice);
        setObjectName(QStringLiteral("trackCard"));
        setAccessibleName(info.title);
        TourStyle::growWithContent(this);
        auto *stack = new QVBoxLayout(this);
        stack->setContentsMargins(16, 16, 16, 16);
        stack->setSpacing(8);
        auto *top = new QHBoxLayout;
        m_symbol = TourStyle::symbol(info.symbol, 18, brandDeepTeal(), this);
        adopt(m_symbol);
        top->addWidget(m_symbol);
        top->addStretch(1);
        m_check = TourStyle::symbol(QStringLiteral("checkmark.circle.fill"), 16, brandTeal(), this);
        adopt(m_check);
        top->addWidget(m_check);
        stack->addLayout(top);
        QLabel *title = TourStyle::label(info.title, TypeScale::font(14, QFont::DemiBold), QColor(), this, true);
        adopt(title);
        stack->addWidget(title);
        QLabel *subtitle = TourStyle::label(info.subtitle, TypeScale::caption(), TourStyle::secondary(this), this, true);
        adopt(subtitle);
        stack->addWidget(subtitle);
        stack->addStretch(1);
    }

    WelcomeStore::TrackChoice choice() const { return m_choice; }
    bool isChosen() const { return m_chosen; }

    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        setFill(chosen ? withAlpha(brandTeal(), 0.12) : palette().color(QPalette::Base));
        setStroke(chosen ? brandTeal() : TourStyle::primary(this, 0.08));
        TourStyle::setSymbol(m_symbol, trackInfo().symbol, 18, chosen ? brandTeal() : brandDeepTeal());
        m_check->setVisible(chosen);
    }

private:
    WelcomeView::TrackInfo trackInfo() const { return WelcomeView::trackInfo(m_choice); }

    WelcomeStore::TrackChoice m_choice;
    QLabel *m_symbol;
    QLabel *m_check;
    bool m_chosen = false;
};

WelcomeView::TrackInfo WelcomeView::trackInfo(WelcomeStore::TrackChoice choice)
{
    switch (choice) {
    case WelcomeStore::TrackChoice::OneOnOne:
        return {QStringLiteral("link"), QStringLiteral("Book 1:1 meetings"),
                QStringLiteral("Share a booking link, guests pick a time, invites go out automatically.")};
    case WelcomeStore::TrackChoice::GroupMeetings:
        return {QStringLiteral("chart.bar"), QStringLiteral("Schedule group meetings"),
                QStringLiteral("Run a group poll, tally responses, close with the winning slot.")};
    case WelcomeStore::TrackChoice::UnifyCalendars:
        return {QStringLiteral("square.stack.3d.up"), QStringLiteral("Unify my calendars"),
                QStringLiteral("One place to see every real event from every calendar you own.")};
    case WelcomeStore::TrackChoice::Everything:
        return {QStringLiteral("sparkles"), QStringLiteral("Show me everything"),
                QStringLiteral("The full guided tour \u2014 every feature end to end.")};
    }
    Q_UNREACHABLE();
}

WelcomeView::WelcomeView(WelcomeStore &store, CalendarSelectionStore &calendarSelection, Preferences &preferences,
                         WelcomeReach reach, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_calendarSelection(calendarSelection)
    , m_preferences(preferences)
    , m_reach(std::move(reach))
{
    setMinimumSize(820, 560);
    // Key presses nobody else takes (Return) come here.
    setFocusPolicy(Qt::StrongFocus);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    row->addWidget(TourStyle::divider(Qt::Vertical, this));

    auto *content = new QVBoxLayout;
    content->setSpacing(0);
    m_pageScroll = new QScrollArea(this);
    m_pageScroll->setWidgetResizable(true);
    m_pageScroll->setFrameShape(QFrame::NoFrame);
    m_pageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->addWidget(m_pageScroll, 1);
    content->addWidget(TourStyle::divider(Qt::Horizontal, this));
    content->addWidget(buildFooter());
    row->addLayout(content, 1);

    m_conciergeDivider = TourStyle::divider(Qt::Vertical, this);
    row->addWidget(m_conciergeDivider);
    auto *conciergeBox = new RoundedBox(0, this);
    conciergeBox->setFill(withAlpha(palette().color(QPalette::Base), 0.5));
    conciergeBox->setFixedWidth(300);
    auto *conciergeLayout = new QVBoxLayout(conciergeBox);
    conciergeLayout->setContentsMargins(0, 0, 0, 0);
    m_concierge = new ConciergeSidebar(m_store, conciergeBox);
    conciergeLayout->addWidget(m_concierge);
    m_conciergeBox = conciergeBox;
    row->addWidget(m_conciergeBox);

    connect(&m_store, &WelcomeStore::currentChanged, this, [this] {
        rebuildPage();
        refreshSidebar();
        refreshFooter();
    });
    connect(&m_store, &WelcomeStore::trackChoiceChanged, this, [this] {
        refreshSidebar();
        refreshFooter();
        refreshTracks();
    });
    connect(&m_store, &WelcomeStore::enabledChanged, this, [this] { m_showOnLaunch->setChecked(m_store.enabled()); });
    connect(&m_store, &WelcomeStore::conciergeVisibleChanged, this, &WelcomeView::refreshConcierge);

    rebuildPage();
    refreshSidebar();
    refreshFooter();
    refreshConcierge();
}

WelcomeView::~WelcomeView() = default;

QWidget *WelcomeView::buildSidebar()
{
    auto *sidebar = new RoundedBox(0, this);
    sidebar->setFill(palette().color(QPalette::Base));
    sidebar->setFixedWidth(220);
    auto *stack = new QVBoxLayout(sidebar);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(10);
    header->addWidget(new BrandEmblem(24, sidebar), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(TourStyle::label(QStringLiteral("Welcome tour"), TypeScale::headline(), QColor(), sidebar));
    m_progress = TourStyle::label(QString(), TypeScale::caption2(), TourStyle::secondary(sidebar), sidebar);
    m_progress->setObjectName(QStringLiteral("progress"));
    texts->addWidget(m_progress);
    header->addLayout(texts, 1);
    stack->addLayout(header);
    stack->addWidget(TourStyle::divider(Qt::Horizontal, sidebar));

    auto *scroll = new QScrollArea(sidebar);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown: rows whose titles wrap are measured for one width, not for two.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 8, 0, 8);
    rows->setSpacing(2);
    for (const WelcomeChapter chapter : WelcomeChapter::allCases()) {
        auto *row = new TourSidebarRow(chapter, list);
        connect(row, &QAbstractButton::clicked, this, [this, chapter] {
            m_store.setCurrent(chapter);
            m_store.setLastChapterRaw(chapter.rawValue());
        });
        rows->addWidget(row);
        m_rows.insert(chapter, row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    stack->addWidget(scroll, 1);
    stack->addWidget(TourStyle::divider(Qt::Horizontal, sidebar));

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 12, 12, 12);
    m_showOnLaunch = new QCheckBox(QStringLiteral("Show on launch"), sidebar);
    m_showOnLaunch->setFont(TypeScale::caption());
    m_showOnLaunch->setChecked(m_store.enabled());
    connect(m_showOnLaunch, &QCheckBox::clicked, this, [this](bool on) { m_store.setEnabled(on); });
    bottom->addWidget(m_showOnLaunch);
    bottom->addStretch(1);
    stack->addLayout(bottom);
    return sidebar;
}

QWidget *WelcomeView::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *margins = new QVBoxLayout(footer);
    margins->setContentsMargins(24, 12, 24, 12);
    // Leaving and the concierge on the left, Back and Next on the right; on a narrow column the
    // right group goes below rather than cutting its buttons' titles.
    auto *leftGroup = new QWidget(footer);
    auto *row = new QHBoxLayout(leftGroup);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *rightGroup = new QWidget(footer);
    auto *buttons = new QHBoxLayout(rightGroup);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);

    auto *skip = new RoundedButton(0, leftGroup);
    skip->setAccessibleName(QStringLiteral("Skip tour"));
    auto *skipRow = new QHBoxLayout(skip);
    skipRow->setContentsMargins(0, 0, 0, 0);
    QLabel *skipText = TourStyle::label(QStringLiteral("Skip tour"), TypeScale::caption(), TourStyle::secondary(this), skip);
    skip->adopt(skipText);
    skipRow->addWidget(skipText);
    connect(skip, &QAbstractButton::clicked, this, [this] {
        m_store.setCompleted(true);
        closeWindow();
    });
    m_skip = skip;
    row->addWidget(m_skip, 0, Qt::AlignVCenter);
    row->addStretch(1);

    auto *concierge = new RoundedButton(0, leftGroup);
    auto *conciergeRow = new QHBoxLayout(concierge);
    conciergeRow->setContentsMargins(0, 0, 0, 0);
    conciergeRow->setSpacing(4);
    QLabel *sparkles = TourStyle::symbol(QStringLiteral("sparkles"), 11, brandTealText(palette()), concierge);
    concierge->adopt(sparkles);
    conciergeRow->addWidget(sparkles, 0, Qt::AlignVCenter);
    m_conciergeToggleText = TourStyle::label(QString(), TypeScale::caption(), brandTealText(palette()), concierge);
    concierge->adopt(m_conciergeToggleText);
    conciergeRow->addWidget(m_conciergeToggleText, 0, Qt::AlignVCenter);
    connect(concierge, &QAbstractButton::clicked, this,
            [this] { m_store.setConciergeVisible(!m_store.conciergeVisible()); });
    m_conciergeToggle = concierge;
    row->addWidget(m_conciergeToggle, 0, Qt::AlignVCenter);

    m_back = new QPushButton(QStringLiteral("Back"), rightGroup);
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, [this] { m_store.previous(); });
    buttons->addWidget(m_back, 0, Qt::AlignVCenter);

    m_forward = new QPushButton(rightGroup);
    m_forward->setAutoDefault(false);
    // The prominent style: white text on the brand tint.
    QPalette prominent = m_forward->palette();
    prominent.setColor(QPalette::Button, brandTeal());
    prominent.setColor(QPalette::ButtonText, Qt::white);
    m_forward->setPalette(prominent);
    m_forward->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 5px 14px; }"
        "QPushButton:pressed { background: %2; }")
                                 .arg(brandTeal().name(), brandDeepTeal().name()));
    // A widget with a style sheet takes no font from its window.
    m_forward->setFont(TypeScale::body());
    connect(m_forward, &QPushButton::clicked, this, &WelcomeView::forward);
    buttons->addWidget(m_forward, 0, Qt::AlignVCenter);
    margins->addWidget(new WrappingRow(leftGroup, rightGroup, WrappingRow::Second::AtTheRight, 10, 8, footer));
    return footer;
}

int WelcomeView::currentIndex() const
{
    const qsizetype index = m_store.visibleChapters().indexOf(m_store.current());
    return index < 0 ? 0 : int(index);
}

QList<QAbstractButton *> WelcomeView::sidebarRows() const
{
    QList<QAbstractButton *> rows;
    for (const WelcomeChapter chapter : WelcomeChapter::allCases())
        rows.append(m_rows.value(chapter));
    return rows;
}

bool WelcomeView::rowIsDone(WelcomeChapter chapter) const
{
    return m_rows.value(chapter)->isDone();
}

bool WelcomeView::rowIsCurrent(WelcomeChapter chapter) const
{
    return m_rows.value(chapter)->isCurrent();
}

QList<QAbstractButton *> WelcomeView::trackCards() const
{
    QList<QAbstractButton *> cards;
    for (TourTrackCard *card : m_trackCards)
        cards.append(card);
    return cards;
}

void WelcomeView::refreshSidebar()
{
    const QList<WelcomeChapter> visible = m_store.visibleChapters();
    const int position = currentIndex();
    for (const WelcomeChapter chapter : WelcomeChapter::allCases()) {
        TourSidebarRow *row = m_rows.value(chapter);
        const qsizetype index = visible.indexOf(chapter);
        row->setVisible(index >= 0);
        row->setState(chapter == m_store.current(), index >= 0 && index < position);
    }
    m_progress->setText(tr("%1 of %2").arg(position + 1).arg(visible.size()));
}

void WelcomeView::refreshFooter()
{
    const QList<WelcomeChapter> visible = m_store.visibleChapters();
    const bool isFirst = !visible.isEmpty() && visible.first() == m_store.current();
    const bool isLast = !visible.isEmpty() && visible.last() == m_store.current();
    m_back->setEnabled(!isFirst);
    m_forward->setText(isLast ? QStringLiteral("Finish tour") : QStringLiteral("Next"));
}

void WelcomeView::refreshTracks()
{
    for (TourTrackCard *card : std::as_const(m_trackCards))
        card->setChosen(m_store.trackChoice() == card->choice());
    if (m_continue) {
        const bool chosen = m_store.trackChoice().has_value();
        m_continue->setText(chosen ? QStringLiteral("Continue") : QStringLiteral("Choose a path to continue"));
        m_continue->setEnabled(chosen);
    }
}

void WelcomeView::refreshConcierge()
{
    const bool visible = m_store.conciergeVisible();
    m_conciergeDivider->setVisible(visible);
    m_conciergeBox->setVisible(visible);
    m_conciergeToggleText->setText(visible ? QStringLiteral("Hide Concierge") : QStringLiteral("Show Concierge"));
    m_conciergeToggle->setAccessibleName(m_conciergeToggleText->text());
}

void WelcomeView::rebuildPage()
{
    // The page being replaced may be the one whose button asked for the change: it goes once
    // the click has finished.
    if (QWidget *old = m_pageScroll->takeWidget()) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_page = nullptr;
    m_extras = nullptr;
    m_trackCards.clear();
    m_continue = nullptr;

    auto *container = new QWidget;
    auto *stack = new QVBoxLayout(container);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(0);
    const WelcomeChapter chapter = m_store.current();
    if (chapter == WelcomeChapter::YourPath) {
        stack->addWidget(buildTrackPicker(container));
    } else {
        m_page = new ChapterContentView(chapter, [this](const ChapterContent::CTA::Action &action) { handleCTA(action); },
                                        container);
        if (QPushButton *cta = m_page->ctaButton()) {
            const std::optional<ChapterContent::CTA> primary = ChapterContentBuilder::content(chapter).primaryCTA;
            cta->setVisible(primary && canHandle(primary->action));
        }
        stack->addWidget(m_page);
        if ((m_extras = buildInlineExtras(chapter, container))) {
            stack->addSpacing(16);
            stack->addWidget(m_extras);
        }
    }
    stack->addStretch(1);
    m_pageScroll->setWidget(container);
    refreshTracks();
}

QWidget *WelcomeView::buildTrackPicker(QWidget *parent)
{
    const ChapterContent page = ChapterContentBuilder::content(WelcomeChapter::YourPath);
    auto *picker = new QWidget(parent);
    auto *stack = new QVBoxLayout(picker);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    QFont eyebrowFont = TypeScale::caption(QFont::DemiBold);
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    stack->addWidget(TourStyle::label(ChapterContentView::eyebrowText(page.eyebrow), eyebrowFont, brandTealText(palette()),
                                      picker, true));
    stack->addWidget(TourStyle::label(page.title, TypeScale::font(26, QFont::Bold), QColor(), picker, true));
    stack->addWidget(TourStyle::label(page.lede, TypeScale::callout(), TourStyle::secondary(picker), picker, true));

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 12, 0, 0);
    grid->setVerticalSpacing(12);
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int index = 0;
    for (const WelcomeStore::TrackChoice choice : WelcomeStore::allTrackChoices()) {
        auto *card = new TourTrackCard(choice, picker);
        card->setMinimumWidth(10);
        connect(card, &QAbstractButton::clicked, this, [this, choice] { m_store.setTrackChoice(choice); });
        grid->addWidget(card, index / 2, index % 2);
        m_trackCards.append(card);
        ++index;
    }
    stack->addLayout(grid);

    auto *continueRow = new QHBoxLayout;
    continueRow->setContentsMargins(0, 8, 0, 0);
    continueRow->addStretch(1);
    m_continue = new QPushButton(picker);
    BrandPrimaryButtonStyle::apply(m_continue);
    m_continue->setMaximumWidth(260);
    m_continue->setAutoDefault(false);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        if (m_store.trackChoice())
            m_store.next();
    });
    continueRow->addWidget(m_continue);
    stack->addLayout(continueRow);
    return picker;
}

QWidget *WelcomeView::buildInlineExtras(WelcomeChapter chapter, QWidget *parent)
{
    switch (chapter.value()) {
    case WelcomeChapter::DoubleBook:
        return new DoubleBookInlineToggle(m_preferences, parent);
    case WelcomeChapter::OneCalendar:
        return new OneCalendarInlineToggle(m_calendarSelection, m_preferences, parent);
    default:
        return nullptr;
    }
}

bool WelcomeView::canHandle(const ChapterContent::CTA::Action &action) const
{
    switch (action.kind()) {
    case Kind::OpenUrl:
    case Kind::OpenDocs:
    case Kind::Next:
    case Kind::Finish:
        return true;
    case Kind::OpenAddIdentity:
        return m_reach.addIdentitySheet;
    case Kind::OpenCalendarPicker:
        return m_reach.calendarPickerSheet;
    case Kind::OpenClaudeLogin:
        return m_reach.claudeLoginSheet;
    case Kind::OpenEventTypes:
        return bool(m_reach.openEventTypes);
    case Kind::OpenPollWindow:
        return bool(m_reach.openPollWindow);
    case Kind::CopyBookingLink:
        return m_reach.identities && m_reach.copyLink;
    }
    return false;
}

void WelcomeView::handleCTA(const ChapterContent::CTA::Action &action)
{
    switch (action.kind()) {
    case Kind::OpenUrl:
    case Kind::OpenDocs:
        // A call to action always sits on a page, which shows why its address could not be opened.
        if (m_page)
            m_page->openAddress(action.kind() == Kind::OpenDocs ? ChapterContentBuilder::siteOrigin() + action.text()
                                                                : action.text());
        break;
    case Kind::OpenAddIdentity:
        emit SignalHub::shared().welcomeOpenAddIdentity();
        break;
    case Kind::OpenCalendarPicker:
        emit SignalHub::shared().welcomeOpenCalendars();
        break;
    case Kind::OpenClaudeLogin:
        emit SignalHub::shared().welcomeOpenClaudeLogin();
        break;
    case Kind::OpenEventTypes:
        if (m_reach.openEventTypes)
            m_reach.openEventTypes();
        break;
    case Kind::OpenPollWindow:
        if (m_reach.openPollWindow)
            m_reach.openPollWindow();
        break;
    case Kind::CopyBookingLink:
        copyFirstBookingLink();
        break;
    case Kind::Next:
        m_store.next();
        break;
    case Kind::Finish:
        m_store.setCompleted(true);
        closeWindow();
        break;
    }
}

void WelcomeView::copyFirstBookingLink()
{
    if (!m_reach.identities || !m_reach.copyLink)
        return;
    const QList<IdentityDTO> identities = m_reach.identities();
    // Only the first identity counts, even when a later one has event types.
    if (identities.isEmpty() || identities.first().eventTypes.isEmpty())
        return;
    const IdentityDTO &first = identities.first();
    m_reach.copyLink(first, first.eventTypes.first());
}

void WelcomeView::forward()
{
    const QList<WelcomeChapter> visible = m_store.visibleChapters();
    if (!visible.isEmpty() && visible.last() == m_store.current()) {
        m_store.setCompleted(true);
        closeWindow();
        return;
    }
    m_store.next();
}

void WelcomeView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        forward();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WelcomeView::closeWindow()
{
    // Closing only hides the window; the tour's state stays in the store.
    if (QWidget *top = window())
        top->close();
}
