/*
 * Runs a dialog with three screens: a form, a wait and a confirmation. create() sends the form to
 * the backend, remembers the slug that comes back, opens the consent address and starts a timer.
 * Each tick runs checkForCompletion(), which refreshes the shared BookingLinksStore and looks for
 * that slug until its e-mail has lost the pending prefix. The handlers change the stage, error and
 * in-flight fields first and then call applyState(), which carries them over to the widgets. Both
 * operations are coroutines, so they check after each wait that the sheet still exists.
 */
#include "shell/add_identity_sheet.h"

#include "backend/attempt.h"
#include "core/text_trim.h"
#include "platform/url_opener.h"
#include "eventtypes/booking_links_store.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/sheet_parts.h"
#include "ui/spinner.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {

using SheetParts::button;

// The sheet's texts wrap.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = SheetParts::textLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

QPushButton *primaryButton(const QString &title, QWidget *parent)
{
    QPushButton *b = button(title, parent);
    BrandPrimaryButtonStyle::apply(b);
    b->setMaximumWidth(180);
    return b;
}

// The caller creates the field and keeps its pointer, but the group becomes its parent and from
// then on decides its lifetime.
QWidget *fieldGroup(const QString &title, QLineEdit *field, const QString &note, QWidget *parent)
{
    auto *group = new QWidget(parent);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(textLabel(title, TypeScale::caption(QFont::DemiBold), QColor(), group));
    field->setParent(group);
    column->addWidget(field);
    column->addWidget(textLabel(note, TypeScale::caption2(), secondaryTextColor(group->palette()), group));
    return group;
}

} // namespace

AddIdentitySheet::AddIdentitySheet(BookingLinksStore &bookingLinks, QWidget *parent)
    : AddIdentitySheet(bookingLinks, ServerClient::Options{}, parent)
{
}

// Builds all three screens up front and leaves whatever depends on the state to the applyState()
// call at the end. The client is a child of the sheet and is destroyed with it.
AddIdentitySheet::AddIdentitySheet(BookingLinksStore &bookingLinks, ServerClient::Options options, QWidget *parent)
    : QDialog(parent)
    , m_bookingLinks(bookingLinks)
    , m_server(new ServerClient(std::move(options), this))
{
    SheetParts::setUp(this, QStringLiteral("Add an identity"), QStringLiteral("AddIdentity"), QSize(460, 320),
                      QSize(520, 360));

    // A few seconds between looks; every tick starts its own check.
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    // The returned task is not kept: a QCoro task starts running at once and goes on without its
    // handle. checkFinished() tells when a check has run to its end.
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { checkForCompletion(); });

    // addHeader() also fills in m_close, so it has to run before the loop below that connects the
    // closing buttons.
    QVBoxLayout *column = SheetParts::addHeader(this, QStringLiteral("Add an identity"), QStringLiteral("Close"), &m_close);

    m_screens = new QStackedWidget(this);
    column->addWidget(m_screens, 1);

    // The form.
    auto *form = new QWidget(m_screens);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(20, 20, 20, 20);
    formColumn->setSpacing(16);
    formColumn->addWidget(textLabel(QStringLiteral("An identity is one Google account Quorumdesk books meetings for."),
                                    TypeScale::callout(), secondaryTextColor(palette()), form));
    formColumn->addWidget(textLabel(QStringLiteral("You'll be sent to Google to grant access to send calendar invites "
                                                   "and (optionally) share Google Docs in follow-up emails."),
                                    TypeScale::callout(), secondaryTextColor(palette()), form));
    m_label = new QLineEdit(form);
    m_label->setPlaceholderText(QStringLiteral("Personal, Work, Velmora, \u2026"));
    formColumn->addWidget(fieldGroup(QStringLiteral("Label"), m_label,
                                     QStringLiteral("What guests will see this identity called on your booking page."),
                                     form));
    m_timezone = new QLineEdit(form);
    m_timezone->setPlaceholderText(QStringLiteral("America/Los_Angeles"));
    // Prefilled with the system's IANA zone id, which the user may overwrite. The placeholder
    // shows only while the field is empty.
    m_timezone->setText(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    formColumn->addWidget(fieldGroup(QStringLiteral("Timezone"), m_timezone,
                                     QStringLiteral("Booking pages honor this when suggesting slots to guests in a "
                                                    "different zone."),
                                     form));
    m_formError = SheetParts::errorLine(3, form);
    formColumn->addWidget(m_formError);
    formColumn->addSpacing(8);
    formColumn->addStretch(1);
    auto *formButtons = new QHBoxLayout;
    formButtons->addStretch(1);
    m_formCancel = button(QStringLiteral("Cancel"), form);
    formButtons->addWidget(m_formCancel);
    m_connect = primaryButton(QStringLiteral("Connect Google"), form);
    m_connect->setMinimumWidth(140);
    formButtons->addWidget(m_connect);
    formColumn->addLayout(formButtons);
    m_screens->addWidget(form);

    // Waiting for Google.
    auto *waiting = new QWidget(m_screens);
    auto *waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->setContentsMargins(24, 24, 24, 24);
    waitingColumn->setSpacing(16);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new Spinner(32, waiting), 0, Qt::AlignHCenter);
    QLabel *waitingTitle = textLabel(QStringLiteral("Waiting for Google\u2026"), TypeScale::callout(QFont::DemiBold),
                                     QColor(), waiting);
    waitingTitle->setAlignment(Qt::AlignHCenter);
    waitingColumn->addWidget(waitingTitle);
    QLabel *waitingNote = textLabel(QStringLiteral("Complete the sign-in in your browser. This window will update when "
                                                   "you're done."),
                                    TypeScale::caption(), secondaryTextColor(palette()), waiting);
    waitingNote->setAlignment(Qt::AlignHCenter);
    waitingColumn->addWidget(waitingNote);
    m_waitingError = SheetParts::errorLine(0, waiting);
    m_waitingError->setAlignment(Qt::AlignHCenter);
    waitingColumn->addWidget(m_waitingError);
    auto *waitingButtons = new QHBoxLayout;
    waitingButtons->addStretch(1);
    m_waitingCancel = button(QStringLiteral("Cancel"), waiting);
    waitingButtons->addWidget(m_waitingCancel);
    m_reopen = button(QStringLiteral("I'm stuck \u2014 re-open Google"), waiting);
    waitingButtons->addWidget(m_reopen);
    waitingButtons->addStretch(1);
    waitingColumn->addLayout(waitingButtons);
    waitingColumn->addStretch(1);
    m_screens->addWidget(waiting);

    // Connected.
    auto *doneScreen = new QWidget(m_screens);
    auto *doneColumn = new QVBoxLayout(doneScreen);
    doneColumn->setContentsMargins(24, 24, 24, 24);
    doneColumn->setSpacing(12);
    doneColumn->addStretch(1);
    auto *seal = new QLabel(doneScreen);
    // The pixel ratio is read once, while the sheet is being built.
    seal->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.seal.fill"), 40, brandGreen(), devicePixelRatioF()));
    doneColumn->addWidget(seal, 0, Qt::AlignHCenter);
    QLabel *connected = textLabel(QStringLiteral("Connected!"), TypeScale::headline(), QColor(), doneScreen);
    connected->setAlignment(Qt::AlignHCenter);
    doneColumn->addWidget(connected);
    QLabel *ready = textLabel(QStringLiteral("Your identity is ready. You can add event types and share a booking link."),
                              TypeScale::callout(), secondaryTextColor(palette()), doneScreen);
    ready->setAlignment(Qt::AlignHCenter);
    doneColumn->addWidget(ready);
    m_done = primaryButton(QStringLiteral("Done"), doneScreen);
    m_done->setMinimumWidth(140);
    doneColumn->addWidget(m_done, 0, Qt::AlignHCenter);
    doneColumn->addStretch(1);
    m_screens->addWidget(doneScreen);

    // These three reject and "Done" accepts, but QDialog leads both through done(), where the poll
    // is stopped.
    for (QPushButton *closing : {m_close, m_formCancel, m_waitingCancel})
        connect(closing, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_connect, &QPushButton::clicked, this, [this] { create(); });
    // Re-opening does not reuse the earlier address: it sends a whole new create request with the
    // current field texts, and the poll then follows the slug from the newest answer.
    connect(m_reopen, &QPushButton::clicked, this, [this] { create(); });
    // Only the label is watched, because the time zone has no part in whether "Connect Google" can
    // be pressed.
    connect(m_label, &QLineEdit::textChanged, this, &AddIdentitySheet::applyState);
    applyState();
}

AddIdentitySheet::~AddIdentitySheet() = default;

// Derives the widgets' state from m_stage, m_creating, m_errorMsg and the label text. It keeps
// nothing of its own and can be called any number of times, but a field changed without a call
// afterwards leaves the sheet showing the old state.
void AddIdentitySheet::applyState()
{
    // The stage is used as the page index, so the order of the enum must match the order in which
    // the constructor adds the screens: Form is 0, WaitingForGoogle 1, Done 2.
    m_screens->setCurrentIndex(int(m_stage));
    // Tested on the trimmed label, the same form create() sends, so a label that trims to nothing
    // cannot be connected.
    const bool canConnect = !TextTrim::spacesAndTabs(m_label->text()).isEmpty();
    m_connect->setEnabled(canConnect && !m_creating);
    m_reopen->setEnabled(!m_creating);
    // Return: "Connect Google" on the form while it can be pressed, "Done" at the end, nothing
    // while waiting.
    m_connect->setDefault(m_stage == Stage::Form && canConnect && !m_creating);
    m_done->setDefault(m_stage == Stage::Done);
    // Both error lines get the same text, since create() can fail from the form or from the
    // waiting screen; the stack shows only the one on the current page.
    const QString error = m_errorMsg.value_or(QString());
    m_formError->setText(error);
    m_formError->setVisible(m_errorMsg.has_value());
    m_waitingError->setText(error);
    m_waitingError->setVisible(m_errorMsg.has_value());
}

QCoro::Task<> AddIdentitySheet::create()
{
    // The sheet may be destroyed while the request is in flight. After the wait no member may be
    // touched until this guard has been checked.
    const auto alive = aliveGuard(this);
    // The buttons are disabled during a request, but create() is public and can also be called
    // directly. A call turned away here emits no createFinished().
    if (m_creating)
        co_return;
    m_creating = true;
    // Clears the previous failure before the request goes out, so an old error does not stand
    // beside a new attempt.
    m_errorMsg.reset();
    applyState();
    // Sent trimmed; the fields keep what the user typed.
    const QString label = TextTrim::spacesAndTabs(m_label->text());
    // Label and time zone are locals of the coroutine: they live across the wait, and edits made
    // to the fields meanwhile do not reach this request.
    const QString timezone = TextTrim::spacesAndTabs(m_timezone->text());
    Result<CreateIdentityResult> created = co_await attempt(m_server->createIdentity(label, timezone));
    if (!alive)
        co_return;
    // Reset before the result is examined, so that applyState() enables the buttons again on
    // failure as well as on success.
    m_creating = false;
    if (!created) {
        // Stage, slug and a running poll stay as they were.
        m_errorMsg = created.error().text;
        applyState();
        emit createFinished();
        co_return;
    }
    // The poll recognises the new identity by this slug alone, so it has to be stored before the
    // timer starts.
    m_createdSlug = created->identity.slug;
    m_stage = Stage::WaitingForGoogle;
    applyState();
    // The address comes from the backend: one that does not parse, or that the opener refuses, opens
    // nothing and says nothing; the wait goes on and "re-open Google" stays the way forward.
    const QUrl consent(created->oauthStartUrl, QUrl::StrictMode);
    // Parsing is not enough: a text such as "consent/start" is a valid QUrl but has no scheme, and
    // isRelative() keeps it from the opener.
    if (consent.isValid() && !consent.isRelative())
        (void)UrlOpener::open(consent);
    startPolling();
    emit createFinished();
}

// Also used while a poll is already running: the one timer is restarted, never doubled. The first
// check comes a full interval later, so with the default 3000 ms nothing is asked during the first
// three seconds.
void AddIdentitySheet::startPolling()
{
    m_pollTimer.stop();
    m_pollTimer.setInterval(m_pollInterval);
    m_pollTimer.start();
}

void AddIdentitySheet::stopPolling()
{
    m_pollTimer.stop();
}

// Ticks do not wait for one another, so with a slow backend several checks can be suspended at
// once. Each reads the store's list only after its own refresh has returned. A check that leaves
// early emits no checkFinished().
QCoro::Task<> AddIdentitySheet::checkForCompletion()
{
    const auto alive = aliveGuard(this);
    if (!m_createdSlug)
        co_return;
    // A failed refresh leaves the store's list and its own error text; the next tick tries again.
    co_await m_bookingLinks.refresh();
    if (!alive)
        co_return;
    if (!m_createdSlug)
        co_return;
    for (const IdentityDTO &identity : m_bookingLinks.identities()) {
        if (identity.slug != *m_createdSlug)
            continue;
        // An e-mail such as "pending-42" keeps the sheet waiting; one without the prefix stops the
        // timer and moves on to the last screen.
        if (!identity.email.startsWith(pendingPrefix)) {
            stopPolling();
            m_stage = Stage::Done;
            applyState();
        }
        // The first entry with the slug settles this check. If it is still pending, or the slug is
        // not listed at all, the stage stays and the timer runs on.
        break;
    }
    emit checkFinished();
}

// accept(), reject(), Escape and the window's close button all end up here in QDialog, so a
// running timer is stopped in one place for every way of closing.
void AddIdentitySheet::done(int result)
{
    stopPolling();
    QDialog::done(result);
}
