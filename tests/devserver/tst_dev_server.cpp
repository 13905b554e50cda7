/*
 * Sends two GET requests, one after the other, to a development server in the same process, then
 * checks the replies and the server's own record of both requests.
 */
#include "devserver/dev_server.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

class TestDevServer : public QObject {
    Q_OBJECT
private slots:
    void answersHealthAndLogsRequests()
    {
        DevServer server;
        QVERIFY(server.listen(0));
        QNetworkAccessManager nam;

        // The coroutine keeps references to this closure and to the path argument; both stay alive
        // because waitFor runs it to its end within the calling expression.
        auto get = [&](const QString &path) -> QCoro::Task<std::pair<int, QByteArray>> {
            QNetworkRequest request(server.baseUrl().resolved(QUrl(path)));
            request.setRawHeader("Authorization", "Bearer abc");
            std::unique_ptr<QNetworkReply> reply(co_await nam.get(request));
            co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        };
        const auto health = QCoro::waitFor(get(QStringLiteral("/health")));
        QCOMPARE(health.first, 200);
        QCOMPARE(health.second, QByteArray(R"({"ok":true})"));
        QCOMPARE(QCoro::waitFor(get(QStringLiteral("/nowhere?x=1"))).first, 404);

        QCOMPARE(server.requests().size(), 2);
        // Index 1 is the second request: "/nowhere?x=1" is logged as path "/nowhere" with x=1 kept
        // apart in the query.
        QCOMPARE(server.requests().at(1).path, QStringLiteral("/nowhere"));
        QCOMPARE(server.requests().at(1).query.queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
        QCOMPARE(server.requests().at(0).bearerToken(), QStringLiteral("abc"));
    }
};

QTEST_GUILESS_MAIN(TestDevServer)
#include "tst_dev_server.moc"
