#pragma once

// Shared by the poll view tests: a development backend with a signed-in user, polls made directly
// in its state, votes cast through its voter hook, and the context the poll views are given.

#include "backend/support/server_test_support.h"
#include "core/preferences.h"
#include "platform/desktop_notifications.h"
#include "polls/poll_context.h"
#include "polls/poll_vote_watcher.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace PollTest {

inline const QString slotA = QStringLiteral("2030-03-04T09:00:00.000Z");
inline const QString slotB = QStringLiteral("2030-03-04T10:00:00.000Z");
inline const QString slotC = QStringLiteral("2030-03-04T11:00:00.000Z");

class PollFixture {
public:
    BackendFixture backend;
    QTemporaryDir dir;
    Preferences preferences{std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat)};
    DesktopNotifications notifications;
    std::unique_ptr<PollVoteWatcher> watcher;
    QString email;

    PollFixture()
    {
        email = QStringLiteral("ann@example.com");
        backend.signIn(email);
        watcher = std::make_unique<PollVoteWatcher>(backend.options(), preferences, notifications);
    }

    PollContext context(std::chrono::milliseconds reloadInterval = std::chrono::milliseconds(10000),
                        const QString &prefix = {}) const
    {
        PollContext c;
        c.client = backend.options(prefix);
        c.voteWatcher = watcher.get();
        c.detailReloadInterval = reloadInterval;
        return c;
    }

    void setAiKey(bool present)
    {
        DevUser &user = backend.account().user(email);
        user.anthropicKey = present ? std::optional<QString>(QStringLiteral("sk-test")) : std::nullopt;
    }

    qint64 addPoll(const QString &title, const QStringList &texts = {slotA, slotB, slotC},
                   std::optional<QList<DevInvitee>> invitees = std::nullopt, qint64 durationMin = 30)
    {
        DevPoll poll;
        poll.identitySlug = DevIdentities::seededIdentitySlug;
        poll.title = title;
        poll.durationMin = durationMin;
        poll.slotList = texts;
        poll.invitees = std::move(invitees);
        return backend.polls().addPoll(poll);
    }

    // A voter answers on the poll's page (the backend's vote hook, over HTTP).
    qint64 vote(qint64 pollId, const QString &name, const QStringList &yes, QString address = {})
    {
        if (address.isEmpty())
            address = name.toLower() + QStringLiteral("@example.org");
        QNetworkAccessManager network;
        QUrl url = backend.server.baseUrl();
        url.setPath(QStringLiteral("/dev/polls/%1/vote").arg(pollId));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{QStringLiteral("name"), name},
                               {QStringLiteral("email"), address},
                               {QStringLiteral("yesSlots"), QJsonArray::fromStringList(yes)}};
        QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        if (!answer.contains(QStringLiteral("id")))
            qFatal("vote refused");
        return answer.value(QStringLiteral("id")).toInteger();
    }

    // The requests of one method and path, counted.
    int count(const QByteArray &method, const QString &path) const
    {
        int n = 0;
        for (const DevRequest &r : backend.server.requests())
            n += r.method == method && r.path == path;
        return n;
    }

    QJsonObject lastBody(const QByteArray &method, const QString &path) const
    {
        const QList<DevRequest> &all = backend.server.requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->method == method && it->path == path)
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }
};

inline QString pollPath(qint64 id, const QString &suffix = {})
{
    return QStringLiteral("/api/polls/%1%2").arg(id).arg(suffix);
}

} // namespace PollTest
