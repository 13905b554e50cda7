#include "polls/followup_sheet.h"

#include "backend/attempt.h"
#include "backend/server_client.h"
#include "polls/poll_style.h"
#include "ui/spinner.h"
#include "ui/type_scale.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QStringList &FollowupSheet::roles()
{
    static const QStringList words{QStringLiteral("reader"), QStringLiteral("commenter"), QStringLiteral("writer")};
    return words;
}

FollowupSheet::FollowupSheet(const PollDetail::PollFields &poll, qint64 recipientCount, std::function<void()> onSent,
                             const PollContext &context, QWidget *parent)
    : ComposeSheet(QStringLiteral("Follow up: \"%1\"").arg(poll.title), QString(), 6, 6, QSize(640, 620),
                   std::move(onSent), parent),
      m_poll(poll),
      m_recipientCount(recipientCount),
      m_server(context.makeClient(this))
{
    setWindowTitle(QStringLiteral("Follow up"));
    resize(720, 680);
    const QColor secondary = PollStyle::secondary(palette());

    // 1. The document and the access it gets.
    QVBoxLayout *doc = nullptr;
    QWidget *docBox = PollStyle::titledBox(QStringLiteral("doc.text"), QStringLiteral("Google Doc to share"), &doc, 6, this);
    m_docUrl = new QLineEdit(docBox);
    m_docUrl->setPlaceholderText(QStringLiteral("https://docs.google.com/document/d/…"));
    doc->addWidget(m_docUrl);
    auto *roleRow = new QHBoxLayout;
    roleRow->addWidget(PollStyle::label(QStringLiteral("Access level"), TypeScale::caption(), secondary, docBox));
    QWidget *picker = PollStyle::segmented({QStringLiteral("View"), QStringLiteral("Comment"), QStringLiteral("Edit")},
                                           &m_roleGroup, docBox);
    picker->setFixedWidth(220);
    m_roleGroup->button(1)->setChecked(true);
    roleRow->addWidget(picker);
    roleRow->addStretch(1);
    doc->addLayout(roleRow);
    auto *driveNote = PollStyle::label(
        QStringLiteral("Each recipient gets per-email permission via Drive API — no \"request access\" friction."),
        TypeScale::caption2(), secondary, docBox);
    driveNote->setWordWrap(true);
    doc->addWidget(driveNote);
    addSection(docBox);

    // 2. Guidance for the AI.
    addSection(guidanceGroup(QStringLiteral("E.g. \"frame this as the kickoff brief\", \"mention they can edit\", or "
                                            "leave blank."),
                             44, QStringLiteral("Draft with AI")));

    // 3. The e-mail.
    addSection(emailGroup(QStringLiteral("Body — use {name} to personalize")));

    connect(m_docUrl, &QLineEdit::textChanged, this, &FollowupSheet::refresh);
    connect(subjectField(), &QLineEdit::textChanged, this, &FollowupSheet::refresh);
    connect(bodyEditor(), &QPlainTextEdit::textChanged, this, &FollowupSheet::refresh);
    refresh();
}

FollowupSheet::~FollowupSheet() = default;

void FollowupSheet::setPoll(const PollDetail::PollFields &poll, qint64 recipientCount)
{
    m_poll = poll;
    m_recipientCount = recipientCount;
    titleLabel()->setText(QStringLiteral("Follow up: \"%1\"").arg(poll.title));
    refresh();
}

QString FollowupSheet::role() const
{
    return roles().value(m_roleGroup->checkedId(), QStringLiteral("commenter"));
}

QString FollowupSheet::resultText(const FollowupResult &result)
{
    QStringList pieces;
    pieces << QStringLiteral("Shared with %1 of %2. Emailed %3.").arg(result.shared).arg(result.totalRecipients).arg(result.emailed);
    if (result.emailFailed >= 1)
        pieces << QStringLiteral("%1 email send(s) failed.").arg(result.emailFailed);
    if (!result.shareFailures.isEmpty()) {
        QStringList listed;
        for (const FollowupShareFailure &failure : result.shareFailures.mid(0, 3))
            listed << failure.email + QStringLiteral(": ") + failure.error.value_or(QStringLiteral("?"));
        QString line = QStringLiteral("Share failures: ") + listed.join(QStringLiteral("; "));
        if (result.shareFailures.size() > 3)
            line += QStringLiteral(" (and more)");
        pieces << line;
    }
    return pieces.join(QLatin1Char(' '));
}

QString FollowupSheet::footerText() const
{
    return QStringLiteral("%1 recipient%2 (all voters + invitees).").arg(m_recipientCount).arg(m_recipientCount == 1 ? "" : "s");
}

void FollowupSheet::refresh()
{
    const bool hasDoc = !m_docUrl->text().isEmpty();
    showState(hasDoc, isSending() ? QStringLiteral("Sending…") : PollStyle::buttonTitle(QStringLiteral("Share & send")),
              hasDoc && !subjectField()->text().isEmpty() && !bodyEditor()->toPlainText().isEmpty(), footerText());
}

QCoro::Task<> FollowupSheet::generate()
{
    return runDraft(
        [this] { return m_server->aiFollowupDraft(m_poll.id, m_docUrl->text(), guidanceEditor()->toPlainText()); },
        [this](const AIFollowupResult &draft) { takeDraft(draft.subject, draft.body); });
}

QCoro::Task<> FollowupSheet::send()
{
    return runSend(
        [this] {
            // Everything as typed.
            FollowupRequest request{m_docUrl->text(), role(), subjectField()->text(), bodyEditor()->toPlainText()};
            return m_server->sendFollowup(m_poll.id, std::move(request));
        },
        // The request succeeded also when some recipients failed: the line lists them and the sheet
        // stays open.
        &FollowupSheet::resultText,
        [](const FollowupResult &result) { return result.emailFailed == 0 && result.shareFailures.isEmpty(); });
}
