// Awaiting a backend call as a value or a failure.

#include "backend/attempt.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace {

QCoro::Task<int> answer(int value)
{
    co_return value;
}

QCoro::Task<int> refused(int status)
{
    // The throw sits inside a coroutine, so calling refused() still returns a task and the
    // exception appears only when that task is awaited. The co_return below it is never reached,
    // but without it this would be an ordinary function that throws before attempt() receives a
    // task.
    throw ServerError::httpDetail(status, QStringLiteral("no such poll"));
    co_return 0;
}

QCoro::Task<> done()
{
    co_return;
}

QCoro::Task<> failing()
{
    throw ServerError::transport(QStringLiteral("The request timed out."));
    co_return;
}

} // namespace

class TestAttempt : public QObject {
    Q_OBJECT
private slots:
    void valueOrFailure()
    {
        const Result<int> good = QCoro::waitFor(attempt(answer(42)));
        QVERIFY(good.ok());
        QCOMPARE(*good, 42);

        const Result<int> bad = QCoro::waitFor(attempt(refused(404)));
        QVERIFY(!bad);
        // The display text is describe()'s; the exception stays for the default text form.
        QCOMPARE(bad.error().text, QStringLiteral("HTTP 404 no such poll"));
        QCOMPARE(defaultText(bad.error().exception), QStringLiteral("httpDetail(404, \"no such poll\")"));
    }

    void voidTasks()
    {
        // A task without a value goes through attempt() too; its Result<void> can only tell
        // success from failure.
        QVERIFY(QCoro::waitFor(attempt(done())).ok());
        const Result<void> bad = QCoro::waitFor(attempt(failing()));
        QVERIFY(!bad);
        QCOMPARE(bad.error().text, QStringLiteral("The request timed out."));
    }

    void localFailure()
    {
        const auto failed = Result<QString>::failure(QStringLiteral("Calendar is read-only."));
        QVERIFY(!failed);
        QCOMPARE(failed.error().text, QStringLiteral("Calendar is read-only."));
        // A failure made from text alone holds a null exception pointer, so test the pointer
        // before rethrowing it.
        QVERIFY(!failed.error().exception);
    }
};

QTEST_GUILESS_MAIN(TestAttempt)
#include "tst_attempt.moc"
