// The calendar-sync and identity routes of the development backend, spoken to directly: who is let
// in, and what malformed requests get.

#include "devserver/dev_calendar_sync.h"
#include "devserver/dev_identities.h"
#include "devserver/dev_server.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
};

QCoro::Task<Answer> send(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray method, QByteArray body)
{
    std::unique_ptr<QNetworkReply> reply(co_await nam.sendCustomRequest(request, method, body));
    co_return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

const QByteArray validUpdate =
    R"({"identitySlug":"ann","eventSlug":"intro","durationMin":30,"bufferBeforeMin":0,"bufferAfterMin":0,)"
    R"("minNoticeHours":1,"maxDaysOut":30,"conferencing":"none","reminderMinutes":[],"workingHours":{},)"
    R"("headingTemplate":"Hi","allowAttachments":false,"customFields":[]})";

} // namespace

class TestDevApiRoutes : public QObject {
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("token"); // "issued", "foreign" or "none"
        QTest::addColumn<int>("status");

        const auto rows = [](const char *method, const char *path, const QByteArray &body) {
            QTest::addRow("%s %s: no token", method, path) << QByteArray(method) << path << body << "none" << 401;
            QTest::addRow("%s %s: foreign token", method, path) << QByteArray(method) << path << body << "foreign" << 401;
        };
        rows("POST", "/api/sync", R"({"windows":[]})");
        rows("POST", "/api/sources", R"({"sources":[]})");
        rows("POST", "/api/blockers/sync", R"({"blockers":[]})");
        rows("GET", "/api/bookings?since=2026-01-01T00:00:00.000Z", {});
        rows("GET", "/api/identities", {});
        rows("POST", "/api/identities", R"({"label":"A","timezone":"UTC"})");
        rows("POST", "/api/event-types", R"({"identitySlug":"ann","slug":"x","name":"X","durationMin":5})");
        rows("PUT", "/api/event-types", validUpdate);
        rows("DELETE", "/api/event-types", R"({"identitySlug":"ann","eventSlug":"intro"})");

        const auto bad = [](const char *name, const char *method, const char *path, const QByteArray &body) {
            QTest::newRow(name) << QByteArray(method) << path << body << "issued" << 400;
        };
        bad("sync: not JSON", "POST", "/api/sync", "windows=1");
        bad("sync: array body", "POST", "/api/sync", "[]");
        bad("sync: date without fraction", "POST", "/api/sync",
            R"({"windows":[{"start":"2026-03-01T10:00:00Z","end":"2026-03-01T11:00:00.000Z"}]})");
        bad("sources: missing title", "POST", "/api/sources", R"({"sources":[{"ekSourceIdentifier":"a","sourceType":"local"}]})");
        bad("blockers: unknown identity", "POST", "/api/blockers/sync",
            R"({"blockers":[{"identitySlug":"nobody","start":"2026-03-01T10:00:00Z","end":"2026-03-01T11:00:00Z","description":"d"}]})");
        bad("bookings: no since", "GET", "/api/bookings", {});
        bad("identities: label null", "POST", "/api/identities", R"({"label":null,"timezone":"UTC"})");
        bad("create: duration as text", "POST", "/api/event-types", R"({"identitySlug":"ann","slug":"x","name":"X","durationMin":"5"})");
        bad("update: missing customFields", "PUT", "/api/event-types", QByteArray(validUpdate).replace(R"(,"customFields":[])", ""));
        bad("delete: empty body", "DELETE", "/api/event-types", {});

        QTest::newRow("unknown route") << QByteArray("GET") << "/api/nothing-here" << QByteArray() << "issued" << 404;
        QTest::newRow("update: unknown event type")
            << QByteArray("PUT") << "/api/event-types" << QByteArray(validUpdate).replace(R"("eventSlug":"intro")", R"("eventSlug":"nope")")
            << "issued" << 404;
        QTest::newRow("create: slug taken") << QByteArray("POST") << "/api/event-types"
                                            << QByteArray(R"({"identitySlug":"ann","slug":"intro","name":"X","durationMin":5})")
                                            << "issued" << 409;
        QTest::newRow("upload: no credential configured")
            << QByteArray("POST") << "/api/uploads/logo" << QByteArray("--b\r\n") << "issued" << 401;
        QTest::newRow("update: valid") << QByteArray("PUT") << "/api/event-types" << validUpdate << "issued" << 204;
    }

    void answers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        QFETCH(int, status);

        DevServer server;
        QVERIFY(server.listen(0));
        DevIdentities::of(server).setUploadCredential({});
        QNetworkAccessManager nam;
        QNetworkRequest request(server.baseUrl().resolved(QUrl(path)));
        request.setRawHeader("Content-Type", "application/json");
        if (token == QLatin1String("issued"))
            request.setRawHeader("Authorization", "Bearer " + server.issueToken(QStringLiteral("a@example.com")).toUtf8());
        else if (token == QLatin1String("foreign"))
            request.setRawHeader("Authorization", "Bearer eyJhbGciOiJIUzI1NiJ9.e30.c2ln");

        const Answer answer = QCoro::waitFor(send(nam, request, method, body));
        QCOMPARE(answer.status, status);
        if (status == 400)
            QVERIFY2(!answer.body.isEmpty() && answer.body.size() < 200, answer.body.constData());
        // A refused request changes nothing.
        if (status >= 400) {
            QVERIFY(DevIdentities::of(server).eventType(QStringLiteral("ann"), QStringLiteral("intro")));
            QCOMPARE(DevIdentities::of(server).identities().size(), 1);
            QCOMPARE(DevCalendarSync::of(server).syncCount(), 0);
        }
    }

    void seededIdentityIsNamedAfterTheFirstSignIn_data()
    {
        QTest::addColumn<QStringList>("emails"); // signed in, in this order
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("email");
        QTest::newRow("one word") << QStringList{"ann@example.com"} << "Ann" << "ann@example.com";
        QTest::newRow("dotted") << QStringList{"jane.doe@example.org"} << "Jane Doe" << "jane.doe@example.org";
        QTest::newRow("dashes, underscores, tag") << QStringList{"mary-kate_o+cal@x.io"} << "Mary Kate O Cal" << "mary-kate_o+cal@x.io";
        QTest::newRow("second sign-in changes nothing")
            << QStringList{"first@example.com", "second@example.com"} << "First" << "first@example.com";
    }

    void seededIdentityIsNamedAfterTheFirstSignIn()
    {
        QFETCH(QStringList, emails);
        QFETCH(QString, label);
        QFETCH(QString, email);

        DevServer server;
        QVERIFY(server.listen(0));
        QString token;
        for (const QString &signedIn : emails)
            token = server.issueToken(signedIn);
        QNetworkAccessManager nam;
        QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("/api/identities"))));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        const Answer answer = QCoro::waitFor(send(nam, request, "GET", {}));
        QCOMPARE(answer.status, 200);
        const QJsonArray identities = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("identities")).toArray();
        QCOMPARE(identities.size(), 1);
        const QJsonObject seeded = identities.first().toObject();
        QCOMPARE(seeded.value(QStringLiteral("slug")).toString(), DevIdentities::seededIdentitySlug);
        QCOMPARE(seeded.value(QStringLiteral("label")).toString(), label);
        QCOMPARE(seeded.value(QStringLiteral("email")).toString(), email);
    }

    void uploadedLogoIsServed()
    {
        DevServer server;
        QVERIFY(server.listen(0));
        DevIdentities::of(server).setUploadCredential("secret");
        QNetworkAccessManager nam;
        QNetworkRequest upload(server.baseUrl().resolved(QUrl(QStringLiteral("/api/uploads/logo"))));
        upload.setRawHeader("Authorization", "Bearer secret");
        upload.setRawHeader("Content-Type", "multipart/form-data; boundary=XyZ");
        const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"l.svg\"\r\n"
                                "Content-Type: image/svg+xml\r\n\r\n<svg/>\r\n--XyZ--\r\n";
        const Answer stored = QCoro::waitFor(send(nam, upload, "POST", body));
        QCOMPARE(stored.status, 200);
        const QJsonObject result = QJsonDocument::fromJson(stored.body).object();
        QVERIFY(result.value(QStringLiteral("path")).toString().endsWith(QStringLiteral(".svg")));

        const Answer served = QCoro::waitFor(send(nam, QNetworkRequest(QUrl(result.value(QStringLiteral("url")).toString())), "GET", {}));
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body, QByteArray("<svg/>"));

        upload.setRawHeader("Content-Type", "multipart/form-data; boundary=Other");
        QCOMPARE(QCoro::waitFor(send(nam, upload, "POST", body)).status, 400);
    }
};

QTEST_GUILESS_MAIN(TestDevApiRoutes)
#include "tst_dev_api_routes.moc"
