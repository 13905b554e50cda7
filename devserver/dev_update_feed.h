#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class DevServer;

// The update feed the development backend serves at feedPath. It starts out announcing this
// build's own version; tests set any answer they need.
class DevUpdateFeed : public QObject {
    Q_OBJECT
public:
    static inline const QString feedPath = QStringLiteral("/updates/feed.json");

    explicit DevUpdateFeed(QObject *parent = nullptr);

    // The state of a server (made with its routes).
    static DevUpdateFeed &of(DevServer &server);

    // Answers with {"version": version, "url": url} and "notes" when not empty.
    void announce(const QString &version, const QString &url, const QString &notes = {});
    // Answers with exactly this status and body (malformed feeds, server errors).
    void setReply(int status, const QByteArray &body);

    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }

private:
    int m_status = 200;
    QByteArray m_body;
};
