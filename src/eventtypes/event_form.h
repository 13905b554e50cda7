#pragma once

#include "backend/server_client.h"
#include "eventtypes/editable_event_type.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QFormLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QNetworkAccessManager;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// What a successful write changed: the event type as the backend knew it before, and the body
// that was sent (none after a delete).
struct EventTypeChange {
    QString identitySlug;
    QString originalSlug;
    std::optional<EventTypeUpdate> saved;
};

// The editor of one event type: eight sections in a scroll area (identity and name, scheduling,
// working hours, conferencing, invite content, booking page with its logo, custom booking-form
// fields, and the save/delete row with its status line). It edits the settings view's working copy
// in place, so the view always holds what the user sees; nothing reaches the backend until "Save
// changes" sends the whole copy, or the event type is deleted after a confirmation. After either
// succeeds it hands the change to `onChanged`.
//
// The form's own state (status line, busy flags) lives as long as the form: the settings view keeps
// one form while it shows one event type after another.
class EventForm : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<QCoro::Task<>(EventTypeChange change)>;

    // One event type, by the slugs the backend knows it under.
    struct EventTypeId {
        QString identitySlug;
        QString slug;
        bool names(const EditableEventType *draft) const;
    };
    // The event type whose logo arrived when it was not shown. Kept by the settings view: the form
    // goes while no event type is selected, and the next form for that event type says so.
    using LateLogo = std::shared_ptr<std::optional<EventTypeId>>;

    // `draft` is the settings view's working copy, which outlives the form, as does `lateLogo`.
    EventForm(std::optional<EditableEventType> *draft, OnChanged onChanged, ServerClient::Options serverOptions,
              LateLogo lateLogo, QWidget *parent = nullptr);
    ~EventForm() override;

    // Shows the working copy's values again, after the view rebuilt it.
    void showDraft();

    bool saving() const { return m_saving; }
    bool uploadingLogo() const { return m_uploadingLogo; }
    const std::optional<QString> &message() const { return m_message; }
    bool messageOK() const { return m_messageOK; }

    // The open delete confirmation and logo file dialog, while they are shown.
    QMessageBox *deleteConfirmation() const;
    QFileDialog *logoDialog() const;
    // The preview's state: the address it shows (empty for "No logo") and whether its image arrived.
    const QUrl &previewAddress() const { return m_previewAddress; }
    bool previewLoaded() const { return m_previewLoaded; }

protected:
    void changeEvent(QEvent *event) override;

private:
    EditableEventType *draft() const { return *m_draft ? &**m_draft : nullptr; }

    QWidget *identitySection();
    QWidget *schedulingSection();
    QWidget *workingHoursSection();
    QWidget *conferencingSection();
    QWidget *inviteSection();
    QWidget *bookingPageSection();
    QWidget *logoSection();
    QWidget *customFieldsSection();
    QWidget *actionsRow();

    // A line edit whose every edit is written to the draft's `field` as typed.
    QLineEdit *textField(const QString &objectName, QString EditableEventType::*field, QWidget *parent);
    // A multi-line editor `height` tall whose text is written to the draft's `field` as typed.
    QPlainTextEdit *textEditor(const QString &objectName, QString EditableEventType::*field, int height, QWidget *parent);
    QLineEdit *integerField(const QString &objectName, qint64 EditableEventType::*field);
    void showIntegers();
    QWidget *workingHoursRow(const QString &day);
    void rebuildWorkingHours();
    QWidget *customFieldRow(qsizetype index);
    void rebuildCustomFields();
    void showConferencing();
    void showLogo();
    QCoro::Task<> loadPreview(QUrl address);

    void addField();
    void confirmDelete();
    void pickLogo();
    QCoro::Task<> uploadLogo(QString path);
    QCoro::Task<> save();
    QCoro::Task<> deleteEventType();

    void setSaving(bool saving);
    void setUploadingLogo(bool uploading);
    void setMessage(const std::optional<QString> &message, bool ok);

    std::optional<EditableEventType> *m_draft;
    OnChanged m_onChanged;
    ServerClient *m_server;
    QUrl m_baseUrl;
    QNetworkAccessManager *m_images;

    bool m_saving = false;
    std::optional<QString> m_message;
    bool m_messageOK = false;
    bool m_uploadingLogo = false;
    // Set while the form writes values into its own editors, whose change signals then are no edit.
    bool m_showing = false;

    QLabel *m_identityLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_slug = nullptr;
    QList<std::pair<QLineEdit *, qint64 EditableEventType::*>> m_integers;
    QVBoxLayout *m_hoursRows = nullptr;
    QFormLayout *m_conferencingForm = nullptr;
    QComboBox *m_conferencing = nullptr;
    QLineEdit *m_location = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_reminders = nullptr;
    QLineEdit *m_heading = nullptr;
    QPlainTextEdit *m_customMessage = nullptr;
    QCheckBox *m_allowAttachments = nullptr;
    QLabel *m_noLogo = nullptr;
    QWidget *m_previewFrame = nullptr;
    QStackedLayout *m_previewStack = nullptr;
    QLabel *m_previewImage = nullptr;
    QPushButton *m_chooseLogo = nullptr;
    QPushButton *m_removeLogo = nullptr;
    QProgressBar *m_uploadSpinner = nullptr;
    QLabel *m_noFields = nullptr;
    QVBoxLayout *m_fieldRows = nullptr;
    QPushButton *m_save = nullptr;
    QProgressBar *m_saveSpinner = nullptr;
    QPushButton *m_delete = nullptr;
    QLabel *m_messageLabel = nullptr;

    // The event type an upload in flight is for, and the one whose upload arrived while another
    // or none was shown (said when it is shown again); both follow a rename saved meanwhile.
    std::optional<EventTypeId> m_uploadFor;
    std::shared_ptr<std::optional<EventTypeId>> m_logoDroppedFor;

    QUrl m_previewAddress;
    bool m_previewLoaded = false;
    quint64 m_previewGeneration = 0;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QFileDialog> m_logoDialog;
};
