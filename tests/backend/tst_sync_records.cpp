// The calendar-sync wire records: a table of good and bad bodies per record.

#include "backend/sync_records.h"
#include "support/record_cases.h"

namespace {

QJsonObject window()
{
    return {{QStringLiteral("start"), QStringLiteral("2026-03-02T08:00:00.000Z")},
            {QStringLiteral("end"), QStringLiteral("2026-03-02T09:00:00.000Z")}};
}

QJsonObject source()
{
    return {{QStringLiteral("ekSourceIdentifier"), QStringLiteral("work")},
            {QStringLiteral("title"), QStringLiteral("Work")},
            {QStringLiteral("sourceType"), QStringLiteral("caldav")}};
}

QJsonObject blocker()
{
    return {{QStringLiteral("identitySlug"), QStringLiteral("ann")},
            {QStringLiteral("start"), QStringLiteral("2026-03-02T08:00:00Z")},
            {QStringLiteral("end"), QStringLiteral("2026-03-02T09:00:00Z")},
            {QStringLiteral("description"), QStringLiteral("Busy: Dentist")}};
}

// The complete booking, its three optional fields included. Rows that need a faulty booking copy
// it and change one key, so a newly required field must be added here too, or the good rows fail
// with the bad ones.
QJsonObject booking()
{
    return {{QStringLiteral("id"), 42},
            {QStringLiteral("inviteeName"), QStringLiteral("Chris")},
            {QStringLiteral("inviteeEmail"), QStringLiteral("chris@example.org")},
            {QStringLiteral("startTs"), QStringLiteral("2026-03-10T10:00:00.000Z")},
            {QStringLiteral("endTs"), QStringLiteral("2026-03-10T10:30:00.000Z")},
            {QStringLiteral("status"), QStringLiteral("confirmed")},
            {QStringLiteral("notes"), QStringLiteral("Bring the draft")},
            {QStringLiteral("calendarEventId"), QStringLiteral("evt_1")},
            {QStringLiteral("createdAt"), QStringLiteral("2026-03-01 09:30:00")},
            {QStringLiteral("identitySlug"), QStringLiteral("ann")},
            {QStringLiteral("identityLabel"), QStringLiteral("Ann Example")},
            {QStringLiteral("eventTypeSlug"), QStringLiteral("intro")},
            {QStringLiteral("eventTypeName"), QStringLiteral("Intro call")},
            {QStringLiteral("ekSourceIdentifier"), QStringLiteral("work")}};
}

} // namespace

// Each record is tested from a complete JSON body: the data function turns these bodies into rows,
// and readAndWrite() runs once per row through RecordCases::check(). The table covers reading and
// the text form; the last test works on a BookingDTO built in code, because it is about which keys
// toJson() writes.
class TestSyncRecords : public QObject {
    Q_OBJECT
private slots:
    void readAndWrite_data()
    {
        using RecordCases::addRow;
        using RecordCases::addRows;
        using RecordCases::bytes;
        // Qt Test needs the columns declared before the first row is added.
        RecordCases::addColumns();

        addRows<AvailabilityWindow>(QStringLiteral("AvailabilityWindow"), window(), {});
        addRows<SyncRequest>(QStringLiteral("SyncRequest"), {{QStringLiteral("windows"), QJsonArray{window(), window()}}}, {});
        addRows<SourceDTO>(QStringLiteral("SourceDTO"), source(), {});
        addRows<SourcesRequest>(QStringLiteral("SourcesRequest"), {{QStringLiteral("sources"), QJsonArray{source()}}}, {});
        addRows<DesiredBlocker>(QStringLiteral("DesiredBlocker"), blocker(), {});
        addRows<BlockersRequest>(QStringLiteral("BlockersRequest"), {{QStringLiteral("blockers"), QJsonArray{blocker()}}}, {});
        // A zero and a negative count stand in the complete body, so the record is not expected to
        // check the range of its numbers.
        addRows<BlockersResult>(QStringLiteral("BlockersResult"),
                                {{QStringLiteral("created"), 3}, {QStringLiteral("updated"), 0}, {QStringLiteral("deleted"), -1}}, {});
        // The last argument names the keys a booking may lack. They are the same three that
        // writesOptionalsOnlyWhenPresent() expects to be left out when unset.
        addRows<BookingDTO>(QStringLiteral("BookingDTO"), booking(),
                            {QStringLiteral("notes"), QStringLiteral("calendarEventId"), QStringLiteral("ekSourceIdentifier")});
        addRows<BookingsResponse>(QStringLiteral("BookingsResponse"), {{QStringLiteral("bookings"), QJsonArray{booking()}}}, {});

        // Inside lists: one bad entry fails the whole body; empty lists are fine.
        QJsonObject noLabel = booking();
        // identityLabel is not among the optional keys above, so its removal makes this copy
        // invalid. The intact booking before it in the list shows that a good first entry does not
        // save the body.
        noLabel.remove(QStringLiteral("identityLabel"));
        addRow(QStringLiteral("BookingsResponse"), QStringLiteral("one booking without identityLabel"),
               bytes({{QStringLiteral("bookings"), QJsonArray{booking(), noLabel}}}), false);
        addRow(QStringLiteral("BookingsResponse"), QStringLiteral("entry not an object"),
               bytes({{QStringLiteral("bookings"), QJsonArray{booking(), 7}}}), false);
        // An accepted row also carries the object expected back, here the same empty list.
        addRow(QStringLiteral("BookingsResponse"), QStringLiteral("empty list"), R"({"bookings":[]})", true,
               {{QStringLiteral("bookings"), QJsonArray()}});
        QJsonObject windowWithNumber = window();
        // insert() replaces the existing value, so the key is still there and only its type is
        // wrong.
        windowWithNumber.insert(QStringLiteral("end"), 1767225600);
        addRow(QStringLiteral("SyncRequest"), QStringLiteral("a time as a number"),
               bytes({{QStringLiteral("windows"), QJsonArray{window(), windowWithNumber}}}), false);
        // Valid JSON, but the top level is not an object; the next row already fails at parsing.
        addRow(QStringLiteral("BlockersResult"), QStringLiteral("bare array"), "[]", false);
        addRow(QStringLiteral("BlockersResult"), QStringLiteral("not JSON"), "created=1", false);
    }

    void readAndWrite() { RecordCases::check(); }

    void writesOptionalsOnlyWhenPresent()
    {
        BookingDTO b;
        // Only the id is set, so the three optionals are still empty when the record is first
        // written.
        b.id = 1;
        QJsonObject written = b.toJson();
        QVERIFY(!written.contains(QStringLiteral("notes")));
        QVERIFY(!written.contains(QStringLiteral("calendarEventId")));
        QVERIFY(!written.contains(QStringLiteral("ekSourceIdentifier")));
        // A null string still fills the optional. Presence decides whether the key is written, not
        // the text in it.
        b.notes = QString();
        // For a missing key value() returns an undefined QJsonValue, which differs from an empty
        // string value, so this also fails if the key is left out.
        QCOMPARE(b.toJson().value(QStringLiteral("notes")), QJsonValue(QString()));
    }
};

QTEST_GUILESS_MAIN(TestSyncRecords)
#include "tst_sync_records.moc"
