/*
 * Builds a dialog that collects four values, sends them in one asynchronous request and closes
 * after the caller's callback has finished. The busy flag ties the parts together: it keeps Create
 * disabled during a request and delays the sheet's deletion until the request is over. Both
 * closing the dialog and ending a request therefore lead to the same check, and whichever comes
 * last deletes the sheet.
 */
#include "eventtypes/new_event_type_sheet.h"

#include "backend/attempt.h"
#include "eventtypes/editable_event_type.h"
#include "ui/type_scale.h"
#include "ui/window_host.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NewEventTypeSheet::NewEventTypeSheet(QList<IdentityDTO> identities, OnCreated onCreated,
                                     ServerClient::Options serverOptions, QWidget *parent)
    : QDialog(parent)
    , m_identities(std::move(identities))
    , m_onCreated(std::move(onCreated))
{
    // Owned by the sheet as its child, so it lasts as long as the sheet does; this is one reason
    // the sheet must outlive a request in flight.
    m_server = new ServerClient(std::move(serverOptions), this);
    setWindowTitle(QStringLiteral("New event type"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(360);
    applyBrandTint(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto *form = new QFormLayout;
    column->addLayout(form);

    m_identity = new QComboBox(this);
    m_identity->setObjectName(QStringLiteral("identity"));
    // The placeholder carries an empty slug as its data, which keeps Create disabled until a real
    // identity is chosen.
    m_identity->addItem(QStringLiteral("Choose\u2026"), QString());
    for (const IdentityDTO &identity : std::as_const(m_identities))
        m_identity->addItem(identity.label, identity.slug);
    connect(m_identity, &QComboBox::currentIndexChanged, this, &NewEventTypeSheet::updateCreateEnabled);
    form->addRow(QStringLiteral("Identity"), m_identity);

    m_slug = new QLineEdit(this);
    m_slug->setObjectName(QStringLiteral("slug"));
    connect(m_slug, &QLineEdit::textChanged, this, &NewEventTypeSheet::updateCreateEnabled);
    form->addRow(QStringLiteral("Slug (URL)"), m_slug);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    connect(m_name, &QLineEdit::textChanged, this, &NewEventTypeSheet::updateCreateEnabled);
    form->addRow(QStringLiteral("Name"), m_name);

    // In the user's number format; a text that is no integer there keeps the last value.
    m_duration = new QLineEdit(locale().toString(m_durationMin), this);
    m_duration->setObjectName(QStringLiteral("durationMin"));
    // Reports typing only, not setText(), so the rewrite below does not come back here. Typing
    // "45" and then "45x" leaves 45 stored, and leaving the field shows 45 again. Zero and
    // negative numbers are stored too.
    connect(m_duration, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const qint64 value = locale().toLongLong(text, &ok);
        if (ok)
            m_durationMin = value;
    });
    connect(m_duration, &QLineEdit::editingFinished, this,
            [this] { m_duration->setText(locale().toString(m_durationMin)); });
    form->addRow(QStringLiteral("Duration (min)"), m_duration);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(TypeScale::caption());
    QPalette red = m_errorLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x2D, 0x2D));
    m_errorLabel->setPalette(red);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_create = new QPushButton(QStringLiteral("Create"), this);
    m_create->setObjectName(QStringLiteral("create"));
    // With automatic defaults off for both buttons, Create stays the default one, so Enter in a
    // field creates rather than cancels.
    m_create->setAutoDefault(false);
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_create->isEnabled())
            create();
    });
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    updateCreateEnabled();
}

void NewEventTypeSheet::done(int result)
{
    // The base call hides the dialog, and it has to come first because the check after it looks at
    // visibility.
    QDialog::done(result);
    dropWhenClosed();
}

void NewEventTypeSheet::dropWhenClosed()
{
    // Needs both conditions: a sheet closed during a request stays until the coroutine ends, and a
    // failed request leaves an open sheet in place. Deletion waits for the event loop, so the
    // calling method can still finish.
    if (!m_saving && !isVisible())
        deleteLater();
}

void NewEventTypeSheet::updateCreateEnabled()
{
    // Nothing is trimmed: a text of spaces counts as filled.
    m_create->setEnabled(!m_saving && !m_identity->currentData().toString().isEmpty() && !m_slug->text().isEmpty()
                         && !m_name->text().isEmpty());
}

void NewEventTypeSheet::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
}

QCoro::Task<> NewEventTypeSheet::create()
{
    // The sheet can be destroyed while the coroutine is suspended, for example together with its
    // parent. After each co_await this guard must be tested before any member is touched.
    const auto alive = aliveGuard(this);

    // 1. Busy, no error.
    m_saving = true;
    // Runs after the flag is set, so Create is disabled before the request starts and a second one
    // cannot begin alongside it.
    updateCreateEnabled();
    setError(std::nullopt);

    // 2. The four values as entered, unchecked: the backend decides.
    EventTypeCreate body;
    body.identitySlug = m_identity->currentData().toString();
    body.slug = m_slug->text();
    body.name = m_name->text();
    body.durationMin = m_durationMin;
    Result<void> created = co_await attempt(m_server->createEventType(body));
    if (!alive)
        co_return;

    // 3. Failure: say why and keep every entry.
    if (!created) {
        setError(QStringLiteral("Create failed: ") + created.error().text);
        // Cleared before the next two calls because both read it. If the user closed the sheet
        // meanwhile, the second of them deletes it, and the error is not seen.
        m_saving = false;
        updateCreateEnabled();
        dropWhenClosed();
        co_return;
    }

    // 4. Success: hand over the key of what was created (the fields may have changed meanwhile),
    // wait, then close.
    const QString key = eventTypeKey(body.identitySlug, body.slug);
    // The sheet still counts as saving here, so closing it while the callback runs does not delete
    // it.
    co_await m_onCreated(key);
    if (!alive)
        co_return;
    // Goes through done() with the flag still set, so the check there does nothing. The last call
    // below, made once the flag is cleared, schedules the deletion.
    accept();
    m_saving = false;
    updateCreateEnabled();
    dropWhenClosed();
}
