/*
 * Shows the chat held by the store and sends the user's changes back to it. Typing, suggestions
 * and the clear button write to the store, and its signals drive rebuildMessages, followInput and
 * followSending, which bring the widgets into line. Messages are drawn from scratch on each
 * change, in bubbles whose height depends on the width they are given. Scrolling to the newest
 * bubble is a separate step, because its position is known only after layout; m_scrollTarget
 * carries the wish until then.
 */
#include "welcome/concierge_sidebar.h"

#include "ui/brand.h"
#include "ui/rounded_box.h"
#include "ui/spinner.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"
#include "welcome/concierge_input.h"
#include "welcome/tour_style.h"
#include "welcome/welcome_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QtMath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A bubble's text. A label grows as wide as its longest word, so one URL would widen the whole
// conversation; this breaks a word that does not fit anywhere, and stays selectable.
class BubbleText : public QTextEdit {
public:
    // The text is held twice: in the visible document and in m_measure, which answers size
    // questions for widths the widget does not have yet. Font, margin, wrap mode and text must be
    // equal in both, or the computed height would not match what is drawn.
    BubbleText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
        : QTextEdit(parent)
    {
        setFont(font);
        m_measure.setDefaultFont(font);
        m_measure.setDocumentMargin(0);
        document()->setDocumentMargin(0);
        QTextOption option = document()->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDefaultTextOption(option);
        m_measure.setDefaultTextOption(option);
        setPlainText(text);
        m_measure.setPlainText(text);
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setFocusPolicy(Qt::ClickFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        QPalette colors = palette();
        // A transparent base lets the fill of the surrounding bubble show through.
        colors.setColor(QPalette::Base, Qt::transparent);
        // An invalid colour means that the palette's own text colour stays.
        if (color.isValid())
            colors.setColor(QPalette::Text, color);
        setPalette(colors);
        viewport()->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Layouts ask for heightForWidth when the size policy carries this flag, so a narrower
        // bubble gets the extra height its wrapped lines need.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A text width of -1 tells QTextDocument not to break lines at all, so the width is kept
        // at 1 or more to get a wrapped height.
        m_measure.setTextWidth(qMax(1, width));
        return qCeil(m_measure.size().height());
    }
    QSize sizeHint() const override
    {
        // As wide as the text unbroken; the row gives it less when that does not fit.
        m_measure.setTextWidth(-1);
        // Rounded up with one pixel to spare, so the text does not wrap at its own natural width:
        // an ideal width of 120.3 gives 121 + 1 = 122.
        const int natural = qCeil(m_measure.idealWidth()) + 1;
        return {natural, heightForWidth(natural)};
    }
    QSize minimumSizeHint() const override
    {
        // The height follows the width given (heightForWidth), not the narrowest one.
        return {fontMetrics().averageCharWidth() * 4, fontMetrics().lineSpacing()};
    }

protected:
    // The conversation scrolls, never the bubble.
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        // The layout may have settled on a height for another width. Asking again when the two
        // differ lets the row grow or shrink to the wrapped text; the test avoids needless layout
        // passes.
        if (height() != heightForWidth(width()))
            updateGeometry();
    }

private:
    // Mutable because the const size queries set its text width. The width left over from an
    // earlier query means nothing, so each query sets its own before reading a size.
    mutable QTextDocument m_measure;
};

} // namespace

const QStringList &ConciergeSidebar::suggestedQuestions()
{
    static const QStringList questions{
        QStringLiteral("What's an identity?"),
        QStringLiteral("Do you see my meeting titles?"),
        QStringLiteral("What does the work-calendar mirror do?"),
        QStringLiteral("Where do I paste my Anthropic key?"),
    };
    return questions;
}

// Builds all widgets first, then connects them to the store, and last calls the three update
// methods once to show the present state. Those methods use the field, the button, the empty state
// and the waiting row without null tests, so they must not run before these exist.
ConciergeSidebar::ConciergeSidebar(WelcomeStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    header->addWidget(TourStyle::symbol(QStringLiteral("sparkles"), 14, brandTeal(), this), 0, Qt::AlignVCenter);
    header->addWidget(TourStyle::label(QStringLiteral("Concierge"), TypeScale::headline(), QColor(), this), 0,
                      Qt::AlignVCenter);
    header->addStretch(1);
    auto *clear = new QToolButton(this);
    clear->setAutoRaise(true);
    clear->setIcon(Symbols::icon(QStringLiteral("trash"), TourStyle::secondary(this)));
    clear->setIconSize(QSize(12, 12));
    clear->setToolTip(QStringLiteral("Clear chat"));
    clear->setAccessibleName(QStringLiteral("Clear chat"));
    clear->setCursor(Qt::PointingHandCursor);
    m_clear = clear;
    // Only the store is changed here; the bubbles go when it reports the change and
    // rebuildMessages runs.
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_store.setConciergeMessages({}); });
    header->addWidget(m_clear, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(TourStyle::divider(Qt::Horizontal, this));

    // The conversation.
    m_scroll = new QScrollArea(this);
    // The content takes the width of the viewport, which makes long bubbles wrap; there is no
    // horizontal scroll bar to reach anything wider.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only when there is something to scroll: the comment layer's tab lies over the middle of
    // this right-hand edge.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_messages = new QVBoxLayout(content);
    m_messages->setContentsMargins(12, 12, 12, 12);
    m_messages->setSpacing(10);

    m_emptyState = new QWidget(content);
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(8);
    empty->addWidget(TourStyle::label(QStringLiteral("Ask me about\u2026"), TypeScale::caption(QFont::DemiBold),
                                      TourStyle::secondary(this), m_emptyState));
    for (const QString &question : suggestedQuestions()) {
        auto *chip = new RoundedButton(7, m_emptyState);
        TourStyle::growWithContent(chip);
        chip->setFill(withAlpha(brandTeal(), 0.10));
        chip->setAccessibleName(question);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 6, 10, 6);
        QLabel *text = TourStyle::label(question, TypeScale::caption(), brandTealText(palette()), chip, true);
        chip->adopt(text);
        row->addWidget(text, 1);
        connect(chip, &QAbstractButton::clicked, this, [this, question] {
            // The suggestion replaces whatever the field held, and goes out at once.
            m_store.setConciergeInput(question);
            // Must follow the line above: send passes no text along, and the store sends the input
            // it holds.
            send();
        });
        empty->addWidget(chip);
        m_suggestions.append(chip);
    }
    m_messages->addWidget(m_emptyState);

    m_thinking = new QWidget(content);
    auto *thinking = new QHBoxLayout(m_thinking);
    thinking->setContentsMargins(12, 0, 12, 0);
    thinking->setSpacing(5);
    thinking->addWidget(new Spinner(12, m_thinking), 0, Qt::AlignVCenter);
    thinking->addWidget(TourStyle::label(QStringLiteral("Thinking\u2026"), TypeScale::caption(),
                                         TourStyle::secondary(this), m_thinking),
                        0, Qt::AlignVCenter);
    thinking->addStretch(1);
    m_messages->addWidget(m_thinking);
    // Takes up the free height below, so a short conversation stays at the top instead of
    // spreading out.
    m_messages->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
    column->addWidget(TourStyle::divider(Qt::Horizontal, this));

    // The input area.
    auto *inputArea = new QVBoxLayout;
    inputArea->setContentsMargins(10, 10, 10, 10);
    inputArea->setSpacing(6);
    auto *box = new RoundedBox(8, this);
    box->setFill(palette().color(QPalette::Base));
    box->setStroke(TourStyle::primary(this, 0.10));
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 10, 10, 10);
    boxRow->setSpacing(6);
    m_input = new ConciergeInput(box);
    m_input->setFont(TypeScale::callout());
    m_input->setPlaceholderText(QStringLiteral("Ask about anything you see\u2026"));
    m_input->setAccessibleName(QStringLiteral("Ask the Concierge"));
    boxRow->addWidget(m_input, 1, Qt::AlignVCenter);
    m_send = new QToolButton(box);
    m_send->setAutoRaise(true);
    m_send->setIconSize(QSize(22, 22));
    m_send->setAccessibleName(QStringLiteral("Send"));
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    // Keeps the button beside the last line as the field grows.
    boxRow->addWidget(m_send, 0, Qt::AlignBottom);
    inputArea->addWidget(box);
    QLabel *note = TourStyle::label(QStringLiteral("Currently answered from a canned Q&A bank."), TypeScale::font(10),
                                    TourStyle::secondary(this), this);
    note->setAlignment(Qt::AlignHCenter);
    inputArea->addWidget(note);
    column->addLayout(inputArea);

    // The field and the store's input text are one value, kept equal in both directions.
    connect(m_input, &QTextEdit::textChanged, this, [this] { m_store.setConciergeInput(m_input->toPlainText()); });
    connect(m_input, &ConciergeInput::submitted, this, &ConciergeSidebar::send);
    connect(m_send, &QAbstractButton::clicked, this, &ConciergeSidebar::send);
    connect(&m_store, &WelcomeStore::conciergeInputChanged, this, &ConciergeSidebar::followInput);
    connect(&m_store, &WelcomeStore::conciergeSendingChanged, this, &ConciergeSidebar::followSending);
    connect(&m_store, &WelcomeStore::conciergeMessagesChanged, this, &ConciergeSidebar::rebuildMessages);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ConciergeSidebar::scrollToTarget);
    // Once the user scrolls, the conversation stays where they put it until the next message.
    connect(m_scroll->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_scrollTarget = nullptr; });

    // Set before the first rebuild so that messages already in the store do not count as new. With
    // 5 stored messages the rebuild compares 5 with 5, and the chat opens without jumping to its
    // end.
    m_shownCount = m_store.conciergeMessages().size();
    rebuildMessages();
    followInput();
    followSending();
}

// Finds each text by the object name that rebuildMessages gives it, so the two names must stay
// equal.
QList<QTextEdit *> ConciergeSidebar::bubbleTexts() const
{
    QList<QTextEdit *> texts;
    for (QWidget *bubble : m_bubbles)
        texts.append(bubble->findChild<QTextEdit *>(QStringLiteral("bubbleText")));
    return texts;
}

// Throws away all bubbles and makes new ones from the store's list, so an added, changed or
// removed message needs no case of its own. The empty state and the waiting row stay in the layout
// throughout and are merely shown or hidden.
void ConciergeSidebar::rebuildMessages()
{
    // Deleting a widget also removes it from its layout, so the index taken below is right. It
    // clears m_scrollTarget too if that pointed to one of these bubbles.
    for (QWidget *bubble : std::as_const(m_bubbles))
        delete bubble;
    m_bubbles.clear();

    const QList<WelcomeStore::ConciergeMessage> &messages = m_store.conciergeMessages();
    m_emptyState->setVisible(messages.isEmpty());
    QWidget *content = m_scroll->widget();
    // Bubbles go between the empty state and the waiting row.
    int at = m_messages->indexOf(m_thinking);
    for (const WelcomeStore::ConciergeMessage &message : messages) {
        const bool mine = message.role == WelcomeStore::ConciergeMessage::Role::User;
        auto *line = new QWidget(content);
        line->setObjectName(mine ? QStringLiteral("userBubble") : QStringLiteral("answerBubble"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *bubble = new RoundedBox(10, line);
        auto *inner = new QHBoxLayout(bubble);
        inner->setContentsMargins(11, 8, 11, 8);
        auto *text = new BubbleText(message.text, TypeScale::callout(), mine ? QColor(Qt::white) : QColor(), bubble);
        text->setObjectName(QStringLiteral("bubbleText"));
        inner->addWidget(text);
        if (mine) {
            bubble->setFill(withAlpha(brandTeal(), 0.90));
            // The expanding spacer on the left pushes the user's bubble to the right edge; an
            // answer has its spacer on the other side.
            row->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
            row->addWidget(bubble);
        } else {
            bubble->setFill(palette().color(QPalette::Base));
            bubble->setStroke(TourStyle::primary(this, 0.08));
            row->addWidget(bubble);
            row->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        }
        // The empty state is at index 0 and the waiting row at 1, so the first bubble goes in at 1
        // and the second at 2, each moving the waiting row one further down.
        m_messages->insertWidget(at++, line);
        m_bubbles.append(line);
    }

    // A new or removed message brings the end of the conversation into view.
    const qsizetype count = messages.size();
    // Going from 3 messages to 4 scrolls, while a new list of the same length does not. An emptied
    // conversation has no last bubble to take, hence the second test.
    if (count != m_shownCount && count > 0) {
        // The new bubble has its place only after the layout has run: scroll when the range
        // grows, and once more after the events now queued.
        m_scrollTarget = m_bubbles.last();
        QTimer::singleShot(0, this, &ConciergeSidebar::scrollToTarget);
    }
    m_shownCount = count;
}

// Runs from the queued timer and on each change of the scroll range. The target is null before the
// first new message, after the user has scrolled, and once its bubble has been deleted; the view
// is then left alone.
void ConciergeSidebar::scrollToTarget()
{
    if (m_scrollTarget) {
        // Carries out any pending layout now, so that the bubble's position is current when it is
        // used for scrolling.
        m_scroll->widget()->layout()->activate();
        m_scroll->ensureWidgetVisible(m_scrollTarget, 0, 0);
    }
}

void ConciergeSidebar::followInput()
{
    const QString input = m_store.conciergeInput();
    // When the change came from typing, both texts are already equal and the field is not touched,
    // which keeps the cursor in place. Without the test, setting the text would also emit
    // textChanged and write to the store again.
    if (m_input->toPlainText() != input) {
        m_input->setPlainText(input);
        m_input->moveCursor(QTextCursor::End);
    }
    // The button follows the text as typed: spaces alone count as text here (the store ignores them).
    m_sendColor = input.isEmpty() ? withAlpha(QColor(Qt::gray), 0.40) : brandTeal();
    m_send->setIcon(Symbols::icon(QStringLiteral("arrow.up.circle.fill"), m_sendColor));
    // Depends on two store values that change separately, so followSending works out the same
    // condition; a change to one must be made in both.
    m_send->setEnabled(!input.isEmpty() && !m_store.conciergeSending());
}

void ConciergeSidebar::followSending()
{
    m_thinking->setVisible(m_store.conciergeSending());
    m_send->setEnabled(!m_store.conciergeInput().isEmpty() && !m_store.conciergeSending());
}

// Shared by Return, the button and the suggestions. The question is taken from the store, which
// textChanged has kept equal to the field.
void ConciergeSidebar::send()
{
    // Not awaited: the store appends the question now and the answer when it arrives. Return sends
    // even while an earlier answer is awaited.
    m_store.sendConciergeMessage();
}
