// Local notifications over the session bus, against a notification server of the test's own.

#include "platform/desktop_notifications.h"
#include "common/test_deadline.h"

#include "support/test_notification_server.h"

#include <QCoroTask>
#include <QTest>

// Checks that posting succeeds only while a notification server answers on the session bus, and
// that an identifier maps to the server's id for as long as that notification is open. Each slot
// builds its own server and client, so no ids carry over between tests. Coroutine calls are run to
// completion with waitFor before the server's record is read.
class TestDesktopNotifications : public QObject {
    Q_OBJECT

private slots:
    void allowedOnlyWhileAServerAnswers()
    {
        // Needs a session bus with no other notification server on it, or the two refusals below
        // would not hold.
        DesktopNotifications notifications;
        QVERIFY(!QCoro::waitFor(notifications.requestAuthorization()));
        QVERIFY(!QCoro::waitFor(notifications.post({QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("b")})));

        TestNotificationServer server;
        QVERIFY(server.registered());
        // Asks the same object again, so an earlier refusal must not stick.
        QVERIFY(QCoro::waitFor(notifications.requestAuthorization()));
    }

    void postsWithItsIdentifierAndReplacesItsOwn()
    {
        TestNotificationServer server;
        QVERIFY(server.registered());
        DesktopNotifications notifications;

        QVERIFY(QCoro::waitFor(notifications.post(
            {QStringLiteral("poll-vote-7"), QStringLiteral("New poll vote: Offsite"), QStringLiteral("Ann said yes to 2 slots")})));
        QCOMPARE(server.received().size(), 1);
        // Copied because later posts add to the server's list, and first.id is still needed after
        // them.
        const ReceivedNotification first = server.received().first();
        QCOMPARE(first.appName, QStringLiteral("Quorumdesk"));
        // In the notification protocol, a replaces id of 0 means a new notification.
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.summary, QStringLiteral("New poll vote: Offsite"));
        QCOMPARE(first.body, QStringLiteral("Ann said yes to 2 slots"));
        QCOMPARE(first.identifier(), QStringLiteral("poll-vote-7"));
        QVERIFY(first.hints.contains(QStringLiteral("sound-name")));
        QCOMPARE(notifications.serverId(QStringLiteral("poll-vote-7")), std::optional<uint>(first.id));

        // Another identifier gets a notification of its own; the same one replaces it.
        QVERIFY(QCoro::waitFor(notifications.post({QStringLiteral("poll-vote-8"), QStringLiteral("t"), QStringLiteral("b")})));
        QCOMPARE(server.received().last().replacesId, 0u);
        QVERIFY(QCoro::waitFor(notifications.post({QStringLiteral("poll-vote-7"), QStringLiteral("t2"), QStringLiteral("b2")})));
        QCOMPARE(server.received().last().replacesId, first.id);

        // Once the server reports it closed, the identifier starts afresh.
        server.close(first.id);
        // The close report arrives through the event loop, so the mapping is polled until it
        // disappears.
        QTRY_VERIFY_WITH_TIMEOUT(!notifications.serverId(QStringLiteral("poll-vote-7")), TestDeadline::ms());
        // Closing poll-vote-7 must leave the other identifier's mapping alone.
        QVERIFY(notifications.serverId(QStringLiteral("poll-vote-8")));
        QVERIFY(QCoro::waitFor(notifications.post({QStringLiteral("poll-vote-7"), QStringLiteral("t3"), QStringLiteral("b3")})));
        QCOMPARE(server.received().last().replacesId, 0u);
    }
};

QTEST_MAIN(TestDesktopNotifications)
#include "tst_desktop_notifications.moc"
