#pragma once

#include "backend/server_client.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class BookingLinksStore;
class ElidedLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The sheet through which the user adds an identity (one more Google account the service books
// for): it creates the identity on the backend with a label and a time zone, opens the Google
// consent page the backend returns in the browser, and asks for the identities every 3 s until the
// new one is no longer pending; then it says so. The consent itself happens in the browser and on
// the backend. A window-modal dialog: present it with open(). However it closes, the poll stops.
class AddIdentitySheet : public QDialog {
    Q_OBJECT
public:
    enum class Stage { Form, WaitingForGoogle, Done };
    Q_ENUM(Stage)

    static constexpr std::chrono::milliseconds defaultPollInterval{3000};
    // The backend marks an identity whose Google access is not granted yet by this e-mail prefix.
    static inline const QString pendingPrefix = QStringLiteral("pending-");

    explicit AddIdentitySheet(BookingLinksStore &bookingLinks, QWidget *parent = nullptr);
    // Tests point the sheet's own client at a development backend.
    AddIdentitySheet(BookingLinksStore &bookingLinks, ServerClient::Options options, QWidget *parent = nullptr);
    ~AddIdentitySheet() override;

    Stage stage() const { return m_stage; }
    const std::optional<QString> &errorMessage() const { return m_errorMsg; }
    const std::optional<QString> &createdSlug() const { return m_createdSlug; }
    bool creating() const { return m_creating; }
    bool isPolling() const { return m_pollTimer.isActive(); }
    const QTimer &pollTimer() const { return m_pollTimer; }
    // Tests shorten the poll; the next start of the poll takes it.
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    QPushButton *closeButton() const { return m_close; }
    QLineEdit *labelField() const { return m_label; }
    QLineEdit *timezoneField() const { return m_timezone; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *formCancelButton() const { return m_formCancel; }
    ElidedLabel *formErrorLabel() const { return m_formError; }
    ElidedLabel *waitingErrorLabel() const { return m_waitingError; }
    QPushButton *waitingCancelButton() const { return m_waitingCancel; }
    QPushButton *reopenButton() const { return m_reopen; }
    QPushButton *doneButton() const { return m_done; }
    QStackedWidget *screens() const { return m_screens; }

    // Creates the identity with the trimmed label and time zone, opens the consent page and
    // (re)starts the poll. A failure shows its text and changes nothing else. One create at a
    // time: while one is in flight both create buttons are disabled and another call does nothing.
    QCoro::Task<> create();
    // One look at the identities: done once the created one is listed without the pending prefix.
    QCoro::Task<> checkForCompletion();

public slots:
    void done(int result) override;

signals:
    void createFinished();
    void checkFinished();

private:
    void startPolling();
    void stopPolling();
    void applyState();

    BookingLinksStore &m_bookingLinks;
    ServerClient *m_server;
    Stage m_stage = Stage::Form;
    std::optional<QString> m_errorMsg;
    std::optional<QString> m_createdSlug;
    // A second create would make a second identity, whose consent page the poll never looks at.
    bool m_creating = false;
    QTimer m_pollTimer;
    std::chrono::milliseconds m_pollInterval = defaultPollInterval;

    QPushButton *m_close;
    QStackedWidget *m_screens;
    QLineEdit *m_label;
    QLineEdit *m_timezone;
    ElidedLabel *m_formError;
    QPushButton *m_formCancel;
    QPushButton *m_connect;
    ElidedLabel *m_waitingError;
    QPushButton *m_waitingCancel;
    QPushButton *m_reopen;
    QPushButton *m_done;
};
