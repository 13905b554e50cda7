#pragma once

#include "backend/identity_records.h"
#include "backend/server_client.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Creates an event type from four values: the identity, the slug, the name and the duration in
// minutes; every other setting is the backend's until the user edits it in the form. On success
// it hands the new event type's key to `onCreated`, waits for it, then closes. A failure keeps the
// sheet open with the entries as typed and shows "Create failed: " with the reason.
//
// Closing the sheet ("Cancel", Esc) does not stop a request in flight: its outcome still runs, and
// the sheet goes away once it has.
class NewEventTypeSheet : public QDialog {
    Q_OBJECT
public:
    using OnCreated = std::function<QCoro::Task<>(QString key)>;

    NewEventTypeSheet(QList<IdentityDTO> identities, OnCreated onCreated, ServerClient::Options serverOptions,
                      QWidget *parent = nullptr);

    bool saving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }
    qint64 durationMin() const { return m_durationMin; }

    // Closes the sheet; it deletes itself once no request is in flight.
    void done(int result) override;

private:
    void dropWhenClosed();
    void updateCreateEnabled();
    void setError(const std::optional<QString> &error);
    QCoro::Task<> create();

    QList<IdentityDTO> m_identities;
    OnCreated m_onCreated;
    ServerClient *m_server;

    qint64 m_durationMin = 30;
    bool m_saving = false;
    std::optional<QString> m_error;

    QComboBox *m_identity;
    QLineEdit *m_slug;
    QLineEdit *m_name;
    QLineEdit *m_duration;
    QLabel *m_errorLabel;
    QPushButton *m_create;
};
