#pragma once

#include "polls/poll_context.h"

#include <QPointer>
#include <QWidget>

class Spinner;
class AddSlotsSheet;
class AnnounceSheet;
class ElidedLabel;
class FollowupSheet;
class NudgeSheet;
class PollDetailStore;
class QAbstractButton;
class QDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QCheckBox;
class QVBoxLayout;
class ResponsesMatrixView;

// One poll in the detail column of the poll window: the header with its actions (or the edit
// form), the tally with the pick of the winning slot, who answered, and the footer with closing
// and deletion. It loads the poll when it comes on screen and again 10 s after each load while it
// stays on screen, and presents the add-slots, nudge, close-and-announce and follow-up sheets.
class PollDetailView : public QWidget {
    Q_OBJECT
public:
    PollDetailView(qint64 pollId, const PollContext &context, QWidget *parent = nullptr);
    ~PollDetailView() override;

    PollDetailStore &store() const { return *m_store; }
    qint64 pollId() const;

    // What a test looks at.
    bool showsProgressOnly() const;
    bool showsPoll() const;
    QAbstractButton *headerButton(const QString &name) const;
    QPushButton *closeButton() const { return m_closeButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    ElidedLabel *errorLabel() const { return m_errorLabel; }
    // The failure of a first load, shown while there is no poll to show.
    ElidedLabel *loadErrorLabel() const { return m_loadErrorLabel; }
    QStringList tallyTexts() const;
    QString voterStatusText() const;
    QString responsesHeading() const;
    // Null while there is no vote to show.
    ResponsesMatrixView *matrixView() const;
    QWidget *editForm() const { return m_editForm; }
    QMessageBox *deleteConfirmation() const;
    QDialog *addSlotsSheet() const;
    NudgeSheet *nudgeSheet() const;
    AnnounceSheet *announceSheet() const;
    QDialog *emptyAnnounceSheet() const;
    FollowupSheet *followupSheet() const;
    // Clicks the tally row of that slot.
    void clickTallyRow(const QString &slot);

    void openAddSlots();
    void openNudge();
    void openAnnounce();
    void openFollowup();
    void confirmDelete();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void buildHeader();
    void buildEditForm();
    void refreshEditForm();
    void buildTally();
    void buildVoters();
    void showVoters();
    void buildFooter();
    void updateSheets();

    PollContext m_context;
    PollDetailStore *m_store;

    QScrollArea *m_scroll;
    Spinner *m_progress;
    QWidget *m_page = nullptr;
    QWidget *m_header;
    QWidget *m_editForm = nullptr;
    QWidget *m_tally;
    QWidget *m_voters;
    QWidget *m_footer;
    ElidedLabel *m_errorLabel;
    ElidedLabel *m_loadErrorLabel;
    // The responses block's parts, made once.
    QLabel *m_responsesCount = nullptr;
    QLabel *m_voterStatus = nullptr;
    QLabel *m_noVotes = nullptr;
    QScrollArea *m_matrixScroll = nullptr;
    ResponsesMatrixView *m_matrix = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    // The content each block was last built from.
    QByteArray m_shownHeader;
    QByteArray m_shownTally;
    QByteArray m_shownVoters;
    QByteArray m_shownFooter;

    // The edit form's fields.
    QLineEdit *m_draftTitle = nullptr;
    QPlainTextEdit *m_draftDescription = nullptr;
    QSpinBox *m_draftDuration = nullptr;
    QCheckBox *m_draftUseMeet = nullptr;
    QCheckBox *m_draftOpen = nullptr;
    QWidget *m_draftInviteeBlock = nullptr;
    QVBoxLayout *m_draftInviteeRows = nullptr;
    QLineEdit *m_draftInviteeName = nullptr;
    QLineEdit *m_draftInviteeEmail = nullptr;
    QAbstractButton *m_draftAddInvitee = nullptr;
    QPushButton *m_saveEdit = nullptr;
    QPushButton *m_cancelEdit = nullptr;
    Spinner *m_savingIndicator = nullptr;
    int m_shownDraftInvitees = -1;

    QPointer<QDialog> m_addSlots;
    QPointer<NudgeSheet> m_nudge;
    QPointer<AnnounceSheet> m_announce;
    QPointer<QDialog> m_emptyAnnounce;
    QPointer<FollowupSheet> m_followup;
    QPointer<QMessageBox> m_confirmDelete;
};
