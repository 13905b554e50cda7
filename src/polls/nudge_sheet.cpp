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
    : ComposeSheet(QStringLiteral("Nudge voters of \"%1\"").arg(poll.title), QString(), 5, 0, QSize(640, 600),
                   std::move(onSent), parent),
      m_poll(poll),
      m_totalVoters(totalVoters),
      m_server(context.makeClient(this))
{
    setWindowTitle(QStringLiteral("Nudge voters"));
    resize(680, 640);
    const QColor secondary = PollStyle::secondary(palette());

    // 1. Guidance for the AI.
    addSection(guidanceGroup(QStringLiteral("Tell Claude what to try when suggesting more times — e.g. \"evenings work "
                                            "better\", \"please find times before next Friday\", or leave blank and "
                                            "just generate."),
                             50, QStringLiteral("Generate with AI")));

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
    addSection(emailGroup(QStringLiteral("Body — use {name} where you want each recipient's name inserted"),
                          QStringLiteral("The poll link and your identity signature are appended automatically.")));

    connect(subjectField(), &QLineEdit::textChanged, this, &NudgeSheet::refresh);
    connect(bodyEditor(), &QPlainTextEdit::textChanged, this, &NudgeSheet::refresh);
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
    showState(true, PollStyle::buttonTitle(sendButtonLabel()),
              !subjectField()->text().isEmpty() && !bodyEditor()->toPlainText().isEmpty(),
              QStringLiteral("%1 voter%2 will be notified").arg(m_totalVoters).arg(m_totalVoters == 1 ? "" : "s"));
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
    // Only non-empty texts replace what is typed; the suggestions are replaced whole.
    return runDraft([this] { return m_server->aiSuggestNudge(m_poll.id, guidanceEditor()->toPlainText()); },
                    [this](const AISuggestResult &draft) {
                        takeDraft(draft.emailSubject, draft.emailBody);
                        m_suggestions.clear();
                        for (const QString &iso : draft.suggestedSlots)
                            m_suggestions.append(Suggestion{QUuid::createUuid(), iso, true});
                        rebuildSuggestions();
                    });
}

QCoro::Task<> NudgeSheet::send()
{
    return runSend(
        [this] {
            // The texts as typed and the included suggestions in list order.
            NudgeRequest request;
            request.subject = subjectField()->text();
            request.body = bodyEditor()->toPlainText();
            QStringList addSlots;
            for (const Suggestion &s : std::as_const(m_suggestions)) {
                if (s.include)
                    addSlots.append(s.iso);
            }
            if (!addSlots.isEmpty())
                request.addSlots = addSlots;
            return m_server->sendNudge(m_poll.id, std::move(request));
        },
        &NudgeSheet::resultText, [](const NudgeResult &) { return true; });
}
