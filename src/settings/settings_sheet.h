#pragma once

#include "backend/account_records.h"
#include "backend/server_client.h"
#include "core/result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <optional>

class AuthStore;
class ElidedLabel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class SelectableElidedLabel;

// The account settings sheet: the signed-in account (e-mail, name, sign-out), the user's own
// Anthropic key kept on the backend for its AI drafting, the export of everything the backend holds
// about the user into a JSON file, the deletion of the account, and the version. It loads the
// account once when it is shown; the four boxes appear with the first successful load. A
// window-modal dialog: present it with open(); it closes itself on "Close", "Sign out" and a
// completed deletion, and stays open while a deletion runs.
//
// The key is typed into a password field and goes to the backend only in the request that saves
// it; it is never written anywhere on this computer.
class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    // The proposed name of the export file.
    static inline const QString exportFileName = QStringLiteral("quorumdesk-export.json");

    SettingsSheet(AuthStore &auth, QWidget *parent = nullptr);
    // Tests point the sheet's own client at a development backend.
    SettingsSheet(AuthStore &auth, ServerClient::Options options, QWidget *parent = nullptr);
    ~SettingsSheet() override;

    // The no-key help text, the placeholder of the key field.
    static QString keyHelpText(bool hasKey);
    static QString keyPlaceholder(bool hasKey);

    // Writes the export in one piece: a failed write leaves an existing file as it was.
    static Result<void> writeExport(const QString &path, const QByteArray &bytes);

    const std::optional<UserMe> &me() const { return m_me; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool isSavingKey() const { return m_savingKey; }
    const std::optional<QString> &keyStatus() const { return m_keyStatus; }
    bool keyStatusIsFailure() const { return m_keyStatusIsFailure; }
    bool isExporting() const { return m_exporting; }
    const std::optional<QString> &exportError() const { return m_exportError; }
    bool isDeleting() const { return m_deleting; }
    const std::optional<QString> &deleteError() const { return m_deleteError; }

    QPushButton *closeButton() const { return m_close; }
    QWidget *loadingRow() const { return m_loadingRow; }
    QLabel *loadErrorLabel() const { return m_loadErrorLabel; }
    QGroupBox *accountBox() const { return m_accountBox; }
    QGroupBox *keyBox() const { return m_keyBox; }
    QGroupBox *dataBox() const { return m_dataBox; }
    QGroupBox *aboutBox() const { return m_aboutBox; }
    SelectableElidedLabel *emailValue() const { return m_emailValue; }
    SelectableElidedLabel *nameValue() const { return m_nameValue; }
    QPushButton *signOutButton() const { return m_signOut; }
    ElidedLabel *keyHelpLabel() const { return m_keyHelp; }
    QLineEdit *keyField() const { return m_keyField; }
    QPushButton *saveKeyButton() const { return m_saveKey; }
    QPushButton *removeKeyButton() const { return m_removeKey; }
    ElidedLabel *keyStatusLabel() const { return m_keyStatusLabel; }
    QLabel *keyLink() const { return m_keyLink; }
    QPushButton *exportButton() const { return m_export; }
    ElidedLabel *exportErrorLabel() const { return m_exportErrorLabel; }
    QPushButton *deleteButton() const { return m_delete; }
    ElidedLabel *deleteErrorLabel() const { return m_deleteErrorLabel; }
    SelectableElidedLabel *versionValue() const { return m_versionValue; }
    SelectableElidedLabel *bundleValue() const { return m_bundleValue; }
    QLabel *aboutLinks() const { return m_aboutLinks; }
    // The save dialog while an export waits for a location; the confirmation while it is asked.
    QFileDialog *saveDialog() const { return m_saveDialog; }
    QMessageBox *deleteConfirmation() const { return m_confirmation; }

    QCoro::Task<> load();
    QCoro::Task<> saveKey();
    QCoro::Task<> clearKey();
    QCoro::Task<> exportData();
    QCoro::Task<> deleteAccount();

    // Neither "Close" nor Esc closes the sheet while the account is being deleted.
    void reject() override;

signals:
    // Each operation has ended (tests wait for them).
    void loadFinished();
    void keyFinished();
    void exportFinished();
    void deleteFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QGroupBox *accountSection();
    QGroupBox *aiKeySection();
    QGroupBox *dataSection();
    QGroupBox *aboutSection();
    QWidget *labeledRow(const QString &label, SelectableElidedLabel **value, QWidget *parent);
    // Saves `key`, or removes the stored key when there is none; then reloads the account.
    QCoro::Task<> changeKey(std::optional<QString> key);
    void askToDelete();
    void applyState();

    AuthStore &m_auth;
    ServerClient *m_server;
    bool m_loadStarted = false;

    std::optional<UserMe> m_me;
    std::optional<QString> m_loadError;
    bool m_isLoading = true;
    bool m_savingKey = false;
    std::optional<QString> m_keyStatus;
    bool m_keyStatusIsFailure = false;
    bool m_exporting = false;
    std::optional<QString> m_exportError;
    bool m_deleting = false;
    std::optional<QString> m_deleteError;

    QPushButton *m_close = nullptr;
    QWidget *m_loadingRow = nullptr;
    QLabel *m_loadErrorLabel = nullptr;
    QGroupBox *m_accountBox = nullptr;
    QGroupBox *m_keyBox = nullptr;
    QGroupBox *m_dataBox = nullptr;
    QGroupBox *m_aboutBox = nullptr;
    SelectableElidedLabel *m_emailValue = nullptr;
    SelectableElidedLabel *m_nameValue = nullptr;
    QPushButton *m_signOut = nullptr;
    ElidedLabel *m_keyHelp = nullptr;
    QLineEdit *m_keyField = nullptr;
    QPushButton *m_saveKey = nullptr;
    QWidget *m_removeRow = nullptr;
    QPushButton *m_removeKey = nullptr;
    ElidedLabel *m_keyStatusLabel = nullptr;
    QLabel *m_keyLink = nullptr;
    QPushButton *m_export = nullptr;
    ElidedLabel *m_exportErrorLabel = nullptr;
    QPushButton *m_delete = nullptr;
    ElidedLabel *m_deleteErrorLabel = nullptr;
    SelectableElidedLabel *m_versionValue = nullptr;
    SelectableElidedLabel *m_bundleValue = nullptr;
    QLabel *m_aboutLinks = nullptr;
    QPointer<QFileDialog> m_saveDialog;
    QPointer<QMessageBox> m_confirmation;
};
