// The calendar permission: what the store's answer means, and how a request ends.

#include "calendar/calendar_access.h"

#include "platform/support/calendar_fixture.h"

#include <QSignalSpy>
#include <QTest>

using Status = CalendarAccess::Status;

namespace {

// A store over the fixture whose access prompt gives `answer`, counting how often it is asked.
std::unique_ptr<CalendarStore> storeOver(CalendarFixture &f, const QString &root, std::optional<bool> answer,
                                         int *asked)
{
    // The root is passed separately from the fixture so that a test can point the store at a
    // folder that does not exist. Preferences still come from the fixture, so stores made over the
    // same one share the recorded answer.
    CalendarStore::Options options;
    options.rootPath = root;
    options.preferences = &f.preferences();
    // `asked` is kept as a pointer, so the counter must outlive the store; the tests declare it
    // before the CalendarAccess that owns the store. An empty `answer` stands for a prompt closed
    // without a choice.
    options.prompt = [answer, asked](CalendarStore::AccessRequest) -> QCoro::Task<std::optional<bool>> {
        // Counted before the answer is given, so a dismissed prompt counts as well.
        ++*asked;
        co_return answer;
    };
    return std::make_unique<CalendarStore>(std::move(options));
}

} // namespace

// The first two tests check the plain mappings to a status. The rest drive a CalendarAccess over a
// real store with a scripted prompt, and use the prompt counter to tell a status read from the
// store from one the user was asked for.
class TestCalendarAccess : public QObject {
    Q_OBJECT

private slots:
    void storeValuesMapToStatuses_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<Status>("status");
        QTest::newRow("not determined") << 0 << Status::NotDetermined;
        QTest::newRow("restricted") << 1 << Status::Restricted;
        QTest::newRow("denied") << 2 << Status::Denied;
        QTest::newRow("full access") << 3 << Status::Authorized;
        // Only 3 gives access. Write-only access counts as a refusal, and so do numbers outside
        // the known range on either side.
        QTest::newRow("write only") << 4 << Status::Denied;
        QTest::newRow("unknown value") << 5 << Status::Denied;
        QTest::newRow("negative value") << -1 << Status::Denied;
    }

    void storeValuesMapToStatuses()
    {
        QFETCH(int, value);
        QFETCH(Status, status);
        QCOMPARE(CalendarAccess::statusFor(value), status);
    }

    // Only a true result authorizes. A failed request ends like a refusal, with no status of its
    // own.
    void requestOutcomes()
    {
        QCOMPARE(CalendarAccess::statusAfterRequest(Result<bool>(true)), Status::Authorized);
        QCOMPARE(CalendarAccess::statusAfterRequest(Result<bool>(false)), Status::Denied);
        QCOMPARE(CalendarAccess::statusAfterRequest(Result<bool>::failure(QStringLiteral("failed"))), Status::Denied);
    }

    void refreshReadsTheStore_data()
    {
        QTest::addColumn<QString>("answer"); // the stored answer; empty: none
        QTest::addColumn<bool>("rootExists");
        QTest::addColumn<Status>("status");
        QTest::newRow("never asked") << QString() << true << Status::NotDetermined;
        QTest::newRow("refused") << "denied" << true << Status::Denied;
        QTest::newRow("allowed") << "granted" << true << Status::Authorized;
        // A missing folder outweighs the stored answer: it turns both a granted and an undecided
        // permission into Restricted.
        QTest::newRow("allowed, folder missing") << "granted" << false << Status::Restricted;
        QTest::newRow("never asked, folder missing") << QString() << false << Status::Restricted;
    }

    void refreshReadsTheStore()
    {
        QFETCH(QString, answer);
        QFETCH(bool, rootExists);
        QFETCH(Status, status);
        CalendarFixture f;
        if (!answer.isEmpty())
            f.preferences().setString(CalendarStore::accessKey, answer);
        int asked = 0;
        CalendarAccess access(storeOver(f, rootExists ? f.root() : f.root() + QStringLiteral("/missing"), true, &asked));
        // Creating the object reads nothing yet; the status stays Unknown until the first refresh.
        QCOMPARE(access.status(), Status::Unknown);
        QSignalSpy changed(&access, &CalendarAccess::statusChanged);
        QCoro::waitFor(access.refreshOnLaunch());
        QCOMPARE(access.status(), status);
        // Every refresh announces the status, also an unchanged one.
        QCoro::waitFor(access.refreshOnLaunch());
        QCOMPARE(changed.count(), 2);
        // The prompt would have said yes, so this shows that a refresh only reads and never asks.
        QCOMPARE(asked, 0);
    }

    void requestAccessAsksAndPublishes()
    {
        CalendarFixture f;
        int asked = 0;
        CalendarAccess refused(storeOver(f, f.root(), false, &asked));
        QCoro::waitFor(refused.requestAccess());
        QCOMPARE(refused.status(), Status::Denied);
        QCOMPARE(asked, 1);

        // Asked again after the refusal, this time allowed.
        CalendarAccess allowed(storeOver(f, f.root(), true, &asked));
        QCoro::waitFor(allowed.refreshOnLaunch());
        QCOMPARE(allowed.status(), Status::Denied);
        QCoro::waitFor(allowed.requestAccess());
        QCOMPARE(allowed.status(), Status::Authorized);
        // Both objects count into the same variable: one prompt each, and none for the refresh.
        QCOMPARE(asked, 2);
        QCOMPARE(allowed.store().authorizationStatus(), CalendarStore::AuthorizationStatus::FullAccess);
    }

    void dismissedQuestionDecidesNothing()
    {
        CalendarFixture f;
        int asked = 0;
        CalendarAccess access(storeOver(f, f.root(), std::nullopt, &asked));
        QCoro::waitFor(access.requestAccess());
        QCOMPARE(access.status(), Status::NotDetermined);
        QCOMPARE(access.store().authorizationStatus(), CalendarStore::AuthorizationStatus::NotDetermined);
        // Nothing is recorded for a dismissed prompt, which is why the next request asks again and
        // the count reaches 2.
        QVERIFY(!f.preferences().string(CalendarStore::accessKey));
        QCoro::waitFor(access.requestAccess()); // asked again
        QCOMPARE(asked, 2);
    }

    void restrictedThenRequestedIsDenied()
    {
        CalendarFixture f;
        int asked = 0;
        CalendarAccess access(storeOver(f, f.root() + QStringLiteral("/missing"), true, &asked));
        QCoro::waitFor(access.refreshOnLaunch());
        QCOMPARE(access.status(), Status::Restricted);
        QCoro::waitFor(access.requestAccess());
        // The prompt was shown once and answered yes, but with the folder missing the request
        // still cannot end in access. The outcome replaces Restricted with Denied.
        QCOMPARE(access.status(), Status::Denied);
        QCOMPARE(asked, 1);
    }
};

QTEST_MAIN(TestCalendarAccess)
#include "tst_calendar_access.moc"
