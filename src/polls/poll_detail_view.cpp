/*
 * Draws one poll's page from its store and turns clicks into store calls or sheets. Each `changed`
 * from the store leads to `render`, which compares what every block would show with what it shows
 * now and rebuilds just those that differ. The header area holds either the title with its buttons
 * or the edit form, whose fields write straight into the store's draft; the voters block is built
 * once and then filled in place. Showing and hiding the widget start and stop the store's reload
 * loop. Open sheets are brought up to date at the end of each `render`.
 */
#include "polls/poll_detail_view.h"

#include "polls/add_slots_sheet.h"
#include "polls/announce_sheet.h"
#include "polls/followup_sheet.h"
#include "polls/nudge_sheet.h"
#include "polls/poll_detail_store.h"
#include "polls/poll_slot_dates.h"
#include "polls/poll_style.h"
#include "polls/poll_tally.h"
#include "polls/responses_matrix_view.h"
#include "ui/spinner.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/type_scale.h"
#include "ui/wheel_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

QFont title3Bold()
{
    return TypeScale::font(15, QFont::Bold);
}

void clearLayout(QLayout *layout)
{
    // `takeAt` shifts the remaining items down, so index 0 is the next one until the layout is
    // empty and null ends the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deleted later: the button being clicked may be among them.
        if (QWidget *widget = item->widget()) {
            // Focus let go first: hidden with the focus, a widget passes it on to the next one,
            // and the page scrolls to show that.
            QWidget *focus = QApplication::focusWidget();
            if (focus && (focus == widget || widget->isAncestorOf(focus)))
                focus->clearFocus();
            widget->hide();
            // Without a parent the old widget is out of reach of `findChild` and `findChildren` at
            // once, although it lives on until the event loop deletes it. Lookups by object name
            // therefore see just the new widgets.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        else if (QLayout *child = item->layout())
            clearLayout(child);
        // `takeAt` handed over ownership. The item is a widget's wrapper, a spacer or the nested
        // layout itself, which has been emptied by the recursion above.
        delete item;
    }
}

// A tally row: the whole rectangle takes the click.
class TallyRow : public QWidget {
public:
    TallyRow(std::function<void()> onClick, QWidget *parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The row acts on release and inside its rectangle, so pressing and then dragging off the
        // row picks nothing. The callback may rebuild the tally, which is why `clearLayout` defers
        // deletion: this row has to outlive its own handler.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// What a block shows, as one comparable value: a reload that brings the same content leaves the
// block's widgets alone (scroll positions, selections, focus and a click in progress survive).
QByteArray contentKey(const QJsonArray &parts)
{
    // QJsonObject keeps its keys sorted, so equal content gives equal bytes whatever order the
    // fields were inserted in.
    return QJsonDocument(parts).toJson(QJsonDocument::Compact);
}

// Stores `key` as shown; false when it already was.
bool takeNewContent(QByteArray &shown, QByteArray key)
{
    // A key is the text of a JSON array and has at least its two brackets, so a cleared `shown`
    // matches nothing and forces a rebuild.
    if (shown == key)
        return false;
    shown = std::move(key);
    return true;
}

QJsonValue optionalText(const std::optional<QString> &text)
{
    // An absent text becomes JSON null, which differs from an empty string, so going from one to
    // the other counts as new content.
    return text ? QJsonValue(*text) : QJsonValue();
}

QLabel *badge(const QString &text, const QColor &fill, QWidget *parent)
{
    auto *label = PollStyle::label(text, TypeScale::caption2(), {}, parent);
    label->setContentsMargins(4, 1, 4, 1);
    // Just the background takes the colour, at a fifth of its opacity, so the text stays readable
    // in the palette's own colour.
    label->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.2); border-radius: 3px;")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue()));
    return label;
}

} // namespace

PollDetailView::PollDetailView(qint64 pollId, const PollContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_store(new PollDetailStore(pollId, context, this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A bar that came and went would change the width of the content and rewrap its labels as the
    // page grows or shrinks.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(m_scroll);

    auto *content = new QWidget(m_scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The spinner, the load error and the page share this column, and `render` decides which of
    // them is visible.
    m_progress = new Spinner(18, content);
    column->addWidget(m_progress, 0, Qt::AlignLeft);
    // A first load that failed says why where the poll would be.
    m_loadErrorLabel = new ElidedLabel(QString(), 3, content);
    m_loadErrorLabel->setObjectName(QStringLiteral("loadError"));
    m_loadErrorLabel->setFont(TypeScale::caption());
    m_loadErrorLabel->setColor(PollStyle::red());
    column->addWidget(m_loadErrorLabel);

    m_page = new QWidget(content);
    auto *page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);
    m_header = new QWidget(m_page);
    // A layout made with a widget as its parent installs itself there, so the builders fetch it
    // again through `layout()` and cast it to the type chosen here.
    new QVBoxLayout(m_header);
    m_header->layout()->setContentsMargins(0, 0, 0, 0);
    m_header->layout()->setSpacing(4);
    m_tally = new QWidget(m_page);
    new QVBoxLayout(m_tally);
    m_tally->layout()->setContentsMargins(0, 0, 0, 0);
    m_tally->layout()->setSpacing(12);
    m_voters = new QWidget(m_page);
    new QVBoxLayout(m_voters);
    m_voters->layout()->setContentsMargins(0, 0, 0, 0);
    m_voters->layout()->setSpacing(8);
    // Has to run before the first `render` with a detail, because `showVoters` fills these widgets
    // and does not create them.
    buildVoters();
    m_footer = new QWidget(m_page);
    new QHBoxLayout(m_footer);
    m_footer->layout()->setContentsMargins(0, 0, 0, 0);
    m_errorLabel = new ElidedLabel(QString(), 3, m_page);
    m_errorLabel->setFont(TypeScale::caption());
    m_errorLabel->setColor(PollStyle::red());
    page->addWidget(m_header);
    page->addWidget(PollStyle::divider(m_page));
    page->addWidget(m_tally);
    page->addWidget(PollStyle::divider(m_page));
    page->addWidget(m_voters);
    page->addWidget(PollStyle::divider(m_page));
    page->addWidget(m_footer);
    page->addWidget(m_errorLabel);
    column->addWidget(m_page);
    column->addStretch(1);
    m_scroll->setWidget(content);

    connect(m_store, &PollDetailStore::changed, this, &PollDetailView::render);
    connect(m_store, &PollDetailStore::addSlotsSaved, this, [this] {
        // Accepted, not rejected: a rejection waits while the slots are being saved.
        if (m_addSlots)
            m_addSlots->accept();
    });
    // The store starts out loading and without a detail, so this first pass leaves the spinner
    // alone on show.
    render();
}

PollDetailView::~PollDetailView() = default;

qint64 PollDetailView::pollId() const
{
    return m_store->pollId();
}

void PollDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt may send show events more than once; the store ignores a state it already has, so the
    // loop is not started twice.
    m_store->setOnScreen(true);
}

void PollDetailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_store->setOnScreen(false);
}

void PollDetailView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The blocks take their colours when they are built, and a quiet reload keeps a block whose
    // content is the same: a new desktop palette builds them all again.
    if (event->type() == QEvent::PaletteChange && m_page) {
        // Empty keys match no content, so the next `render` builds these blocks anew. An open edit
        // form is merely refreshed, and what was typed in it stays.
        m_shownHeader.clear();
        m_shownTally.clear();
        m_shownVoters.clear();
        m_shownFooter.clear();
        render();
    }
}

QMessageBox *PollDetailView::deleteConfirmation() const
{
    return m_confirmDelete;
}

QDialog *PollDetailView::addSlotsSheet() const
{
    return m_addSlots;
}

NudgeSheet *PollDetailView::nudgeSheet() const
{
    return m_nudge;
}

AnnounceSheet *PollDetailView::announceSheet() const
{
    return m_announce;
}

QDialog *PollDetailView::emptyAnnounceSheet() const
{
    return m_emptyAnnounce;
}

FollowupSheet *PollDetailView::followupSheet() const
{
    return m_followup;
}

bool PollDetailView::showsProgressOnly() const
{
    // `isHidden` reads the widget's own flag, so the answer is right even while the window itself
    // is not on screen.
    return !m_progress->isHidden() && m_page->isHidden();
}

bool PollDetailView::showsPoll() const
{
    return !m_page->isHidden();
}

QAbstractButton *PollDetailView::headerButton(const QString &name) const
{
    // Null when the header has no such button at the moment, for example "sendInvitesButton" while
    // its spinner stands in for it, or "editButton" on a closed poll.
    return m_header->findChild<QAbstractButton *>(name);
}

void PollDetailView::render()
{
    const bool hasDetail = m_store->detail().has_value();
    // This spinner is for the first load. Once there is a poll, a loud reload shows a small one in
    // the header and the page stays visible.
    m_progress->setVisible(m_store->loading() && !hasDetail);
    m_loadErrorLabel->setText(m_store->actionError().value_or(QString()));
    // Shown just while there is no poll to show; with a poll on the page the same error appears in
    // `m_errorLabel` at the bottom.
    m_loadErrorLabel->setVisible(!hasDetail && !m_store->loading() && m_store->actionError().has_value());
    m_page->setVisible(hasDetail);
    // The builders below dereference the detail without a test, so nothing may pass this point
    // without one.
    if (!hasDetail) {
        updateSheets();
        return;
    }
    const PollDetail &detail = *m_store->detail();
    const QJsonValue pick = optionalText(m_store->winningPick());
    if (m_store->editing()) {
        // The form is built once per editing session and refreshed after that, because a rebuild
        // would lose the cursor and the focus while the user types.
        if (!m_editForm)
            buildEditForm();
        refreshEditForm();
        // The form has replaced the header's widgets. With the key cleared, the first `render`
        // after editing rebuilds the header even if the poll did not change.
        m_shownHeader.clear();
    } else if (takeNewContent(m_shownHeader,
                              contentKey({detail.poll.toJson(), detail.identity.toJson(), detail.votes.isEmpty(),
                                          m_store->sendingInvites(), optionalText(m_store->sendInvitesMessage()),
                                          m_store->loading(), optionalText(m_store->copyConfirmation())}))) {
        // The key has to hold everything `buildHeader` reads. Of the votes that is just whether
        // there are any: the first vote enables the nudge button and rebuilds the header, the
        // second leaves it alone.
        buildHeader();
    }
    const QJsonObject whole = detail.toJson();
    // The pick is part of this key because the marks in the rows show it, while the voters block
    // below does without it.
    if (takeNewContent(m_shownTally, contentKey({whole, pick})))
        buildTally();
    if (takeNewContent(m_shownVoters, contentKey({whole})))
        showVoters();
    // The footer depends on these three values alone, so a new vote that leaves the pick as it is
    // does not disturb a click on its buttons.
    if (takeNewContent(m_shownFooter, contentKey({detail.poll.status, pick, m_store->closing()})))
        buildFooter();
    m_errorLabel->setText(m_store->actionError().value_or(QString()));
    m_errorLabel->setVisible(m_store->actionError().has_value());
    updateSheets();
}

void PollDetailView::buildHeader()
{
    // `render` reads null as "no form built", so the pointer has to be reset here; the widget
    // itself goes with `clearLayout`.
    m_editForm = nullptr;
    auto *column = static_cast<QVBoxLayout *>(m_header->layout());
    clearLayout(column);
    const PollDetail &detail = *m_store->detail();
    const PollDetail::PollFields &poll = detail.poll;
    const bool open = PollTally::isOpen(poll);
    const bool hasVotes = !detail.votes.isEmpty();
    const bool hasInvitees = poll.invitees && !poll.invitees->isEmpty();
    const QColor tint = brandTeal();
    const QColor secondary = PollStyle::secondary(palette());

    // 1. Title and actions.
    auto *titleRow = new QHBoxLayout;
    auto *title = PollStyle::label(poll.title, title3Bold(), {}, m_header);
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    // Capturing by reference works because the helper is called within this function only. The
    // actions live longer and capture `this` instead.
    const auto addButton = [&](const QString &name, const QString &symbol, const QString &help, bool enabled,
                               std::function<void()> action) {
        QAbstractButton *button = PollStyle::symbolButton(symbol, 16, tint, help, m_header);
        button->setObjectName(name);
        button->setEnabled(enabled);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        titleRow->addWidget(button);
    };
    if (open) {
        addButton(QStringLiteral("addSlotsButton"), QStringLiteral("calendar.badge.plus"), QStringLiteral("Add more slots"),
                  true, [this] { openAddSlots(); });
        // The spinner takes the button's place, so a second send cannot be started from here while
        // one is running.
        if (m_store->sendingInvites()) {
            titleRow->addWidget(new Spinner(14, m_header));
        } else {
            addButton(QStringLiteral("sendInvitesButton"), QStringLiteral("paperplane"),
                      QStringLiteral("Email the poll link to invitees"), true, [this] { m_store->sendInvites(); });
        }
        // Without votes the button stays visible but disabled, and its help text says what it is
        // waiting for.
        addButton(QStringLiteral("nudgeButton"), QStringLiteral("megaphone"),
                  hasVotes ? QStringLiteral("Nudge voters — optionally adds new times")
                           : QStringLiteral("Nudge available once someone has voted"),
                  hasVotes, [this] { openNudge(); });
        addButton(QStringLiteral("editButton"), QStringLiteral("pencil"), QStringLiteral("Edit details"), true,
                  [this] { m_store->startEditing(); });
    }
    // Stands outside the test for an open poll, since a follow-up also makes sense after closing.
    // It needs someone to write to: a voter or an invitee.
    addButton(QStringLiteral("followupButton"), QStringLiteral("doc.text.fill"),
              QStringLiteral("Share a Google Doc and send a follow-up email to everyone"), hasVotes || hasInvitees,
              [this] { openFollowup(); });
    addButton(QStringLiteral("refreshButton"), QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh votes"), true,
              [this] { m_store->reload(false); });
    if (m_store->loading())
        titleRow->addWidget(new Spinner(14, m_header));
    column->addLayout(titleRow);

    // 2. The last invitation send.
    if (m_store->sendInvitesMessage()) {
        auto *line = PollStyle::label(*m_store->sendInvitesMessage(), TypeScale::caption2(), secondary, m_header);
        line->setObjectName(QStringLiteral("sendInvitesMessage"));
        column->addWidget(line);
    }
    // 3. The description.
    if (poll.description && !poll.description->isEmpty()) {
        auto *description = PollStyle::label(*poll.description, TypeScale::callout(), secondary, m_header);
        description->setWordWrap(true);
        column->addWidget(description);
    }
    // 4. Identity, length and video.
    // Joined, not filled in: a label holding "%2" stays as typed.
    auto *info = PollStyle::label(detail.identity.label.value_or(QStringLiteral("?")) + QStringLiteral(" · ")
                                      + QString::number(poll.durationMin) + QStringLiteral(" min · ")
                                      + (poll.useMeet ? QStringLiteral("Google Meet") : QStringLiteral("no video")),
                                  TypeScale::caption(), secondary, m_header);
    info->setObjectName(QStringLiteral("infoLine"));
    column->addWidget(info);
    // 5. The voter link.
    auto *linkRow = new QHBoxLayout;
    linkRow->setSpacing(8);
    auto *url = PollStyle::label(poll.url, TypeScale::caption(), {}, m_header);
    url->setObjectName(QStringLiteral("voterLink"));
    url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linkRow->addWidget(url);
    auto *copy = PollStyle::button(QStringLiteral("Copy"), m_header);
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setFont(TypeScale::caption());
    // The handler keeps its own copy of the link, because `poll` refers into the store's detail,
    // which each successful load replaces.
    const QString link = poll.url;
    connect(copy, &QPushButton::clicked, this, [this, link] { m_store->copyLink(link); });
    linkRow->addWidget(copy);
    // The note is part of the header's key, so it appears and disappears through a rebuild of the
    // header.
    if (m_store->copyConfirmation())
        linkRow->addWidget(PollStyle::label(*m_store->copyConfirmation(), TypeScale::caption2(), PollStyle::green(), m_header));
    linkRow->addStretch(1);
    column->addLayout(linkRow);
}

void PollDetailView::buildEditForm()
{
    auto *column = static_cast<QVBoxLayout *>(m_header->layout());
    // The form moves into the same layout as the normal header, whose widgets have to go first.
    clearLayout(column);
    const QColor secondary = PollStyle::secondary(palette());
    m_editForm = new QWidget(m_header);
    m_editForm->setObjectName(QStringLiteral("editForm"));
    m_editForm->setAttribute(Qt::WA_StyledBackground);
    // The selector by name keeps the fill and the rounded corners on the form itself; a bare rule
    // would be inherited by the fields inside.
    m_editForm->setStyleSheet(QStringLiteral("#editForm { background: rgba(128,128,128,0.08); border-radius: 6px; }"));
    // Save is the form's default action: Return in its one-line fields, which pass the key on,
    // reaches the form (the invitee fields keep it to themselves).
    m_editForm->installEventFilter(this);
    auto *form = new QVBoxLayout(m_editForm);
    form->setContentsMargins(8, 8, 8, 8);
    form->setSpacing(8);
    // Used for the initial values only. The handlers ask the store for the draft each time they
    // run.
    PollDetailStore::Draft &draft = m_store->draftForTyping();

    // 1. Heading and the two buttons.
    auto *top = new QHBoxLayout;
    top->addWidget(PollStyle::label(QStringLiteral("Edit poll"), title3Bold(), {}, m_editForm));
    top->addStretch(1);
    m_cancelEdit = PollStyle::button(QStringLiteral("Cancel"), m_editForm);
    connect(m_cancelEdit, &QPushButton::clicked, m_store, &PollDetailStore::cancelEditing);
    top->addWidget(m_cancelEdit);
    m_saveEdit = PollStyle::button(QStringLiteral("Save"), m_editForm);
    m_saveEdit->setObjectName(QStringLiteral("saveEditButton"));
    // Asks the store once more and does not rely on the button's state, so no second save can
    // start while one is running.
    connect(m_saveEdit, &QPushButton::clicked, this, [this] {
        if (m_store->canSaveEdit())
            m_store->saveEdit();
    });
    top->addWidget(m_saveEdit);
    m_savingIndicator = new Spinner(14, m_editForm);
    top->addWidget(m_savingIndicator);
    form->addLayout(top);

    // 2.-3. Title and description.
    m_draftTitle = new QLineEdit(draft.title, m_editForm);
    m_draftTitle->setPlaceholderText(QStringLiteral("Title"));
    // `textEdited` fires for typing but not for `setText`, so the corrections made by
    // `refreshEditForm` do not come back here. The draft changes without a `changed` signal, hence
    // the direct refresh that updates the Save button.
    connect(m_draftTitle, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_store->draftForTyping().title = text;
        refreshEditForm();
    });
    form->addWidget(m_draftTitle);
    m_draftDescription = new QPlainTextEdit(draft.description, m_editForm);
    m_draftDescription->setPlaceholderText(QStringLiteral("Description (optional)"));
    // Tab would otherwise be typed into the text, and the keyboard could not move on to the next
    // field.
    m_draftDescription->setTabChangesFocus(true);
    const int line = m_draftDescription->fontMetrics().lineSpacing();
    // The field grows from two to four lines, plus 12 pixels: a line spacing of 18 gives heights
    // from 48 to 84.
    m_draftDescription->setMinimumHeight(2 * line + 12);
    m_draftDescription->setMaximumHeight(4 * line + 12);
    // Connected after the initial text is in, so building the form writes nothing back. No refresh
    // is needed, as Save does not depend on the description.
    connect(m_draftDescription, &QPlainTextEdit::textChanged, this,
            [this] { m_store->draftForTyping().description = m_draftDescription->toPlainText(); });
    form->addWidget(m_draftDescription);

    // 4. Length and video.
    auto *durationRow = new QHBoxLayout;
    durationRow->addWidget(PollStyle::label(QStringLiteral("Duration"), TypeScale::caption(), secondary, m_editForm));
    m_draftDuration = new QSpinBox(m_editForm);
    m_draftDuration->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // A QSpinBox stops at 99 by default and would turn a loaded 120 into 99. The range has to be
    // set before the value for the same reason.
    m_draftDuration->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    m_draftDuration->setGroupSeparatorShown(true);
    m_draftDuration->setFixedWidth(60);
    // The draft holds 64 bits and the field 32, so the value is limited before the cast:
    // 5,000,000,000 shows as 2,147,483,647. The signal is connected afterwards, so the draft keeps
    // its own number until the user changes the field.
    m_draftDuration->setValue(int(std::clamp<qint64>(draft.durationMin, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max())));
    connect(m_draftDuration, &QSpinBox::valueChanged, this, [this](int value) { m_store->draftForTyping().durationMin = value; });
    durationRow->addWidget(m_draftDuration);
    durationRow->addWidget(PollStyle::label(QStringLiteral("min"), TypeScale::caption(), secondary, m_editForm));
    durationRow->addStretch(1);
    m_draftUseMeet = new QCheckBox(QStringLiteral("Use Meet"), m_editForm);
    m_draftUseMeet->setFont(TypeScale::caption());
    m_draftUseMeet->setChecked(draft.useMeet);
    connect(m_draftUseMeet, &QCheckBox::toggled, this, [this](bool on) { m_store->draftForTyping().useMeet = on; });
    durationRow->addWidget(m_draftUseMeet);
    form->addLayout(durationRow);

    // 5.-6. Who may vote.
    m_draftOpen = new QCheckBox(QStringLiteral("Open to anyone with the link"), m_editForm);
    m_draftOpen->setObjectName(QStringLiteral("openToAnyone"));
    m_draftOpen->setFont(TypeScale::caption());
    m_draftOpen->setChecked(draft.openToAnyone);
    // Hides or shows the invitee block through the refresh. The invitees stay in the draft, so
    // switching back brings them all back.
    connect(m_draftOpen, &QCheckBox::toggled, this, [this](bool on) {
        m_store->draftForTyping().openToAnyone = on;
        refreshEditForm();
    });
    form->addWidget(m_draftOpen);
    const PollStyle::InviteeEditor invitees = PollStyle::inviteeEditor(QStringLiteral("Invitees"), 8, m_editForm);
    m_draftInviteeBlock = invitees.block;
    m_draftInviteeRows = invitees.rows;
    m_draftInviteeName = invitees.name;
    m_draftInviteeEmail = invitees.email;
    m_draftAddInvitee = invitees.add;
    connect(m_draftInviteeName, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_store->draftForTyping().inviteeName = text;
        refreshEditForm();
    });
    connect(m_draftInviteeEmail, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_store->draftForTyping().inviteeEmail = text;
        refreshEditForm();
    });
    m_draftAddInvitee->setObjectName(QStringLiteral("addInviteeButton"));
    connect(m_draftAddInvitee, &QAbstractButton::clicked, this, [this] {
        // `addDraftInvitee` does not check the typed fields itself, so the test has to come first.
        if (m_store->canAddDraftInvitee())
            m_store->addDraftInvitee();
    });
    form->addWidget(m_draftInviteeBlock);

    // 7. Slots stay as they are.
    auto *note = PollStyle::label(QStringLiteral("Slots can't be edited yet — delete and recreate the poll if you need to "
                                                 "change them."),
                                  TypeScale::caption2(), secondary, m_editForm);
    note->setWordWrap(true);
    form->addWidget(note);
    column->addWidget(m_editForm);
    WheelGuard::apply(m_editForm);
    // No list has this size, so the next refresh builds the rows even when the draft has no
    // invitees.
    m_shownDraftInvitees = -1;
}

bool PollDetailView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the form, not on its fields, and so sees just the keys a field did not
    // use. A line break typed in the description never gets here.
    if (watched == m_editForm && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_saveEdit) {
            if (m_saveEdit->isEnabled())
                m_saveEdit->click();
            // The key is used up even while Save is disabled, so it cannot trigger anything
            // further up in the window.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PollDetailView::refreshEditForm()
{
    const PollDetailStore::Draft &draft = m_store->draft();
    const bool saving = m_store->savingEdit();
    m_cancelEdit->setEnabled(!saving);
    // False while saving and while the title is empty.
    m_saveEdit->setEnabled(m_store->canSaveEdit());
    m_savingIndicator->setVisible(saving);
    m_draftInviteeBlock->setVisible(!draft.openToAnyone);
    m_draftAddInvitee->setEnabled(m_store->canAddDraftInvitee());
    // `setText` moves the cursor to the end, so it is called only on a real difference. While
    // typing, both sides are equal; they differ after an invitee was added and the draft's fields
    // were cleared.
    if (m_draftInviteeName->text() != draft.inviteeName)
        m_draftInviteeName->setText(draft.inviteeName);
    if (m_draftInviteeEmail->text() != draft.inviteeEmail)
        m_draftInviteeEmail->setText(draft.inviteeEmail);
    // The rows change only through their own buttons and the add button.
    if (m_shownDraftInvitees == int(draft.invitees.size()))
        return;
    // The size is enough to notice a change: adding takes 2 to 3 and removing takes 3 to 2, while
    // a duplicate address leaves both the list and the rows as they are.
    m_shownDraftInvitees = int(draft.invitees.size());
    clearLayout(m_draftInviteeRows);
    QWidget *rowsParent = m_draftInviteeRows->parentWidget();
    for (const PollInviteeDTO &invitee : draft.invitees) {
        // Each button needs its own copy of the address, because removing an invitee changes the
        // list this loop refers to.
        const QString email = invitee.email;
        m_draftInviteeRows->addLayout(PollStyle::inviteeRow(
            invitee.name, email, [this, email] { m_store->removeDraftInvitee(email); }, rowsParent));
    }
}

void PollDetailView::buildTally()
{
    // The rows are made anew when a vote changes their counts: the keyboard focus on a row's pick
    // goes to the same slot's new row.
    QString focusedSlot;
    // Climbs from the focused widget to the row around it, and ends at null if the focus is
    // elsewhere. This has to happen before `clearLayout`, which drops the focus.
    for (QWidget *w = QApplication::focusWidget(); w && w != m_tally; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("tallyRow") && m_tally->isAncestorOf(w))
            focusedSlot = w->property("slot").toString();
    }
    auto *column = static_cast<QVBoxLayout *>(m_tally->layout());
    clearLayout(column);
    const PollDetail &detail = *m_store->detail();
    const bool open = PollTally::isOpen(detail.poll);
    const QColor secondary = PollStyle::secondary(palette());

    column->addWidget(PollStyle::label(QStringLiteral("Tally"), TypeScale::headline(), {}, m_tally));
    // A poll can be closed without a winning slot, and then there is no winner to name.
    if (PollTally::isClosed(detail.poll) && detail.poll.winningSlot) {
        auto *winner = PollStyle::label(QStringLiteral("Closed — winner: ") + slotTextLabel(*detail.poll.winningSlot),
                                        TypeScale::callout(), PollStyle::green(), m_tally);
        winner->setObjectName(QStringLiteral("winnerLine"));
        column->addWidget(winner);
    }
    for (const PollTally::Row &row : PollTally::rows(detail)) {
        const QString slot = row.slot;
        auto *line = new TallyRow([this, slot] { m_store->pick(slot); }, m_tally);
        line->setObjectName(QStringLiteral("tallyRow"));
        // The slot identifies the row for the focus search above and for `clickTallyRow`, so
        // neither depends on the order of the rows.
        line->setProperty("slot", slot);
        line->setProperty("recommended", row.recommended);
        line->setProperty("winner", row.winner);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        // An optional without a value equals no slot, so before the first pick every row shows an
        // empty circle.
        const bool picked = m_store->winningPick() == slot;
        QAbstractButton *mark = PollStyle::symbolButton(picked ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                                                        14, brandTeal(), QString(), line);
        // The button has just a symbol, so a screen reader needs the state in words.
        mark->setAccessibleName(picked ? QStringLiteral("Picked") : QStringLiteral("Pick"));
        // A button keeps its clicks to itself and the row never sees them, so it needs its own
        // connection. This is also the way to pick with the keyboard.
        connect(mark, &QAbstractButton::clicked, this, [this, slot] { m_store->pick(slot); });
        h->addWidget(mark);
        // If the focused slot has left the poll, no row matches and the focus stays cleared.
        if (slot == focusedSlot)
            mark->setFocus();
        auto *label = PollStyle::label(slotTextLabel(slot),
                                       TypeScale::callout(row.recommended || row.winner ? QFont::DemiBold : QFont::Normal),
                                       {}, line);
        // Lets the mouse through to the row, which then handles the click and shows its pointing
        // hand over the text as well.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(label);
        auto *count = PollStyle::label(QStringLiteral("%1 yes").arg(row.count), TypeScale::caption(), secondary, line);
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(count);
        if (row.recommended)
            h->addWidget(badge(QStringLiteral("recommended"), PollStyle::green(), line));
        if (row.winner)
            h->addWidget(badge(QStringLiteral("winner"), brandTeal(), line));
        h->addStretch(1);
        // The row keeps its handler, but the store ignores picks on a poll that is not open; the
        // plain arrow tells the user so.
        if (!open)
            line->setCursor(Qt::ArrowCursor);
        column->addWidget(line);
    }
}

QStringList PollDetailView::tallyTexts() const
{
    QStringList texts;
    for (QWidget *row : m_tally->findChildren<QWidget *>(QStringLiteral("tallyRow"))) {
        QStringList parts;
        for (QLabel *label : row->findChildren<QLabel *>())
            parts << label->text();
        // Gives the slot's label, the count and then the badges, such as "…|2 yes|recommended".
        texts << parts.join(QLatin1Char('|'));
    }
    return texts;
}

void PollDetailView::clickTallyRow(const QString &slot)
{
    for (QWidget *row : m_tally->findChildren<QWidget *>(QStringLiteral("tallyRow"))) {
        if (row->property("slot").toString() == slot) {
            // At the row's far end, away from its texts: the whole row answers.
            m_scroll->widget()->layout()->activate();
            // A row that was never laid out has an empty rectangle, which contains no point, and
            // the click would be refused. Its preferred size gives it an area to hit.
            if (row->rect().isEmpty())
                row->resize(row->sizeHint());
            // Two pixels inside the right edge, halfway down: a row of 300 by 20 is hit at (298,
            // 10).
            const QPointF at(row->width() - 2, row->height() / 2.0);
            // A release is enough, since `TallyRow` acts on nothing else.
            QMouseEvent press(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(row, &press);
            // The click may have rebuilt the tally, so the remaining rows in this list can be old
            // ones on their way out.
            return;
        }
    }
}

void PollDetailView::buildVoters()
{
    auto *column = static_cast<QVBoxLayout *>(m_voters->layout());
    auto *heading = new QHBoxLayout;
    heading->addWidget(PollStyle::label(QStringLiteral("Responses"), TypeScale::headline(), {}, m_voters));
    heading->addStretch(1);
    // Text and colour stay empty here; `showVoters` sets both each time, which also covers a new
    // palette.
    m_responsesCount = PollStyle::label(QString(), TypeScale::caption(), {}, m_voters);
    heading->addWidget(m_responsesCount);
    column->addLayout(heading);
    m_voterStatus = PollStyle::label(QString(), TypeScale::caption(), {}, m_voters);
    m_voterStatus->setWordWrap(true);
    column->addWidget(m_voterStatus);
    m_noVotes = PollStyle::label(QStringLiteral("No votes yet."), TypeScale::caption(), {}, m_voters);
    column->addWidget(m_noVotes);
    m_matrixScroll = new QScrollArea(m_voters);
    m_matrixScroll->setFrameShape(QFrame::NoFrame);
    // The height set in `showVoters` includes this bar, so it stays on; that height fits all rows,
    // so a vertical bar is not needed.
    m_matrixScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_matrixScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_matrix = new ResponsesMatrixView(m_matrixScroll);
    m_matrixScroll->setWidget(m_matrix);
    column->addWidget(m_matrixScroll);
    // Shown by the first poll that needs them.
    m_voterStatus->hide();
    m_noVotes->hide();
    m_matrixScroll->hide();
}

void PollDetailView::showVoters()
{
    // Filled in place, never rebuilt: a vote that arrives keeps the matrix where the user scrolled
    // it, and its focus.
    const PollDetail &detail = *m_store->detail();
    const QColor secondary = PollStyle::secondary(palette());
    m_responsesCount->setText(PollTally::votesText(detail.votes.size()));
    PollStyle::setTextColor(m_responsesCount, secondary);
    // Without a status there is nothing to say and the line is hidden.
    const auto status = PollTally::voterStatus(detail);
    m_voterStatus->setVisible(status.has_value());
    if (status) {
        m_voterStatus->setText(status->text);
        PollStyle::setTextColor(m_voterStatus, status->allVoted ? PollStyle::green() : PollStyle::orange());
    }
    m_noVotes->setVisible(detail.votes.isEmpty());
    PollStyle::setTextColor(m_noVotes, secondary);
    m_matrixScroll->setVisible(!detail.votes.isEmpty());
    // The hidden matrix keeps its last content; it is filled again when there are votes to show.
    if (detail.votes.isEmpty())
        return;
    m_matrix->setDetail(detail);
    // The scroll area does not resize its widget by itself, so the matrix has to take its new size
    // here before it can be scrolled in full.
    m_matrix->resize(m_matrix->sizeHint());
    // Matrix, scroll bar and 2 pixels more: a matrix 120 high with a bar of 14 gives 136.
    m_matrixScroll->setFixedHeight(m_matrix->sizeHint().height() + m_matrixScroll->horizontalScrollBar()->sizeHint().height()
                                   + 2);
}

ResponsesMatrixView *PollDetailView::matrixView() const
{
    // The matrix exists from the start, so being hidden is what tells that there are no votes to
    // show.
    return m_matrixScroll->isHidden() ? nullptr : m_matrix;
}

QString PollDetailView::voterStatusText() const
{
    return m_voterStatus->isHidden() ? QString() : m_voterStatus->text();
}

QString PollDetailView::responsesHeading() const
{
    return m_responsesCount->text();
}

void PollDetailView::buildFooter()
{
    auto *row = static_cast<QHBoxLayout *>(m_footer->layout());
    clearLayout(row);
    // A closed poll gets no such button, and the previous one has just been handed over for
    // deletion.
    m_closeButton = nullptr;
    const PollDetail &detail = *m_store->detail();
    if (!PollTally::isOpen(detail.poll)) {
        row->addWidget(PollStyle::label(QStringLiteral("Poll is closed."), font(), PollStyle::secondary(palette()), m_footer));
    } else {
        const std::optional<QString> &pick = m_store->winningPick();
        // The label doubles as a hint: without a pick the button is disabled and says what to do
        // first.
        m_closeButton = PollStyle::button(
            pick ? PollStyle::buttonTitle(QStringLiteral("Close & send invite for ") + slotTextLabel(*pick) + QStringLiteral("…"))
                 : QStringLiteral("Pick a slot above to close"),
            m_footer);
        m_closeButton->setObjectName(QStringLiteral("closePollButton"));
        m_closeButton->setEnabled(pick.has_value() && !m_store->closing());
        // The click only opens the sheet; the poll on show changes later, when the sheet reports
        // back and the store reloads.
        connect(m_closeButton, &QPushButton::clicked, this, &PollDetailView::openAnnounce);
        row->addWidget(m_closeButton);
        // `deletePoll` sets this flag, so the spinner also turns during a deletion, with both
        // buttons disabled.
        if (m_store->closing())
            row->addWidget(new Spinner(14, m_footer));
    }
    row->addStretch(1);
    m_deleteButton = PollStyle::button(QStringLiteral("Delete poll"), m_footer);
    m_deleteButton->setObjectName(QStringLiteral("deletePollButton"));
    PollStyle::setTextColor(m_deleteButton, PollStyle::red());
    setDestructiveText(m_deleteButton);
    m_deleteButton->setEnabled(!m_store->closing());
    connect(m_deleteButton, &QPushButton::clicked, this, &PollDetailView::confirmDelete);
    row->addWidget(m_deleteButton);
}

void PollDetailView::confirmDelete()
{
    // A second click while the question is open must not stack another box on top of it.
    if (m_confirmDelete)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete this poll?"), QStringLiteral("Delete this poll?"),
                                QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("This removes the poll and its votes. The calendar event (if any) stays put."));
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both end in Cancel, so a stray key never deletes the poll.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    // `open` returns at once and nobody waits for the box, so it has to delete itself and deliver
    // its answer through the signal.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *button) {
        if (button == remove)
            m_store->deletePoll();
    });
    m_confirmDelete = box;
    box->open();
}

void PollDetailView::openAddSlots()
{
    if (!m_store->detail() || m_addSlots)
        return;
    // The picks live in the store and outlast a cancelled sheet, so they are cleared before the
    // new sheet reads them.
    m_store->beginAddingSlots();
    auto *sheet = new AddSlotsSheet(*m_store, m_context, this);
    m_addSlots = sheet;
    sheet->open();
}

void PollDetailView::openNudge()
{
    if (!m_store->detail() || m_nudge)
        return;
    // The callback may run after the store has gone, for example when another poll was selected
    // meanwhile, so it holds a guarded pointer and does nothing then.
    QPointer<PollDetailStore> store = m_store;
    const PollDetail &detail = *m_store->detail();
    m_nudge = new NudgeSheet(detail.poll, detail.votes.size(), [store] {
        if (store)
            store->reloadAndTellList();
    }, m_context, this);
    m_nudge->open();
}

void PollDetailView::openAnnounce()
{
    // Either kind of announce sheet blocks another one, as both come from the same button.
    if (!m_store->detail() || m_announce || m_emptyAnnounce)
        return;
    QPointer<PollDetailStore> store = m_store;
    // Worked out at the moment of the click from the latest load and the current pick; later loads
    // reach the sheet through `updateSheets`.
    const std::optional<AnnounceSheet::Facts> facts = AnnounceSheet::factsFor(m_store->detail(), m_store->winningPick());
    if (!facts) {
        // A pick that is not a date leaves the sheet without content.
        auto *empty = new QDialog(this);
        empty->setWindowModality(Qt::WindowModal);
        empty->setAttribute(Qt::WA_DeleteOnClose);
        m_emptyAnnounce = empty;
        empty->open();
        return;
    }
    m_announce = new AnnounceSheet(*facts, [store] {
        if (store)
            store->reloadAfterSend();
    }, m_context, this);
    m_announce->open();
}

void PollDetailView::openFollowup()
{
    if (!m_store->detail() || m_followup)
        return;
    QPointer<PollDetailStore> store = m_store;
    const PollDetail &detail = *m_store->detail();
    // The count comes from the votes and the invitees together, and `updateSheets` works it out
    // the same way after each load.
    m_followup = new FollowupSheet(detail.poll, PollTally::recipientCount(detail.votes, detail.poll.invitees), [store] {
        if (store)
            store->reloadAfterSend();
    }, m_context, this);
    m_followup->open();
}

void PollDetailView::updateSheets()
{
    // Open sheets follow the latest load, as the detail they were made from.
    const std::optional<PollDetail> &detail = m_store->detail();
    if (!detail)
        return;
    // A finished sheet can still exist until Qt deletes it, and its content must not change any
    // more.
    if (m_nudge && !m_nudge->isFinished())
        m_nudge->setPoll(detail->poll, detail->votes.size());
    if (m_followup && !m_followup->isFinished())
        m_followup->setPoll(detail->poll, PollTally::recipientCount(detail->votes, detail->poll.invitees));
    if (m_announce && !m_announce->isFinished()) {
        // Without facts, as when the pick is not a date, the sheet keeps the ones it had.
        if (auto facts = AnnounceSheet::factsFor(detail, m_store->winningPick()))
            m_announce->setFacts(std::move(*facts));
    }
    // The pointer is held as a plain dialog; the cast gives null when no sheet is open, so one
    // test covers both cases.
    if (auto *sheet = qobject_cast<AddSlotsSheet *>(m_addSlots.data()))
        sheet->refresh();
}
