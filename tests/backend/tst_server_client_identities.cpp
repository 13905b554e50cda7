// The identity, event-type and logo operations against the development backend.

#include "support/server_test_support.h"

#include <QJsonArray>
#include <QRegularExpression>

using TestSupport::await;

namespace {

const QByteArray credential = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The event type as the editor would save it after a fetch: the whole state.
EventTypeUpdate updateFrom(const QString &identitySlug, const EventTypeDTO &e)
{
    EventTypeUpdate u;
    u.identitySlug = identitySlug;
    u.eventSlug = e.slug;
    u.name = e.name;
    u.durationMin = e.durationMin;
    u.bufferBeforeMin = e.bufferBeforeMin;
    u.bufferAfterMin = e.bufferAfterMin;
    u.minNoticeHours = e.minNoticeHours;
    u.maxDaysOut = e.maxDaysOut;
    u.conferencing = e.conferencing;
    u.locationDetail = e.locationDetail;
    u.descriptionTemplate = e.descriptionTemplate;
    u.reminderMinutes = e.reminderMinutes;
    u.workingHours = e.workingHours;
    u.headingTemplate = e.headingTemplate;
    u.customMessage = e.customMessage;
    u.logoPath = e.logoPath;
    u.allowAttachments = e.allowAttachments;
    u.customFields = e.customFields;
    return u;
}

// The boundary of a multipart request, from its Content-Type header.
QByteArray boundaryOf(const DevRequest &request)
{
    const QByteArray prefix = "multipart/form-data; boundary=";
    const QByteArray type = request.header("Content-Type");
    return type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
}

} // namespace

class TestServerClientIdentities : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.serverclientidentities")); }
    void init() { TestSupport::clearKeychain(); }

    void fetchIdentitiesGivesIdentitiesWithEventTypes()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();

        const auto outcome = await(client->fetchIdentities());
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value->size(), 1);
        const IdentityDTO &ann = outcome.value->first();
        QCOMPARE(ann.slug, DevIdentities::seededIdentitySlug);
        QCOMPARE(ann.email, QStringLiteral("ann@example.com"));
        QCOMPARE(ann.ekSourceIdentifier, std::nullopt);
        QCOMPARE(ann.eventTypes.size(), 1);
        const EventTypeDTO &intro = ann.eventTypes.first();
        QCOMPARE(intro.slug, DevIdentities::seededEventTypeSlug);
        QCOMPARE(intro.durationMin, 30);
        QCOMPARE(intro.reminderMinutes, QList<qint64>{30});
        QCOMPARE(intro.workingHours.value(QStringLiteral("mon")), (QList<DayRange>{{"09:00", "17:00"}}));
        QVERIFY(!intro.workingHours.contains(QStringLiteral("sat")));
        QCOMPARE(intro.logoPath, std::nullopt);
    }

    void createIdentity()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();

        const auto outcome = await(client->createIdentity(QStringLiteral("  Side Project  "), QStringLiteral("America/New_York")));
        QVERIFY(outcome.ok());
        QCOMPARE(f.lastRequest().body, QByteArray(R"({"label":"  Side Project  ","timezone":"America/New_York"})"));
        const ServerClient::CreateIdentityResult &result = *outcome.value;
        QCOMPARE(result.identity.label, QStringLiteral("  Side Project  "));
        QCOMPARE(result.identity.timezone, QStringLiteral("America/New_York"));
        QVERIFY(result.identity.email.startsWith(QStringLiteral("pending-")));
        QVERIFY(result.oauthStartUrl.startsWith(f.server.baseUrl().toString()));

        // The new identity is listed, still pending, until its Google account is connected.
        auto listed = await(client->fetchIdentities());
        QVERIFY(listed.ok());
        QCOMPARE(listed.value->size(), 2);
        QCOMPARE(listed.value->at(1).slug, result.identity.slug);
        QVERIFY(f.identities().connectIdentity(result.identity.slug, QStringLiteral("side@example.com")));
        QCOMPARE(await(client->fetchIdentities()).value->at(1).email, QStringLiteral("side@example.com"));
    }

    void createIdentityReplyWithoutStartUrlIsDecoding()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.addCanned("POST", QStringLiteral("/c/api/identities"),
                    DevResponse::json(200, QJsonObject{{QStringLiteral("identity"),
                                                        QJsonObject{{QStringLiteral("slug"), QStringLiteral("s")},
                                                                    {QStringLiteral("publicToken"), QStringLiteral("p")},
                                                                    {QStringLiteral("label"), QStringLiteral("l")},
                                                                    {QStringLiteral("email"), QStringLiteral("e")},
                                                                    {QStringLiteral("timezone"), QStringLiteral("t")}}}}));
        QCOMPARE(await(f.client(QStringLiteral("/c"))->createIdentity(QStringLiteral("l"), QStringLiteral("t"))).text(),
                 QStringLiteral("decoding"));
    }

    void createUpdateAndDeleteEventTypes()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        auto client = f.client();
        const QString ann = DevIdentities::seededIdentitySlug;

        QVERIFY(await(client->createEventType({ann, QStringLiteral("deep-dive"), QStringLiteral("Deep dive"), 90})).ok());
        QCOMPARE(f.lastRequest().method, QByteArray("POST"));
        QCOMPARE(f.lastRequest().path, QStringLiteral("/api/event-types"));
        QCOMPARE(QJsonDocument::fromJson(f.lastRequest().body).object().keys(),
                 (QStringList{"durationMin", "identitySlug", "name", "slug"}));
        const auto created = f.identities().eventType(ann, QStringLiteral("deep-dive"));
        QVERIFY(created);
        QCOMPARE(created->value(QStringLiteral("durationMin")).toInt(), 90);

        // A second one with the same slug: the backend's whole message comes back.
        const auto duplicate = await(client->createEventType({ann, QStringLiteral("deep-dive"), QStringLiteral("Again"), 30}));
        QVERIFY(duplicate.error);
        QCOMPARE(duplicate.error->status(), 409);
        QCOMPARE(duplicate.error->text(), QStringLiteral("an event type with the slug \"deep-dive\" already exists"));

        // Save the whole state with changes: a new slug, fields emptied by the user, a question.
        auto fetched = await(client->fetchIdentities());
        QVERIFY(fetched.ok());
        EventTypeDTO intro = fetched.value->first().eventTypes.first();
        EventTypeUpdate update = updateFrom(ann, intro);
        QVERIFY(update.descriptionTemplate);
        update.newSlug = QStringLiteral("first-chat");
        update.name = QStringLiteral("First chat");
        update.descriptionTemplate.reset();
        update.locationDetail = QString();
        update.conferencing = QStringLiteral("manual");
        update.reminderMinutes = {};
        update.workingHours = {{QStringLiteral("sat"), {{QStringLiteral("10:00"), QStringLiteral("12:00")}}},
                               {QStringLiteral("mon"), {}}};
        update.customFields = {{QStringLiteral("topic"), QStringLiteral("Topic?"), QStringLiteral("select"), true,
                                QStringList{QStringLiteral("A"), QStringLiteral("B")}}};
        QVERIFY(await(client->updateEventType(update)).ok());
        QCOMPARE(f.lastRequest().method, QByteArray("PUT"));

        QVERIFY(!f.identities().eventType(ann, DevIdentities::seededEventTypeSlug));
        const auto renamed = await(client->fetchIdentities());
        QVERIFY(renamed.ok());
        const EventTypeDTO &saved = renamed.value->first().eventTypes.first();
        QCOMPARE(saved.slug, QStringLiteral("first-chat"));
        QCOMPARE(saved.name, QStringLiteral("First chat"));
        QCOMPARE(saved.descriptionTemplate, std::nullopt);
        QCOMPARE(saved.locationDetail, std::optional<QString>(QString()));
        QCOMPARE(saved.reminderMinutes, QList<qint64>{});
        QCOMPARE(saved.workingHours, update.workingHours);
        QCOMPARE(saved.customFields, update.customFields);

        QVERIFY(await(client->deleteEventType(ann, QStringLiteral("deep-dive"))).ok());
        QCOMPARE(f.lastRequest().method, QByteArray("DELETE"));
        const QJsonObject deleteBody = QJsonDocument::fromJson(f.lastRequest().body).object();
        QCOMPARE(deleteBody, (QJsonObject{{QStringLiteral("identitySlug"), ann}, {QStringLiteral("eventSlug"), QStringLiteral("deep-dive")}}));
        QVERIFY(!f.identities().eventType(ann, QStringLiteral("deep-dive")));

        QCOMPARE(await(client->deleteEventType(ann, QStringLiteral("deep-dive"))).text(), QStringLiteral("HTTP 404 event type not found"));
        QVERIFY(f.auth.isSignedIn());
    }

    void uploadLogoSendsOneFilePart_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QByteArray>("sentName");
        QTest::addColumn<QByteArray>("data");

        QTest::newRow("plain") << "logo.png" << QByteArray("logo.png") << QByteArray("\x89PNG\r\n\x1a\n\0\1", 10);
        QTest::newRow("spaces and non-ASCII kept as UTF-8")
            << QStringLiteral("Grüße Logo.png") << QStringLiteral("Grüße Logo.png").toUtf8() << QByteArray("img");
        QTest::newRow("double quotes") << R"(my "best" logo.png)" << QByteArray("my _best_ logo.png") << QByteArray("img");
        QTest::newRow("line breaks cannot add headers")
            << "a.png\"\r\nX-Injected: 1\r\n\r\nb" << QByteArray("a.png___X-Injected: 1____b") << QByteArray("img");
        QTest::newRow("other control characters") << QStringLiteral("a\tb\x7f" "c\x01.png") << QByteArray("a_b_c_.png")
                                                  << QByteArray("img");
        QTest::newRow("empty file") << "empty.png" << QByteArray("empty.png") << QByteArray();
    }

    void uploadLogoSendsOneFilePart()
    {
        QFETCH(QString, filename);
        QFETCH(QByteArray, sentName);
        QFETCH(QByteArray, data);

        BackendFixture f;
        QVERIFY(f.listening());
        const QString token = f.signIn();
        f.identities().setUploadCredential(credential);
        ServerClient::Options options = f.options();
        options.uploadCredential = credential;
        ServerClient client(options);

        const auto outcome = await(client.uploadLogo(data, filename, QStringLiteral("image/png")));
        QVERIFY2(outcome.ok(), qPrintable(outcome.text()));
        const DevRequest &request = f.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/api/uploads/logo"));
        // The upload credential, never the session token, and no JSON content type.
        QCOMPARE(request.header("Authorization"), "Bearer " + credential);
        QVERIFY(!request.header("Authorization").contains(token.toUtf8()));
        const QByteArray boundary = boundaryOf(request);
        QVERIFY2(QRegularExpression(QStringLiteral("^boundary-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                     .match(QString::fromLatin1(boundary))
                     .hasMatch(),
                 boundary.constData());
        QCOMPARE(boundary.size(), 45);
        QCOMPARE(request.body, "--" + boundary + "\r\n"
                                   "Content-Disposition: form-data; name=\"file\"; filename=\"" + sentName + "\"\r\n"
                                   "Content-Type: image/png\r\n\r\n"
                                   + data + "\r\n--" + boundary + "--\r\n");

        QCOMPARE(f.identities().uploads().size(), 1);
        QCOMPARE(f.identities().uploads().first().data, data);
        QCOMPARE(outcome.value->path, f.identities().uploads().first().path);
        QCOMPARE(outcome.value->url, f.server.baseUrl().toString() + QStringLiteral("/uploads/") + outcome.value->path);
    }

    void uploadLogoUsesAFreshBoundaryEachTime()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.identities().setUploadCredential(credential);
        ServerClient::Options options = f.options();
        options.uploadCredential = credential;
        ServerClient client(options);

        // Signed out: the upload does not need the session.
        QVERIFY(await(client.uploadLogo("same", QStringLiteral("a.png"), QStringLiteral("image/png"))).ok());
        const QByteArray first = boundaryOf(f.lastRequest());
        QVERIFY(await(client.uploadLogo("same", QStringLiteral("a.png"), QStringLiteral("image/png"))).ok());
        QVERIFY(!first.isEmpty());
        QVERIFY(first != boundaryOf(f.lastRequest()));
    }

    void uploadLogoRefusals()
    {
        BackendFixture f;
        QVERIFY(f.listening());
        f.signIn();
        f.identities().setUploadCredential(credential);
        ServerClient::Options options = f.options();
        options.uploadCredential = QByteArray("not-the-credential");
        ServerClient wrongCredential(options);

        // A 401 to the upload leaves the session alone.
        const auto refused = await(wrongCredential.uploadLogo("x", QStringLiteral("a.png"), QStringLiteral("image/png")));
        QCOMPARE(refused.text(), QStringLiteral("HTTP 401 invalid upload credential"));
        QVERIFY(f.auth.isSignedIn());
        QVERIFY(!f.auth.showingSignIn());

        // A 2xx reply without "url": the decoder's own error, naming the field.
        f.addCanned("POST", QStringLiteral("/u/api/uploads/logo"),
                    DevResponse::json(200, QJsonObject{{QStringLiteral("path"), QStringLiteral("logos/x.png")}}));
        ServerClient canned(f.options(QStringLiteral("/u")));
        const auto undecodable = await(canned.uploadLogo("x", QStringLiteral("a.png"), QStringLiteral("image/png")));
        QVERIFY(undecodable.error);
        QCOMPARE(undecodable.error->kind(), ServerError::Kind::DecoderError);
        QVERIFY2(undecodable.text().contains(QStringLiteral("url")), qPrintable(undecodable.text()));
    }
};

QTEST_GUILESS_MAIN(TestServerClientIdentities)
#include "tst_server_client_identities.moc"
