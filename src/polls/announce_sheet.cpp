#include "polls/announce_sheet.h"

#include "backend/attempt.h"
#include "backend/server_client.h"
#include "polls/poll_slot_dates.h"
#include "polls/poll_style.h"
#include "polls/poll_tally.h"
#include "ui/spinner.h"
#include "ui/type_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<AnnounceSheet::Facts> AnnounceSheet::factsFor(const std::optional<PollDetail> &detail,
                                                             const std::optional<QString> &pick)
{
    if (!detail || !pick)
        return std::nullopt;
    const std::optional<QDateTime> slot = isoToDate(*pick);
    if (!slot)
        return std::nullopt;
    Facts facts;
    facts.poll = detail->poll;
    facts.winningSlot = *slot;
    facts.winningSlotLabel = slotTextLabel(*pick);
    facts.yesCount = PollTally::yesCount(detail->votes, *pick);
    facts.recipientCount = PollTally::recipientCount(detail->votes, detail->poll.invitees);
    return facts;
}

AnnounceSheet::AnnounceSheet(Facts facts, std::function<void()> onSent, const PollContext &context, QWidget *parent)
    : ComposeSheet(QStringLiteral("Send the invite for \"%1\"").arg(facts.poll.title), PollStyle::buttonTitle(QStringLiteral("Close & send invite")),
                   5, 0, QSize(640, 600), parent),
      m_facts(std::move(facts)),
      m_onSent(std::move(onSent)),
      m_server(context.makeClient(this))
{
    setWindowTitle(QStringLiteral("Close poll"));
    resize(680, 660);
    const QColor secondary = PollStyle::secondary(palette());

    // 1. The chosen time.
    QVBoxLayout *chosen = nullptr;
    QWidget *chosenBox = PollStyle::titledBox(QStringLiteral("calendar.badge.checkmark"), QStringLiteral("Chosen time"),
                                              &chosen, 4, this);
    m_slotLabel = PollStyle::label(QString(), TypeScale::callout(QFont::DemiBold), {}, chosenBox);
    m_details = PollStyle::label(QString(), TypeScale::caption(), secondary, chosenBox);
    chosen->addWidget(m_slotLabel);
    chosen->addWidget(m_details);
    addSection(chosenBox);

    // 2. Guidance for the AI.
    addSection(guidanceGroup(QStringLiteral("Tell Claude how to phrase the \"we picked the time\" announcement — e.g. "
                                            "\"keep it warm and casual\", \"mention the agenda link\". Leave blank to let "
                                            "it pick."),
                             44, QStringLiteral("Generate with AI"), &m_guidance, &m_aiButton, &m_aiIndicator));

    // 3. The invitation's texts.
    QVBoxLayout *content = nullptr;
    QWidget *contentBox = PollStyle::titledBox(QStringLiteral("envelope"), QStringLiteral("Invite content"), &content, 6, this);
    content->addWidget(PollStyle::label(QStringLiteral("Subject (leave blank for the default \"title — time\")"),
                                        TypeScale::caption(), secondary, contentBox));
    m_subject = new QLineEdit(contentBox);
    m_subject->setPlaceholderText(QStringLiteral("Subject line"));
    content->addWidget(m_subject);
    auto *messageCaption = PollStyle::label(
        QStringLiteral("Message (use {name} to personalize; leave blank to send only the calendar invite)"),
        TypeScale::caption(), secondary, contentBox);
    messageCaption->setWordWrap(true);
    content->addWidget(messageCaption);
    m_body = textEditor(160, contentBox);
    content->addWidget(m_body);
    m_deliveryNote = PollStyle::label(QString(), TypeScale::caption2(), secondary, contentBox);
    m_deliveryNote->setWordWrap(true);
    content->addWidget(m_deliveryNote);
    addSection(contentBox);

    connect(m_aiButton, &QPushButton::clicked, this, [this] { generate(); });
    connect(sendButton(), &QPushButton::clicked, this, [this] {
        if (sendButton()->isEnabled())
            send();
    });
    refresh();
}

AnnounceSheet::~AnnounceSheet() = default;

void AnnounceSheet::setFacts(Facts facts)
{
    m_facts = std::move(facts);
    titleLabel()->setText(QStringLiteral("Send the invite for \"%1\"").arg(m_facts.poll.title));
    refresh();
}

QString AnnounceSheet::resultText(const PollCloseResult &result)
{
    return QStringLiteral("Closed. Invite sent to %1 attendee%2.").arg(result.invited).arg(result.invited == 1 ? "" : "s");
}

QString AnnounceSheet::chosenTimeDetails() const
{
    QString text = QStringLiteral("%1 min · %2 said yes · invite goes to all %3")
                       .arg(m_facts.poll.durationMin)
                       .arg(m_facts.yesCount)
                       .arg(m_facts.recipientCount);
    if (m_facts.poll.useMeet)
        text += QStringLiteral(" · Google Meet");
    return text;
}

QString AnnounceSheet::footerText() const
{
    const qint64 n = m_facts.recipientCount;
    return QStringLiteral("Closing the poll is irreversible. %1 invite%2 will go out (everyone who voted + any "
                          "uninvited-yet-pending).")
        .arg(n)
        .arg(n == 1 ? "" : "s");
}

void AnnounceSheet::refresh()
{
    const bool sending = isSending();
    m_slotLabel->setText(m_facts.winningSlotLabel);
    m_details->setText(chosenTimeDetails());
    m_deliveryNote->setText(m_facts.poll.useMeet
                                ? QStringLiteral("Google sends the actual invite via Calendar API; this message becomes "
                                                 "the event description.")
                                : QStringLiteral("Sent as a Gmail .ics invite to each Yes voter; this message becomes the "
                                                 "event description and email body."));
    m_aiButton->setEnabled(!m_generating && !sending);
    m_aiIndicator->setVisible(m_generating);
    sendButton()->setText(sending ? QStringLiteral("Sending…") : PollStyle::buttonTitle(QStringLiteral("Close & send invite")));
    sendButton()->setEnabled(!sending);
    cancelButton()->setEnabled(!sending);
    footerNote()->setText(footerText());
    setError(m_error);
    setResult(m_resultMessage);
}

QCoro::Task<> AnnounceSheet::generate()
{
    m_generating = true;
    m_error.reset();
    refresh();
    const auto alive = aliveGuard(this);
    auto draft = co_await attempt(m_server->aiAnnouncePoll(m_facts.poll.id, m_facts.winningSlot, m_guidance->toPlainText()));
    if (!alive || isFinished())
        co_return;
    if (draft) {
        // Only non-empty texts replace what is typed.
        if (!draft->subject.isEmpty())
            m_subject->setText(draft->subject);
        if (!draft->body.isEmpty())
            m_body->setPlainText(draft->body);
    } else {
        m_error = draft.error().text;
    }
    m_generating = false;
    refresh();
}

QCoro::Task<> AnnounceSheet::send()
{
    // 1. Sending.
    setSending(true);
    m_error.reset();
    m_resultMessage.reset();
    refresh();
    // 2. An empty text is left out: the backend then uses its default subject or sends the bare invite.
    std::optional<QString> subject;
    if (!m_subject->text().isEmpty())
        subject = m_subject->text();
    std::optional<QString> body;
    if (!m_body->toPlainText().isEmpty())
        body = m_body->toPlainText();
    // 3. Close the poll on the slot.
    const auto alive = aliveGuard(this);
    auto result = co_await attempt(m_server->closePoll(m_facts.poll.id, m_facts.winningSlot, subject, body));
    if (!alive || isFinished())
        co_return;
    if (!result) {
        // 5. Nothing changed; the user may try again.
        m_error = result.error().text;
        setSending(false);
        refresh();
        co_return;
    }
    // 4. Closed: say so, tell the detail, close the sheet after a moment.
    m_resultMessage = resultText(*result);
    refresh();
    if (m_onSent)
        m_onSent();
    closeSoon();
}
