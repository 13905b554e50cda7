#pragma once

#include "polls/poll_context.h"

#include <QWidget>

class Spinner;
class ElidedLabel;
class PollCreateForm;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class WeekGridView;
class WeekSlotPicker;

// The "Create" half of the poll window: the form on the left (identity, title, description,
// length, video, who may vote, the picked slots, "Create poll" and its outcome) and the week grid
// on the right, where clicks add and remove slots while the calendar's busy times show.
class PollCreateView : public QWidget {
    Q_OBJECT
public:
    explicit PollCreateView(const PollContext &context, QWidget *parent = nullptr);
    ~PollCreateView() override;

    PollCreateForm &form() const { return *m_form; }
    WeekSlotPicker &picker() const { return *m_picker; }

    QComboBox *identityPicker() const { return m_identity; }
    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QSpinBox *durationField() const { return m_duration; }
    QCheckBox *useMeetSwitch() const { return m_useMeet; }
    QCheckBox *openToAnyoneSwitch() const { return m_openToAnyone; }
    QLineEdit *inviteeNameField() const { return m_inviteeName; }
    QLineEdit *inviteeEmailField() const { return m_inviteeEmail; }
    QAbstractButton *addInviteeButton() const { return m_addInvitee; }
    QPushButton *createButton() const { return m_create; }
    QLabel *resultLink() const { return m_resultLink; }
    ElidedLabel *errorLabel() const { return m_error; }
    // The slot rows' labels, in the order shown.
    QStringList slotTexts() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillIdentities();
    void refresh();
    void rebuildInvitees();
    void rebuildSlots();

    PollContext m_context;
    PollCreateForm *m_form;
    WeekSlotPicker *m_picker;
    WeekGridView *m_grid;

    QComboBox *m_identity;
    QLineEdit *m_title;
    QPlainTextEdit *m_description;
    QSpinBox *m_duration;
    QCheckBox *m_useMeet;
    QCheckBox *m_openToAnyone;
    QWidget *m_inviteeBlock;
    QVBoxLayout *m_inviteeRows;
    QLineEdit *m_inviteeName;
    QLineEdit *m_inviteeEmail;
    QAbstractButton *m_addInvitee;
    QLabel *m_slotHint;
    QLabel *m_slotHeading;
    QVBoxLayout *m_slotRows;
    QPushButton *m_create;
    Spinner *m_saving;
    QWidget *m_result;
    QLabel *m_resultLink;
    QLabel *m_copyConfirmation;
    ElidedLabel *m_error;
    int m_shownInvitees = -1;
};
