#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// What the update feed announces: the newest released version and where to get it. The feed is
// one JSON object, read strictly:
//
//   {"version": "0.2.0", "url": "https://quorumdesk.app/download", "notes": "Faster sync."}
//
// - "version" (required): numbers separated by dots, compared number by number.
// - "url" (required): the https page the user downloads the release from; the program only opens
//   it in the browser and never fetches it itself.
// - "notes" (optional): plain text shown with the offer.
// Other keys are ignored.
struct UpdateFeed {
    QString version;
    QUrl url;
    std::optional<QString> notes;

    static UpdateFeed read(Json::Reader &reader);
};

// The outcome of one look at the feed.
struct UpdateCheck {
    enum class Outcome {
        UpToDate,        // the feed's version is not newer than this build
        UpdateAvailable, // `feed` holds the newer release
        Failed,          // `error` says why; treated as "no update"
    };
    Outcome outcome = Outcome::Failed;
    std::optional<UpdateFeed> feed; // present whenever the feed was read
    QString error;
};

// Reads the update feed and compares its version with this build's. It only looks: nothing is ever
// downloaded or run.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // An empty `feedUrl` means this build has no feed; every check then fails with a text saying so.
    UpdateChecker(QUrl feedUrl, QString currentVersion, QObject *parent = nullptr);
    ~UpdateChecker() override;

    const QUrl &feedUrl() const { return m_feedUrl; }
    const QString &currentVersion() const { return m_currentVersion; }

    // Fetches the feed once (no cache) and compares. Never throws.
    QCoro::Task<UpdateCheck> check();

    // Compares two versions number by number ("1.10" is newer than "1.9"; a missing part counts as 0,
    // so "1.2" equals "1.2.0"): negative, 0 or positive as `a` is older, equal or newer. nullopt when
    // either is not a version (empty, or anything but digits separated by single dots).
    static std::optional<int> compareVersions(const QString &a, const QString &b);

    static constexpr int transferTimeoutMs = 30'000;

private:
    QUrl m_feedUrl;
    QString m_currentVersion;
    QNetworkAccessManager *m_network;
};
