#include "platform/keychain.h"
#include "common/test_deadline.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <cstring>

namespace {

const QString tokenKey = QStringLiteral("clerk_session_jwt");
const QString emailKey = QStringLiteral("clerk_session_email");

// Stores raw bytes the way another program could, bypassing our UTF-8 writer.
void storeRawBytes(const QString &key, const QByteArray &bytes)
{
    auto *job = new QKeychain::WritePasswordJob(Keychain::service());
    job->setKey(key);
    job->setBinaryData(bytes);
    QEventLoop loop;
    std::optional<QKeychain::Error> error;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        error = job->error();
        loop.quit();
    });
    // Like the keychain's own calls, this one gives up when the keyring does not answer.
    QTimer::singleShot(Keychain::timeout, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    QVERIFY2(error, "the keyring did not answer");
    QCOMPARE(*error, QKeychain::NoError);
}

// A Secret Service that takes every call and never answers.
class SilentService : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
    QString introspect(const QString &) const override { return {}; }
};

// Runs in a child process on a private bus without a working keyring; prints what each call gave.
int runProbe(bool silentService)
{
    SilentService silent;
    if (silentService) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerService(QStringLiteral("org.freedesktop.secrets"))
            || !bus.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath)) {
            qWarning("could not stand in for the keyring");
            return 3;
        }
    }
    const std::optional<QString> read = QCoro::waitFor(Keychain::read(tokenKey));
    const bool wrote = QCoro::waitFor(Keychain::write(tokenKey, QStringLiteral("t")));
    const bool removed = QCoro::waitFor(Keychain::remove(tokenKey));
    printf("read=%s write=%d remove=%d\n", read ? "value" : "absent", wrote, removed);
    return 0;
}

} // namespace

class TestKeychain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Keychain::setServiceForTesting(QStringLiteral("app.quorumdesk.test.testkeychain")); }

    void init()
    {
        QVERIFY(QCoro::waitFor(Keychain::remove(tokenKey)));
        QVERIFY(QCoro::waitFor(Keychain::remove(emailKey)));
    }

    void missingItemReadsAbsentAndDeletes()
    {
        QCOMPARE(QCoro::waitFor(Keychain::read(tokenKey)), std::nullopt);
        QVERIFY(QCoro::waitFor(Keychain::remove(tokenKey)));
    }

    void writeThenOverwriteInPlace()
    {
        QVERIFY(QCoro::waitFor(Keychain::write(tokenKey, QStringLiteral("first"))));
        QVERIFY(QCoro::waitFor(Keychain::write(tokenKey, QStringLiteral("sécond ✓"))));
        QCOMPARE(QCoro::waitFor(Keychain::read(tokenKey)), std::optional<QString>(QStringLiteral("sécond ✓")));
        // Only one item: after one delete nothing is left to read.
        QVERIFY(QCoro::waitFor(Keychain::remove(tokenKey)));
        QCOMPARE(QCoro::waitFor(Keychain::read(tokenKey)), std::nullopt);
    }

    void keysAreIndependent()
    {
        QVERIFY(QCoro::waitFor(Keychain::write(tokenKey, QStringLiteral("jwt"))));
        QVERIFY(QCoro::waitFor(Keychain::write(emailKey, QStringLiteral("a@b.c"))));
        QVERIFY(QCoro::waitFor(Keychain::remove(tokenKey)));
        QCOMPARE(QCoro::waitFor(Keychain::read(emailKey)), std::optional<QString>(QStringLiteral("a@b.c")));
        QVERIFY(QCoro::waitFor(Keychain::write(tokenKey, QStringLiteral("jwt2"))));
        QVERIFY(QCoro::waitFor(Keychain::remove(emailKey)));
        QCOMPARE(QCoro::waitFor(Keychain::read(tokenKey)), std::optional<QString>(QStringLiteral("jwt2")));
    }

    void invalidUtf8ReadsAbsent()
    {
        storeRawBytes(tokenKey, QByteArray("\xc3\x28 not utf-8"));
        QCOMPARE(QCoro::waitFor(Keychain::read(tokenKey)), std::nullopt);
    }

    // Calls made without waiting still happen in the order they were made: a delete issued right
    // after a write is never overtaken by it.
    void callsKeepTheirOrder()
    {
        Keychain::write(tokenKey, QStringLiteral("a"));
        Keychain::write(tokenKey, QStringLiteral("b"));
        Keychain::remove(tokenKey);
        Keychain::write(emailKey, QStringLiteral("kept"));
        QCOMPARE(QCoro::waitFor(Keychain::read(tokenKey)), std::nullopt);
        QCOMPARE(QCoro::waitFor(Keychain::read(emailKey)), std::optional<QString>(QStringLiteral("kept")));
    }

    void deadKeyringFailsWithinTheTimeout_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("no keyring on the bus") << QStringLiteral("--probe-absent");
        QTest::newRow("keyring never answers") << QStringLiteral("--probe-silent");
    }

    void deadKeyringFailsWithinTheTimeout()
    {
        QFETCH(QString, mode);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A session bus with no service files: nothing can be activated on it.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                   "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();

        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                 QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(TestDeadline::ms()));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        probe.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        probe.start(QCoreApplication::applicationFilePath(), {mode});
        // Three calls, each bounded by the keychain's own time-out.
        QVERIFY(probe.waitForFinished(3 * 10000 + TestDeadline::ms()));
        const QByteArray output = probe.readAllStandardOutput();
        QVERIFY2(output.contains("read=absent write=0 remove=0"), output.constData());
        bus.kill();
        bus.waitForFinished();
    }
};

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--probe-absent") == 0 || std::strcmp(argv[i], "--probe-silent") == 0) {
            QCoreApplication app(argc, argv);
            return runProbe(std::strcmp(argv[i], "--probe-silent") == 0);
        }
    }
    QCoreApplication app(argc, argv);
    TestKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain.moc"
