#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The one state of comment mode, shared by every window's overlay, and the store of the comments
// testers pin onto windows. A saved comment becomes a numbered pin (for this run only), an annotated
// JPEG of the window and one line of the JSON Lines log in the program's data folder. Nothing is
// read back: the log and the screenshots are for whoever collects the feedback.
class FeedbackController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY changed)
    Q_PROPERTY(int counter READ counter NOTIFY changed)
public:
    struct Pin {
        QUuid id;
        int n = 0;
        double x = 0; // from the overlay's left edge
        double y = 0; // from the overlay's top edge
        QString text;
        QString windowName;
    };

    struct PendingPopup {
        QUuid id;
        double x = 0;
        double y = 0;
        QString target; // "<window> @ <x>,<y>"
        QString windowName;
        QImage baseImage; // the window at the click; null when none could be taken
    };

    static constexpr int toastMilliseconds = 1600;
    static inline const QString logFileName = QStringLiteral("feedback.jsonl");

    // The store folder defaults to the program's data folder; tests give their own, and a clock.
    explicit FeedbackController(QObject *parent = nullptr);
    FeedbackController(QString storeFolder, std::function<QDateTime()> clock, QObject *parent = nullptr);

    static FeedbackController &shared();

    bool isActive() const { return m_active; }
    // Switching comment mode off also drops the comment being written.
    void setActive(bool active);
    int counter() const { return m_counter; }
    // Takes on comment mode from another process that shows one of the program's windows: on or
    // off, and its count of pinned comments, which never goes back (the numbers go on from there).
    void adopt(bool active, int counter);
    const QList<Pin> &pins() const { return m_pins; }
    // Takes on a comment pinned in another process that shows one of the program's windows, so
    // that its window shows it whenever it is shown again; a pin of a number that window already
    // has is left out. The count goes on from its number.
    void adoptPin(int n, double x, double y, const QString &text, const QString &windowName);
    const std::optional<PendingPopup> &pendingPopup() const { return m_pending; }
    void setPendingPopup(std::optional<PendingPopup> popup);
    const std::optional<QString> &lastToast() const { return m_lastToast; }

    // Saves the pending comment with `text` (trimmed); nothing without a pending comment, and a
    // blank text only closes it. Returns the new pin.
    std::optional<Pin> submit(const QString &text);

    // Shows `message` in every overlay for 1.6 s, unless a newer toast replaces it.
    void toast(const QString &message);

    // The store folder, created when missing (a failure shows up in the later writes).
    QString storeDirectory() const;
    // The comment log in the store folder (the folder is made when missing; the log only once a
    // comment is saved).
    QString logFilePath() const;

    // The log line of a comment, exactly as it is appended (without its line feed).
    static QByteArray logLine(int n, const QString &shotFile, const QString &target, const QString &text,
                              const QDateTime &savedAt, const QString &windowName, double x, double y);
    // The window snapshot with the comment's numbered marker drawn at the click.
    static QImage annotated(const QImage &snapshot, double x, double y, int n);

signals:
    // Any published field changed.
    void changed();

private:
    // Writes the annotated screenshot under the first free number from n on; the written path, or
    // empty when nothing was written.
    QString saveShot(const QImage &image, const Pin &pin) const;
    bool appendLogLine(const QByteArray &line) const;

    QString m_storeFolder; // empty: the program's data folder
    std::function<QDateTime()> m_clock;
    bool m_active = false;
    int m_counter = 0;
    QList<Pin> m_pins;
    std::optional<PendingPopup> m_pending;
    std::optional<QString> m_lastToast;
};
