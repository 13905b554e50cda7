#include "settings/settings_sheet.h"

#include "backend/app_config.h"
#include "backend/attempt.h"
#include "backend/auth_store.h"
#include "core/build_config.h"
#include "core/text_trim.h"
#include "platform/url_opener.h"
#include "ui/brand.h"
#include "ui/elided_label.h"
#include "ui/selectable_elided_label.h"
#include "ui/sheet_parts.h"
#include "ui/type_scale.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The page where Anthropic hands out API keys, and the prefix every key begins with.
const QString anthropicConsolePage = QStringLiteral("https://console.anthropic.com/settings/keys");
const QString anthropicKeyPrefix = QStringLiteral("sk-ant-");

using SheetParts::button;
using SheetParts::divider;
using SheetParts::textLabel;

ElidedLabel *wrappedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new ElidedLabel(text, 0, parent);
    label->setFont(font);
    label->setColor(color);
    return label;
}

// Destructive buttons carry their title in the system red.
QPushButton *destructiveButton(const QString &title, QWidget *parent)
{
    QPushButton *b = button(title, parent);
    setDestructiveText(b);
    return b;
}

// A box whose content is a leading-aligned column, 8 apart, padded 6.
QGroupBox *box(const QString &title, QWidget *parent, QVBoxLayout **content)
{
    auto *group = new QGroupBox(title, parent);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(8);
    *content = column;
    return group;
}

// A row of "Title →" links, opened through the URL helper.
QLabel *linkLabel(const QList<std::pair<QString, QUrl>> &links, QWidget *parent)
{
    // Rich text takes its link colour when the text is set, not from the label's palette later, so
    // the colour is written into each anchor.
    const QString colour = brandLinkColor(parent->palette()).name();
    QStringList anchors;
    for (const auto &[title, url] : links)
        anchors << QStringLiteral("<a href=\"%1\" style=\"color:%3\">%2</a>")
                       .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), title.toHtmlEscaped(), colour);
    auto *label = new QLabel(anchors.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")), parent);
    label->setTextFormat(Qt::RichText);
    label->setFont(TypeScale::caption());
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString &link) { (void)UrlOpener::open(QUrl(link, QUrl::StrictMode)); });
    return label;
}

} // namespace

SettingsSheet::SettingsSheet(AuthStore &auth, QWidget *parent)
    : SettingsSheet(auth, ServerClient::Options{}, parent)
{
}

SettingsSheet::SettingsSheet(AuthStore &auth, ServerClient::Options options, QWidget *parent)
    : QDialog(parent)
    , m_auth(auth)
    , m_server(new ServerClient(std::move(options), this))
{
    build();
    applyState();
}

SettingsSheet::~SettingsSheet() = default;

QString SettingsSheet::keyHelpText(bool hasKey)
{
    if (hasKey)
        return QStringLiteral("You've saved an Anthropic key. It's encrypted on our server and used only when you "
                              "trigger an AI action.");
    return QStringLiteral("Paste your key to enable AI-drafted nudges, close announcements, and follow-up emails. "
                          "Get one at ")
        + QUrl(anthropicConsolePage).host() + QStringLiteral(" \u2014 usage typically runs pennies per month.");
}

QString SettingsSheet::keyPlaceholder(bool hasKey)
{
    QString text = anthropicKeyPrefix + QStringLiteral("\u2026");
    if (hasKey)
        text += QStringLiteral(" (already set \u2014 leave blank to keep)");
    return text;
}

Result<void> SettingsSheet::writeExport(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result<void>::failure(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return Result<void>::failure(why);
    }
    if (!file.commit())
        return Result<void>::failure(file.errorString());
    return success();
}

void SettingsSheet::build()
{
    SheetParts::setUp(this, QStringLiteral("Settings"), QStringLiteral("Settings"), QSize(520, 560), QSize(580, 560));
    QVBoxLayout *column = SheetParts::addHeader(this, QStringLiteral("Settings"), QStringLiteral("Close"), &m_close);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(24);

    QLabel *loadingLabel = nullptr;
    m_loadingRow = SheetParts::progressRow(QStringLiteral("Loading\u2026"), TypeScale::callout(), &loadingLabel, content);
    sections->addWidget(m_loadingRow);

    m_loadErrorLabel = textLabel(QString(), TypeScale::callout(), errorTextColor(palette()), content);
    m_loadErrorLabel->setWordWrap(true);
    sections->addWidget(m_loadErrorLabel);

    m_accountBox = accountSection();
    m_accountBox->setParent(content);
    sections->addWidget(m_accountBox);
    m_keyBox = aiKeySection();
    m_keyBox->setParent(content);
    sections->addWidget(m_keyBox);
    m_dataBox = dataSection();
    m_dataBox->setParent(content);
    sections->addWidget(m_dataBox);
    m_aboutBox = aboutSection();
    m_aboutBox->setParent(content);
    sections->addWidget(m_aboutBox);
    sections->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // "Close" answers Esc through the dialog's own reject.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget *SettingsSheet::labeledRow(const QString &label, SelectableElidedLabel **value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *name = textLabel(label, TypeScale::caption(QFont::DemiBold), QColor(), row);
    name->setFixedWidth(90);
    layout->addWidget(name, 0, Qt::AlignTop);
    *value = new SelectableElidedLabel(QString(), 2, row);
    (*value)->setFont(TypeScale::callout());
    layout->addWidget(*value, 1, Qt::AlignTop);
    return row;
}

QGroupBox *SettingsSheet::accountSection()
{
    QVBoxLayout *content = nullptr;
    QGroupBox *group = box(QStringLiteral("Account"), this, &content);
    content->addWidget(labeledRow(QStringLiteral("Email"), &m_emailValue, group));
    content->addWidget(labeledRow(QStringLiteral("Name"), &m_nameValue, group));
    content->addWidget(divider(group));
    auto *row = new QHBoxLayout;
    m_signOut = button(QStringLiteral("Sign out"), group);
    row->addWidget(m_signOut);
    row->addStretch(1);
    content->addLayout(row);
    // No request and no confirmation: the session ends here and the sheet goes with it.
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        m_auth.signOut();
        accept();
    });
    return group;
}

QGroupBox *SettingsSheet::aiKeySection()
{
    QVBoxLayout *content = nullptr;
    QGroupBox *group = box(QStringLiteral("Anthropic API key (for AI features)"), this, &content);
    m_keyHelp = wrappedLabel(QString(), TypeScale::caption(), secondaryTextColor(palette()), group);
    content->addWidget(m_keyHelp);

    auto *fieldRow = new QHBoxLayout;
    m_keyField = new QLineEdit(group);
    // Masked, kept out of input methods and the clipboard's copy, never stored by this program.
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setObjectName(QStringLiteral("anthropicKey"));
    fieldRow->addWidget(m_keyField, 1);
    m_saveKey = button(QStringLiteral("Save"), group);
    fieldRow->addWidget(m_saveKey);
    content->addLayout(fieldRow);

    m_removeRow = new QWidget(group);
    auto *removeRow = new QHBoxLayout(m_removeRow);
    removeRow->setContentsMargins(0, 0, 0, 0);
    m_removeKey = destructiveButton(QStringLiteral("Remove key"), m_removeRow);
    removeRow->addWidget(m_removeKey);
    removeRow->addStretch(1);
    content->addWidget(m_removeRow);

    m_keyStatusLabel = wrappedLabel(QString(), TypeScale::caption(), brandGreen(), group);
    content->addWidget(m_keyStatusLabel);
    m_keyLink = linkLabel({{QStringLiteral("Get an Anthropic API key \u2192"), QUrl(anthropicConsolePage)}}, group);
    content->addWidget(m_keyLink);

    connect(m_keyField, &QLineEdit::textChanged, this, &SettingsSheet::applyState);
    connect(m_keyField, &QLineEdit::returnPressed, this, [this] {
        if (m_saveKey->isEnabled())
            saveKey();
    });
    connect(m_saveKey, &QPushButton::clicked, this, [this] { saveKey(); });
    connect(m_removeKey, &QPushButton::clicked, this, [this] { clearKey(); });
    return group;
}

QGroupBox *SettingsSheet::dataSection()
{
    QVBoxLayout *content = nullptr;
    QGroupBox *group = box(QStringLiteral("Your data"), this, &content);

    auto *exportRow = new QHBoxLayout;
    exportRow->setSpacing(12);
    auto *exportTexts = new QVBoxLayout;
    exportTexts->setSpacing(2);
    exportTexts->addWidget(textLabel(QStringLiteral("Export your data"), TypeScale::callout(QFont::DemiBold), QColor(), group));
    exportTexts->addWidget(wrappedLabel(QStringLiteral("Everything Quorumdesk knows about you as a JSON file. Identities, "
                                                       "event types, polls, bookings \u2014 all of it."),
                                        TypeScale::caption(), secondaryTextColor(palette()), group));
    exportRow->addLayout(exportTexts, 1);
    m_export = button(QStringLiteral("Export"), group);
    exportRow->addWidget(m_export, 0, Qt::AlignTop);
    content->addLayout(exportRow);
    m_exportErrorLabel = SheetParts::errorLine(0, group);
    content->addWidget(m_exportErrorLabel);

    content->addSpacing(4);
    content->addWidget(divider(group));
    content->addSpacing(4);

    auto *deleteRow = new QHBoxLayout;
    deleteRow->setSpacing(12);
    auto *deleteTexts = new QVBoxLayout;
    deleteTexts->setSpacing(2);
    deleteTexts->addWidget(textLabel(QStringLiteral("Delete account"), TypeScale::callout(QFont::DemiBold), errorTextColor(palette()), group));
    deleteTexts->addWidget(wrappedLabel(
        QStringLiteral("Permanent \u2014 wipes your account, identities, event types, polls, bookings, and cached "
                       "calendar data. Google calendars themselves are untouched (we can't reach into your Google "
                       "account to clean up past invites)."),
        TypeScale::caption(), secondaryTextColor(palette()), group));
    deleteRow->addLayout(deleteTexts, 1);
    m_delete = destructiveButton(QStringLiteral("Delete\u2026"), group);
    deleteRow->addWidget(m_delete, 0, Qt::AlignTop);
    content->addLayout(deleteRow);
    m_deleteErrorLabel = SheetParts::errorLine(0, group);
    content->addWidget(m_deleteErrorLabel);

    connect(m_export, &QPushButton::clicked, this, [this] { exportData(); });
    connect(m_delete, &QPushButton::clicked, this, &SettingsSheet::askToDelete);
    return group;
}

QGroupBox *SettingsSheet::aboutSection()
{
    QVBoxLayout *content = nullptr;
    QGroupBox *group = box(QStringLiteral("About"), this, &content);
    content->addWidget(labeledRow(QStringLiteral("Version"), &m_versionValue, group));
    content->addWidget(labeledRow(QStringLiteral("Bundle ID"), &m_bundleValue, group));
    const QString version = QString::fromUtf8(BuildConfig::version);
    const QString appId = QString::fromUtf8(BuildConfig::appId);
    m_versionValue->setFullText(version.isEmpty() ? QStringLiteral("?") : version);
    m_bundleValue->setFullText(appId.isEmpty() ? QStringLiteral("?") : appId);
    m_aboutLinks = linkLabel({{QStringLiteral("Changelog \u2192"), AppConfig::sitePage(QStringLiteral("/changelog.html"))},
                              {QStringLiteral("Documentation \u2192"), AppConfig::sitePage(QStringLiteral("/docs/"))},
                              {QStringLiteral("Contact support \u2192"),
                               QUrl(QStringLiteral("mailto:") + AppConfig::supportEmail())}},
                             group);
    content->addWidget(m_aboutLinks);
    return group;
}

void SettingsSheet::applyState()
{
    m_loadingRow->setVisible(m_isLoading);
    m_loadErrorLabel->setText(m_loadError.value_or(QString()));
    m_loadErrorLabel->setVisible(m_loadError.has_value());
    for (QGroupBox *group : {m_accountBox, m_keyBox, m_dataBox, m_aboutBox})
        group->setVisible(m_me.has_value());

    const bool hasKey = m_me && m_me->hasAnthropicKey;
    if (m_me) {
        m_emailValue->setFullText(m_me->email);
        m_nameValue->setFullText(m_me->name ? *m_me->name : QStringLiteral("(none)"));
    }
    m_keyHelp->setText(keyHelpText(hasKey));
    m_keyField->setPlaceholderText(keyPlaceholder(hasKey));
    m_saveKey->setEnabled(!m_savingKey && !TextTrim::spacesAndTabs(m_keyField->text()).isEmpty());
    m_removeRow->setVisible(hasKey);
    m_removeKey->setEnabled(!m_savingKey);
    m_keyStatusLabel->setText(m_keyStatus.value_or(QString()));
    m_keyStatusLabel->setColor(m_keyStatusIsFailure ? errorTextColor(palette()) : brandGreen());
    m_keyStatusLabel->setVisible(m_keyStatus.has_value());

    m_export->setText(m_exporting ? QStringLiteral("Exporting\u2026") : QStringLiteral("Export"));
    m_export->setEnabled(!m_exporting);
    m_exportErrorLabel->setText(m_exportError.value_or(QString()));
    m_exportErrorLabel->setVisible(m_exportError.has_value());
    m_delete->setText(m_deleting ? QStringLiteral("Deleting\u2026") : QStringLiteral("Delete\u2026"));
    m_delete->setEnabled(!m_deleting);
    m_close->setEnabled(!m_deleting);
    m_deleteErrorLabel->setText(m_deleteError.value_or(QString()));
    m_deleteErrorLabel->setVisible(m_deleteError.has_value());
}

void SettingsSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

QCoro::Task<> SettingsSheet::load()
{
    const auto alive = aliveGuard(this);
    m_isLoading = true;
    m_loadError.reset();
    applyState();
    Result<UserMe> reply = co_await attempt(m_server->fetchMe());
    if (!alive)
        co_return;
    if (reply)
        m_me = *reply;
    else
        m_loadError = reply.error().text; // a failed reload keeps the boxes on screen
    m_isLoading = false;
    applyState();
    emit loadFinished();
}

QCoro::Task<> SettingsSheet::saveKey()
{
    m_keyStatus.reset();
    return changeKey(TextTrim::spacesAndTabs(m_keyField->text()));
}

QCoro::Task<> SettingsSheet::clearKey()
{
    // The last message stays up while the removal runs.
    return changeKey(std::nullopt);
}

QCoro::Task<> SettingsSheet::changeKey(std::optional<QString> key)
{
    const auto alive = aliveGuard(this);
    m_savingKey = true;
    applyState();
    QCoro::Task<> request = key ? m_server->setAnthropicKey(*key) : m_server->clearAnthropicKey();
    Result<void> changed = co_await attempt(std::move(request));
    if (!alive)
        co_return;
    if (changed) {
        if (key)
            m_keyField->clear();
        m_keyStatus = key ? QStringLiteral("Saved.") : QStringLiteral("Removed.");
        m_keyStatusIsFailure = false;
        applyState();
        co_await load();
        if (!alive)
            co_return;
    } else {
        // A typed key stays in the field for another try.
        m_keyStatus = (key ? QStringLiteral("Save failed: ") : QStringLiteral("Remove failed: ")) + changed.error().text;
        m_keyStatusIsFailure = true;
    }
    m_savingKey = false;
    applyState();
    emit keyFinished();
}

QCoro::Task<> SettingsSheet::exportData()
{
    const auto alive = aliveGuard(this);
    m_exporting = true;
    m_exportError.reset();
    applyState();

    Result<QByteArray> bytes = co_await attempt(m_server->exportUserData());
    if (!alive)
        co_return;
    if (!bytes) {
        m_exportError = bytes.error().text;
    } else {
        // Not deleted on close: the answer is read after the wait, and a dialog gone by then would
        // never let the wait end.
        QPointer<QFileDialog> dialog = new QFileDialog(this, QStringLiteral("Export your data"));
        m_saveDialog = dialog;
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setMimeTypeFilters({QStringLiteral("application/json")});
        dialog->setDefaultSuffix(QStringLiteral("json"));
        dialog->selectFile(exportFileName);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
        const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
        if (!alive || !dialog)
            co_return;
        const QStringList chosen = dialog->selectedFiles();
        dialog->deleteLater();
        if (answer == QDialog::Accepted && !chosen.isEmpty() && !chosen.constFirst().isEmpty()) {
            const Result<void> written = writeExport(chosen.constFirst(), *bytes);
            if (!written)
                m_exportError = written.error().text;
        }
    }
    m_exporting = false;
    applyState();
    emit exportFinished();
}

void SettingsSheet::askToDelete()
{
    auto *confirmation = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete account"),
                                         QStringLiteral("Delete your Quorumdesk account?"), QMessageBox::NoButton, this);
    m_confirmation = confirmation;
    confirmation->setAttribute(Qt::WA_DeleteOnClose);
    confirmation->setInformativeText(QStringLiteral("This can't be undone. All your identities, event types, polls, "
                                                    "bookings, and cached calendar data will be permanently removed. "
                                                    "Continue?"));
    QPushButton *confirm = confirmation->addButton(QStringLiteral("Delete everything"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("deleteEverything"));
    QPushButton *cancel = confirmation->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    confirmation->setDefaultButton(cancel);
    confirmation->setEscapeButton(cancel);
    setDestructiveText(confirm);
    connect(confirm, &QPushButton::clicked, this, [this] { deleteAccount(); });
    confirmation->setWindowModality(Qt::WindowModal);
    confirmation->open();
}

QCoro::Task<> SettingsSheet::deleteAccount()
{
    // The sign-out after a deletion must not depend on the sheet: the session store outlives it.
    AuthStore &auth = m_auth;
    const auto alive = aliveGuard(this);
    m_deleting = true;
    applyState();
    Result<void> deleted = co_await attempt(m_server->deleteAccount());
    if (deleted)
        auth.signOut();
    if (!alive)
        co_return;
    if (deleted) {
        m_deleting = false;
        emit deleteFinished();
        accept();
        co_return;
    }
    m_deleteError = deleted.error().text;
    m_deleting = false;
    applyState();
    emit deleteFinished();
}

void SettingsSheet::reject()
{
    // Closed mid-deletion, the sheet would leave the user signed in to an account that is gone.
    if (m_deleting)
        return;
    QDialog::reject();
}
