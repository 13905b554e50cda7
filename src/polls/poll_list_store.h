#pragma once

#include "backend/poll_records.h"
#include "polls/poll_context.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ServerClient;

// The poll window's own state: which half is shown, the user's polls as the backend listed them,
// the list's loading flag and error, and the selected poll. Lives as long as the window.
//
// Reloads may overlap; each writes its own outcome when it ends. The selection is never changed by
// a reload: a poll that left the list stays selected (and its detail shown) unless it was deleted
// from here.
class PollListStore : public QObject {
    Q_OBJECT
public:
    enum class Mode { Create, Existing };

    explicit PollListStore(const PollContext &context, QObject *parent = nullptr);
    ~PollListStore() override;

    Mode mode() const { return m_mode; }
    const QList<PollSummary> &polls() const { return m_polls; }
    bool loadingPolls() const { return m_loadingPolls; }
    const std::optional<QString> &pollsError() const { return m_pollsError; }
    const std::optional<qint64> &selectedPollId() const { return m_selectedPollId; }

    void setMode(Mode mode);
    void setSelectedPollId(std::optional<qint64> id);

    // "Existing (3)": the count of loaded polls, shown in both modes.
    QString existingLabel() const;
    // "Work · open · 3 votes"
    static QString summaryLine(const PollSummary &poll);

    QCoro::Task<> reload();
    // A poll was deleted: it is no longer selected (its detail goes), and the list loads again.
    void pollDeleted(qint64 pollId);
    // A poll was created under this voter link: reload, and when the list holds a poll with that
    // link, select it and show the existing polls, unless the create half on screen holds a poll
    // the user has begun since. Run here rather than by the form, which is gone once the user
    // switches halves.
    QCoro::Task<> showCreated(QString url);
    // Asked by showCreated: whether the create half on screen holds input the user has not sent.
    void setCreateHalfInUse(std::function<bool()> inUse) { m_createHalfInUse = std::move(inUse); }

signals:
    void modeChanged();
    void pollsChanged();
    void selectionChanged();

private:
    ServerClient *m_server;
    Mode m_mode = Mode::Create;
    QList<PollSummary> m_polls;
    bool m_loadingPolls = false;
    std::optional<QString> m_pollsError;
    std::optional<qint64> m_selectedPollId;
    std::function<bool()> m_createHalfInUse;
};
