/*
 * Answers the update-feed request with one stored status and body. Construction announces the
 * build's own version, so a reply exists before the route is added. A later announce or setReply
 * on the same object shows in the next response, because the handler reads both values on each
 * request.
 */
#include "core/build_config.h"
#include "core/json.h"
#include "devserver/dev_server.h"
#include "devserver/dev_update_feed.h"

DevUpdateFeed::DevUpdateFeed(QObject *parent)
    : QObject(parent)
{
    announce(QString::fromUtf8(BuildConfig::version), QStringLiteral("https://quorumdesk.app/download"));
}

DevUpdateFeed &DevUpdateFeed::of(DevServer &server)
{
    return *server.findChild<DevUpdateFeed *>(QString(), Qt::FindDirectChildrenOnly);
}

void DevUpdateFeed::announce(const QString &version, const QString &url, const QString &notes)
{
    Json::Writer feed;
    feed.set(QStringLiteral("version"), version).set(QStringLiteral("url"), url);
    // Empty notes leave the key out of the feed entirely.
    if (!notes.isEmpty())
        feed.set(QStringLiteral("notes"), notes);
    setReply(200, feed.toBytes());
}

// Takes the status and bytes unchecked, so an error status or a malformed body can be served too.
void DevUpdateFeed::setReply(int status, const QByteArray &body)
{
    m_status = status;
    m_body = body;
}

void addUpdateRoutes(DevServer &server)
{
    auto *feed = new DevUpdateFeed(&server);
    server.addRoute("GET", QRegularExpression::escape(DevUpdateFeed::feedPath), [feed](const DevRequest &, const QStringList &) {
        DevResponse response;
        response.status = feed->status();
        response.body = feed->body();
        return response;
    });
}
