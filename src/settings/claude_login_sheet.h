#pragma once

#include "backend/claude_records.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class ClaudeLoginStore;
class ElidedLabel;
class SelectableElidedLabel;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The sheet titled "Connect Claude": three numbered steps (start the backend's login, open the
// login address it reports, paste back the code the browser shows) and, once connected, a line
// that says so. Everything it shows comes from the shared ClaudeLoginStore; every action goes to
// it. Esc and "Cancel" cancel the login on the backend and close the sheet once that has been
// answered. A window-modal dialog: present it with open().
class ClaudeLoginSheet : public QDialog {
    Q_OBJECT
public:
    explicit ClaudeLoginSheet(ClaudeLoginStore &store, QWidget *parent = nullptr);

    // The label of the backend's state word; "—" while there is no status.
    static QString humanStatus(const std::optional<ClaudeStatus> &status);
    // A status is present and it holds credentials or says "success".
    static bool isConnected(const std::optional<ClaudeStatus> &status);

    bool isSubmitting() const { return m_submitting; }

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *startButton() const { return m_start; }
    QWidget *progressRow() const { return m_progressRow; }
    QLabel *progressLabel() const { return m_progressLabel; }
    QWidget *urlRow() const { return m_urlRow; }
    SelectableElidedLabel *urlLabel() const { return m_urlLabel; }
    QPushButton *openButton() const { return m_open; }
    QLabel *waitingForUrlLabel() const { return m_waitingForUrl; }
    QLineEdit *codeField() const { return m_code; }
    QPushButton *submitButton() const { return m_submit; }
    QWidget *successRow() const { return m_successRow; }
    QPushButton *doneButton() const { return m_done; }
    ElidedLabel *statusErrorLabel() const { return m_statusError; }
    ElidedLabel *storeErrorLabel() const { return m_storeError; }

public slots:
    // Esc: the same as "Cancel".
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> cancelAndClose();
    QCoro::Task<> submit();
    QCoro::Task<> refreshOnce();
    void applyState();
    QWidget *stepView(int number, const QString &label, QWidget *content);

    ClaudeLoginStore &m_store;
    bool m_submitting = false;
    bool m_refreshed = false;

    QPushButton *m_cancel;
    QPushButton *m_start;
    QWidget *m_progressRow;
    QLabel *m_progressLabel;
    QWidget *m_urlRow;
    SelectableElidedLabel *m_urlLabel;
    QPushButton *m_open;
    QLabel *m_waitingForUrl;
    QLineEdit *m_code;
    QPushButton *m_submit;
    QWidget *m_successRow;
    QPushButton *m_done;
    ElidedLabel *m_statusError;
    ElidedLabel *m_storeError;
};
