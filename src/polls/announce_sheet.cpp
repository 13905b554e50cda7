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
                   5, 0, QSize(640, 600), std::move(onSent), parent),
      m_facts(std::move(facts)),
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
                             44, QStringLiteral("Generate with AI")));

    // 3. The invitation's texts.
    QVBoxLayout *content = nullptr;
    QWidget *contentBox = PollStyle::titledBox(QStringLiteral("envelope"), QStringLiteral("Invite content"), &content, 6, this);
    content->addWidget(PollStyle::label(QStringLiteral("Subject (leave blank for the default \"title — time\")"),
                                        TypeScale::caption(), secondary, contentBox));
    content->addWidget(makeSubjectField(contentBox));
    auto *messageCaption = PollStyle::label(
        QStringLiteral("Message (use {name} to personalize; leave blank to send only the calendar invite)"),
        TypeScale::caption(), secondary, contentBox);
    messageCaption->setWordWrap(true);
    content->addWidget(messageCaption);
    content->addWidget(makeBodyEditor(160, contentBox));
    m_deliveryNote = PollStyle::label(QString(), TypeScale::caption2(), secondary, contentBox);
    m_deliveryNote->setWordWrap(true);
    content->addWidget(m_deliveryNote);
    addSection(contentBox);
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
    m_slotLabel->setText(m_facts.winningSlotLabel);
    m_details->setText(chosenTimeDetails());
    m_deliveryNote->setText(m_facts.poll.useMeet
                                ? QStringLiteral("Google sends the actual invite via Calendar API; this message becomes "
                                                 "the event description.")
                                : QStringLiteral("Sent as a Gmail .ics invite to each Yes voter; this message becomes the "
                                                 "event description and email body."));
    showState(true,
              isSending() ? QStringLiteral("Sending…") : PollStyle::buttonTitle(QStringLiteral("Close & send invite")),
              true, footerText());
}

QCoro::Task<> AnnounceSheet::generate()
{
    return runDraft(
        [this] {
            return m_server->aiAnnouncePoll(m_facts.poll.id, m_facts.winningSlot, guidanceEditor()->toPlainText());
        },
        [this](const AIAnnounceResult &draft) { takeDraft(draft.subject, draft.body); });
}

QCoro::Task<> AnnounceSheet::send()
{
    return runSend(
        [this] {
            // An empty text is left out: the backend then uses its default subject or sends the bare invite.
            std::optional<QString> subject;
            if (!subjectField()->text().isEmpty())
                subject = subjectField()->text();
            std::optional<QString> body;
            if (!bodyEditor()->toPlainText().isEmpty())
                body = bodyEditor()->toPlainText();
            return m_server->closePoll(m_facts.poll.id, m_facts.winningSlot, subject, body);
        },
        &AnnounceSheet::resultText, [](const PollCloseResult &) { return true; });
}
