#pragma once

#include "platform/update_checker.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

class QMessageBox;

// Keeps the program's update check going: looks at the feed on its own shortly after start and then
// once a day, and on the user's request. A newer version is offered in a small dialog whose button
// opens the release's download page in the browser; nothing is ever downloaded or installed here.
// Automatic checks stay silent unless they find a newer version; a check the user asked for always
// answers, also with "up to date" or the reason it failed.
class UpdateController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultFirstCheckDelay{std::chrono::seconds(30)};
    static constexpr std::chrono::milliseconds defaultCheckInterval{std::chrono::hours(24)};

    // Takes ownership of `checker` (as a child).
    explicit UpdateController(UpdateChecker *checker, QObject *parent = nullptr);
    ~UpdateController() override;

    // Starts the automatic checks; does nothing when the build has no update feed.
    void startUpdater(std::chrono::milliseconds firstCheckDelay = defaultFirstCheckDelay,
                      std::chrono::milliseconds checkInterval = defaultCheckInterval);

    // The user's "Check for updates…": checks now and shows the answer. While a check is already
    // running, its answer is shown instead of starting a second one.
    void checkForUpdates();

    UpdateChecker &checker() const { return *m_checker; }
    bool isChecking() const { return m_checking; }
    // The outcome of the last finished check, automatic or not.
    const std::optional<UpdateCheck> &lastCheck() const { return m_lastCheck; }
    // The dialog currently offering an update or answering the user's check, if one is open.
    QMessageBox *dialog() const;

signals:
    void checkFinished();

private:
    QCoro::Task<> runCheck();
    void present(const UpdateCheck &check, bool userInitiated);
    void showDialog(const QString &text, const std::optional<QUrl> &downloadPage);
    void openDownloadPage(const QUrl &page);

    UpdateChecker *m_checker;
    QTimer m_timer;
    bool m_checking = false;
    bool m_userWaiting = false;
    std::optional<UpdateCheck> m_lastCheck;
    QString m_offeredVersion; // offered by an automatic check already; not offered again on its own
    QPointer<QMessageBox> m_dialog;
};
