#include "polls/nudge_sheet.h"

#include "backend/attempt.h"
#include "backend/server_client.h"
#include "polls/poll_slot_dates.h"
#include "polls/poll_style.h"
#include "ui/spinner.h"
#include "ui/type_scale.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

NudgeSheet::NudgeSheet(const PollDetail::PollFields &poll, qint64 totalVoters, std::function<void()> onSent,
                       const PollContext &context, QWidget *parent)
    : ComposeSheet(QStringLiteral("Nudge voters of \"%1\"").arg(poll.title), QString(), 5, 0, QSize(640, 600), parent),
      m_poll(poll),
      m_totalVoters(totalVoters),
      m_onSent(std::move(onSent)),
      m_server(context.makeClient(this))
{
    setWindowTitle(QStringLiteral("Nudge voters"));
    resize(680, 640);
    const QColor secondary = PollStyle::secondary(palette());

    // 1. Guidance for the AI.
    addSection(guidanceGroup(QStringLiteral("Tell Claude what to try when suggesting more times — e.g. \"evenings work "
                                            "better\", \"please find times before next Friday\", or leave blank and "
                                            "just generate."),
                             50, QStringLiteral("Generate with AI"), &m_guidance, &m_aiButton, &m_aiIndicator));

    // 2. Suggested slots.
    QWidget *suggested = PollStyle::titledBox(QStringLiteral("calendar.badge.plus"), QStringLiteral("Suggested new slots"),
                                              &m_suggestionColumn, 4, this);
    auto *hint = PollStyle::label(QStringLiteral("Click \"Generate with AI\" above to get suggestions — or skip and just "
                                                 "send the email below."),
                                  TypeScale::caption(), secondary, suggested);
    hint->setWordWrap(true);
    m_suggestionHint = hint;
    m_suggestionColumn->addWidget(hint);
    addSection(suggested);

    // 3. The e-mail.
    QVBoxLayout *email = nullptr;
    QWidget *emailBox = PollStyle::titledBox(QStringLiteral("envelope"), QStringLiteral("Email"), &email, 6, this);
    email->addWidget(PollStyle::label(QStringLiteral("Subject"), TypeScale::caption(), secondary, emailBox));
    m_subject = new QLineEdit(emailBox);
    m_subject->setPlaceholderText(QStringLiteral("Subject line"));
    email->addWidget(m_subject);
    email->addWidget(PollStyle::label(QStringLiteral("Body — use {name} where you want each recipient's name inserted"),
                                      TypeScale::caption(), secondary, emailBox));
    m_body = textEditor(180, emailBox);
    email->addWidget(m_body);
    email->addWidget(PollStyle::label(QStringLiteral("The poll link and your identity signature are appended automatically."),
                                      TypeScale::caption2(), secondary, emailBox));
    addSection(emailBox);

    connect(m_aiButton, &QPushButton::clicked, this, [this] { generate(); });
    connect(sendButton(), &QPushButton::clicked, this, [this] {
        if (sendButton()->isEnabled())
            send();
    });
    connect(m_subject, &QLineEdit::textChanged, this, &NudgeSheet::refresh);
    connect(m_body, &QPlainTextEdit::textChanged, this, &NudgeSheet::refresh);
    refresh();
}

NudgeSheet::~NudgeSheet() = default;

void NudgeSheet::setPoll(const PollDetail::PollFields &poll, qint64 totalVoters)
{
    m_poll = poll;
    m_totalVoters = totalVoters;
    titleLabel()->setText(QStringLiteral("Nudge voters of \"%1\"").arg(poll.title));
    refresh();
}

int NudgeSheet::addCount() const
{
    return int(std::count_if(m_suggestions.cbegin(), m_suggestions.cend(), [](const Suggestion &s) { return s.include; }));
}

QString NudgeSheet::sendButtonLabel() const
{
    const int count = addCount();
    if (count == 0)
        return QStringLiteral("Send to %1").arg(m_totalVoters);
    return QStringLiteral("Add %1 slot%2 & send to %3").arg(count).arg(count == 1 ? "" : "s").arg(m_totalVoters);
}

QString NudgeSheet::resultText(const NudgeResult &result)
{
    QString text = QStringLiteral("Sent to %1 of %2 voters.").arg(result.sent).arg(result.totalVoters);
    if (result.addedSlots >= 1)
        text += QStringLiteral(" Added %1 new slot%2.").arg(result.addedSlots).arg(result.addedSlots == 1 ? "" : "s");
    return text;
}

void NudgeSheet::refresh()
{
    const bool sending = isSending();
    m_aiButton->setEnabled(!m_generating && !sending);
    m_aiIndicator->setVisible(m_generating);
    sendButton()->setText(PollStyle::buttonTitle(sendButtonLabel()));
    sendButton()->setEnabled(!sending && !m_subject->text().isEmpty() && !m_body->toPlainText().isEmpty());
    cancelButton()->setEnabled(!sending);
    footerNote()->setText(QStringLiteral("%1 voter%2 will be notified").arg(m_totalVoters).arg(m_totalVoters == 1 ? "" : "s"));
    setError(m_error);
    setResult(m_resultMessage);
}

void NudgeSheet::rebuildSuggestions()
{
    qDeleteAll(m_toggles);
    m_toggles.clear();
    m_suggestionHint->setVisible(m_suggestions.isEmpty());
    for (const Suggestion &suggestion : std::as_const(m_suggestions)) {
        auto *toggle = new QCheckBox(PollStyle::buttonTitle(slotTextLabel(suggestion.iso)), m_suggestionHint->parentWidget());
        toggle->setFont(TypeScale::callout());
        toggle->setChecked(suggestion.include);
        const QUuid id = suggestion.id;
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) {
            for (Suggestion &s : m_suggestions) {
                if (s.id == id)
                    s.include = on;
            }
            refresh();
        });
        m_suggestionColumn->addWidget(toggle);
        m_toggles.append(toggle);
    }
}

QCoro::Task<> NudgeSheet::generate()
{
    // 1. Drafting.
    m_generating = true;
    m_error.reset();
    refresh();
    // 2. Ask the AI with the guidance as typed.
    const auto alive = aliveGuard(this);
    auto draft = co_await attempt(m_server->aiSuggestNudge(m_poll.id, m_guidance->toPlainText()));
    if (!alive || isFinished())
        co_return;
    // 3. Only non-empty texts replace what is typed; the suggestions are replaced whole.
    if (draft) {
        if (!draft->emailSubject.isEmpty())
            m_subject->setText(draft->emailSubject);
        if (!draft->emailBody.isEmpty())
            m_body->setPlainText(draft->emailBody);
        m_suggestions.clear();
        for (const QString &iso : std::as_const(draft->suggestedSlots))
            m_suggestions.append(Suggestion{QUuid::createUuid(), iso, true});
        rebuildSuggestions();
    } else {
        // 4. The failure, with everything left as it was.
        m_error = draft.error().text;
    }
    m_generating = false;
    refresh();
}

QCoro::Task<> NudgeSheet::send()
{
    // 1. Sending.
    setSending(true);
    m_error.reset();
    m_resultMessage.reset();
    refresh();
    // 2. The texts as typed and the included suggestions in list order.
    NudgeRequest request;
    request.subject = m_subject->text();
    request.body = m_body->toPlainText();
    QStringList addSlots;
    for (const Suggestion &s : std::as_const(m_suggestions)) {
        if (s.include)
            addSlots.append(s.iso);
    }
    if (!addSlots.isEmpty())
        request.addSlots = addSlots;
    // 3. Send.
    const auto alive = aliveGuard(this);
    auto result = co_await attempt(m_server->sendNudge(m_poll.id, std::move(request)));
    if (!alive || isFinished())
        co_return;
    if (!result) {
        // 5. The failure; everything typed stays for another try.
        m_error = result.error().text;
        setSending(false);
        refresh();
        co_return;
    }
    // 4. The outcome, the detail told, then the sheet closes itself.
    m_resultMessage = resultText(*result);
    refresh();
    if (m_onSent)
        m_onSent();
    closeSoon();
}
