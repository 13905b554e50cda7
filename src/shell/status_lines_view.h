#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class ElidedLabel;
class QVBoxLayout;
class SyncCoordinator;

// One status message of the last sync cycle; a failure is drawn red.
struct StatusLine {
    QString text;
    bool isError = false;

    friend bool operator==(const StatusLine &, const StatusLine &) = default;
};

// The seven optional status texts of the coordinator that become status lines, in display order.
struct StatusFields {
    std::optional<QString> blockerSummary;
    std::optional<QString> blockerError;
    std::optional<QString> workMirrorSummary;
    std::optional<QString> workMirrorError;
    std::optional<QString> autoDeleteSummary;
    std::optional<QString> autoDeleteError;
    std::optional<QString> lastPollError;

    static StatusFields of(const SyncCoordinator &coordinator);
};

// The short column of one-line messages under the banner and the mirror card: what the blocker
// sync, the work-calendar mirror, the auto-delete pass and the booking import last reported. With
// nothing to report it is hidden and takes no space.
class StatusLinesView : public QWidget {
    Q_OBJECT
public:
    // One line per present field, in the fields' order; an empty text still makes a line.
    static QList<StatusLine> statusLines(const StatusFields &fields);

    explicit StatusLinesView(SyncCoordinator &coordinator, QWidget *parent = nullptr);

    const QList<StatusLine> &lines() const { return m_lines; }
    QList<ElidedLabel *> labels() const { return m_labels; }

    void refresh();

private:
    SyncCoordinator &m_coordinator;
    QVBoxLayout *m_column;
    QList<StatusLine> m_lines;
    QList<ElidedLabel *> m_labels;
};
