#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class ElidedLabel;
class QAbstractButton;
class QLabel;
class RoundedBackground;
class SyncCoordinator;
class Spinner;

// The card under the header that says whether the free/busy push has succeeded, is waiting for
// its first success or has failed, with a button that runs one sync cycle at once. It is a pure
// function of the coordinator's published status and redraws on every change of it.
class SyncBannerView : public QWidget {
    Q_OBJECT
public:
    enum class State { FirstSync, Synced, Error };

    // What the banner shows for one status.
    struct Content {
        State state = State::FirstSync;
        QString icon; // empty for the first sync (a progress indicator instead)
        QColor tint;
        QString title;
        QString detail;
        bool resync = false;

        friend bool operator==(const Content &, const Content &) = default;
    };

    // An error (even an empty text) wins over a success; a success wins over waiting.
    static State stateFor(const std::optional<QString> &lastSyncError, const std::optional<QDateTime> &lastSyncAt);
    // "<windows> windows · updated <relative time> · <imported> imported"; the middle part only
    // with a time.
    static QString syncedDetail(int windowCount, const std::optional<QDateTime> &lastSyncAt, int importedCount,
                                const QDateTime &now);
    static Content contentFor(const std::optional<QString> &lastSyncError, const std::optional<QDateTime> &lastSyncAt,
                              int windowCount, int importedCount, const QDateTime &now);

    explicit SyncBannerView(SyncCoordinator &coordinator, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    QAbstractButton *resyncButton() const { return m_resync; }
    QLabel *titleLabel() const { return m_title; }
    ElidedLabel *detailLabel() const { return m_detail; }

    // Draws the coordinator's status as of now.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void resync();

    SyncCoordinator &m_coordinator;
    Content m_content;
    RoundedBackground *m_card;
    QLabel *m_icon;
    Spinner *m_spinner;
    QLabel *m_title;
    ElidedLabel *m_detail;
    QAbstractButton *m_resync;
};
