#include "settings/claude_login_sheet.h"

#include "backend/attempt.h"
#include "settings/claude_login_store.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/selectable_elided_label.h"
#include "ui/sheet_parts.h"
#include "ui/symbols.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using SheetParts::button;
using SheetParts::textLabel;

QString ClaudeLoginSheet::humanStatus(const std::optional<ClaudeStatus> &status)
{
    if (!status)
        return QStringLiteral("\u2014");
    const QString &word = status->status;
    if (word == QLatin1String("idle"))
        return QStringLiteral("Ready");
    if (word == QLatin1String("starting") || word == QLatin1String("awaiting_url"))
        return QStringLiteral("Launching Claude\u2026");
    if (word == QLatin1String("awaiting_code"))
        return QStringLiteral("Waiting for you to paste the code");
    if (word == QLatin1String("completing"))
        return QStringLiteral("Finishing up\u2026");
    if (word == QLatin1String("success"))
        return QStringLiteral("Connected");
    if (word == QLatin1String("error"))
        return QStringLiteral("Failed");
    if (word == QLatin1String("cancelled"))
        return QStringLiteral("Cancelled");
    return word;
}

bool ClaudeLoginSheet::isConnected(const std::optional<ClaudeStatus> &status)
{
    return status && (status->credentialsPresent || status->status == QLatin1String("success"));
}

ClaudeLoginSheet::ClaudeLoginSheet(ClaudeLoginStore &store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
{
    SheetParts::setUp(this, QStringLiteral("Connect Claude"), QStringLiteral("ClaudeLogin"), QSize(520, 380),
                      QSize(580, 380));
    QVBoxLayout *column = SheetParts::addHeader(this, QStringLiteral("Connect Claude"), QStringLiteral("Cancel"), &m_cancel);

    auto *body = new QWidget(this);
    auto *steps = new QVBoxLayout(body);
    steps->setContentsMargins(16, 16, 16, 16);
    steps->setSpacing(16);

    // Step 1: start, or where the login stands.
    auto *step1 = new QWidget(body);
    auto *step1Row = new QHBoxLayout(step1);
    step1Row->setContentsMargins(0, 0, 0, 0);
    m_start = button(QStringLiteral("Start"), step1);
    step1Row->addWidget(m_start);
    m_progressRow = SheetParts::progressRow(QString(), TypeScale::caption(), &m_progressLabel, step1);
    step1Row->addWidget(m_progressRow);
    step1Row->addStretch(1);
    steps->addWidget(stepView(1, QStringLiteral("Start the login flow"), step1));

    // Step 2: the login address.
    auto *step2 = new QWidget(body);
    auto *step2Column = new QVBoxLayout(step2);
    step2Column->setContentsMargins(0, 0, 0, 0);
    m_urlRow = new QWidget(step2);
    auto *urlRow = new QHBoxLayout(m_urlRow);
    urlRow->setContentsMargins(0, 0, 0, 0);
    m_urlLabel = new SelectableElidedLabel(QString(), 1, m_urlRow);
    m_urlLabel->setFont(TypeScale::caption2());
    urlRow->addWidget(m_urlLabel, 1);
    m_open = button(QStringLiteral("Open in browser"), m_urlRow);
    urlRow->addWidget(m_open);
    step2Column->addWidget(m_urlRow);
    m_waitingForUrl = textLabel(QStringLiteral("Waiting for the URL\u2026"), TypeScale::caption(),
                                secondaryTextColor(palette()), step2);
    step2Column->addWidget(m_waitingForUrl);
    steps->addWidget(stepView(2, QStringLiteral("Open Anthropic's login URL"), step2));

    // Step 3: the code.
    auto *step3 = new QWidget(body);
    auto *step3Column = new QVBoxLayout(step3);
    step3Column->setContentsMargins(0, 0, 0, 0);
    step3Column->setSpacing(6);
    auto *codeRow = new QHBoxLayout;
    m_code = new QLineEdit(step3);
    m_code->setPlaceholderText(QStringLiteral("paste code here"));
    m_code->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    codeRow->addWidget(m_code, 1);
    m_submit = button(QStringLiteral("Submit"), step3);
    codeRow->addWidget(m_submit);
    step3Column->addLayout(codeRow);
    auto *note = new ElidedLabel(QStringLiteral("Some Claude versions skip this step and finish on their own \u2014 "
                                                "if so, the panel will say Connected once it's done."),
                                 0, step3);
    note->setFont(TypeScale::caption2());
    note->setColor(secondaryTextColor(palette()));
    step3Column->addWidget(note);
    steps->addWidget(stepView(3, QStringLiteral("Paste the code from your browser"), step3));

    // Connected.
    m_successRow = new QWidget(body);
    auto *success = new QHBoxLayout(m_successRow);
    success->setContentsMargins(0, 0, 0, 0);
    auto *seal = new QLabel(m_successRow);
    seal->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.seal.fill"), 16, brandGreen(), devicePixelRatioF()));
    success->addWidget(seal);
    success->addWidget(textLabel(QStringLiteral("Connected to Claude."), TypeScale::callout(QFont::DemiBold), QColor(),
                                 m_successRow));
    success->addStretch(1);
    m_done = button(QStringLiteral("Done"), m_successRow);
    success->addWidget(m_done);
    steps->addWidget(m_successRow);

    m_statusError = SheetParts::errorLine(5, body);
    steps->addWidget(m_statusError);
    m_storeError = SheetParts::errorLine(5, body);
    steps->addWidget(m_storeError);
    steps->addStretch(1);
    column->addWidget(body, 1);

    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelAndClose(); });
    connect(m_start, &QPushButton::clicked, this, [this] { m_store.startLogin(); });
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_store.status() && m_store.status()->url)
            m_store.openURL(*m_store.status()->url);
    });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_code, &QLineEdit::textChanged, this, &ClaudeLoginSheet::applyState);
    connect(&m_store, &ClaudeLoginStore::statusChanged, this, &ClaudeLoginSheet::applyState);
    connect(&m_store, &ClaudeLoginStore::lastErrorChanged, this, &ClaudeLoginSheet::applyState);
    applyState();
}

QWidget *ClaudeLoginSheet::stepView(int number, const QString &label, QWidget *content)
{
    auto *step = new QWidget(content->parentWidget());
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *numberLabel = textLabel(QString::number(number) + QLatin1Char('.'), TypeScale::callout(QFont::Bold), QColor(), step);
    numberLabel->setFixedWidth(18);
    header->addWidget(numberLabel);
    header->addWidget(textLabel(label, TypeScale::callout(), QColor(), step));
    header->addStretch(1);
    column->addLayout(header);
    content->setParent(step);
    content->setContentsMargins(26, 0, 0, 0);
    column->addWidget(content);
    return step;
}

void ClaudeLoginSheet::applyState()
{
    const std::optional<ClaudeStatus> &status = m_store.status();
    const bool startOffered = !status || status->status == QLatin1String("idle");
    m_start->setVisible(startOffered);
    m_progressRow->setVisible(!startOffered);
    m_progressLabel->setText(humanStatus(status));

    const bool hasUrl = status && status->url;
    m_urlRow->setVisible(hasUrl);
    m_urlLabel->setFullText(hasUrl ? *status->url : QString());
    m_waitingForUrl->setVisible(!hasUrl);

    m_submit->setText(m_submitting ? QStringLiteral("Submitting\u2026") : QStringLiteral("Submit"));
    const bool canSubmit = !m_submitting && !m_code->text().isEmpty() && hasUrl;
    m_submit->setEnabled(canSubmit);

    const bool connected = isConnected(status);
    m_successRow->setVisible(connected);
    const std::optional<QString> statusError = status ? status->errorMessage : std::nullopt;
    m_statusError->setText(statusError.value_or(QString()));
    m_statusError->setVisible(!connected && statusError);
    m_storeError->setText(m_store.lastErrorText());
    m_storeError->setVisible(!connected && m_store.lastError());

    // Return takes "Done" once connected, else "Submit" while it can be pressed, else nothing.
    m_done->setDefault(connected);
    m_submit->setDefault(!connected && canSubmit);
}

void ClaudeLoginSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_refreshed) {
        m_refreshed = true;
        refreshOnce();
    }
}

QCoro::Task<> ClaudeLoginSheet::refreshOnce()
{
    co_await m_store.refresh();
}

void ClaudeLoginSheet::reject()
{
    cancelAndClose();
}

QCoro::Task<> ClaudeLoginSheet::cancelAndClose()
{
    const auto alive = aliveGuard(this);
    co_await m_store.cancel();
    if (!alive)
        co_return;
    QDialog::reject();
}

QCoro::Task<> ClaudeLoginSheet::submit()
{
    const auto alive = aliveGuard(this);
    m_submitting = true;
    applyState();
    const QString code = m_code->text();
    co_await m_store.submitCode(code);
    if (!alive)
        co_return;
    m_submitting = false;
    applyState();
}
