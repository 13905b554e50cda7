// The identity and event-type wire records: a table of good and bad bodies per record, the
// weekday map, and the equality of day ranges and questions.

#include "backend/event_type_records.h"
#include "backend/identity_records.h"
#include "support/record_cases.h"

#include <QSet>

namespace {

// Both texts go in unchecked, which lets callers build ranges such as 9:00 to 5pm or 17:00 to
// 09:00 as easily as ordinary ones.
QJsonObject range(const QString &start, const QString &end)
{
    return {{QStringLiteral("start"), start}, {QStringLiteral("end"), end}};
}

// A complete question, with the optional options key present. Cases that need a broken or shorter
// question take a fresh copy from here and remove or replace one key.
QJsonObject question()
{
    return {{QStringLiteral("key"), QStringLiteral("topic")},
            {QStringLiteral("label"), QStringLiteral("What about?")},
            {QStringLiteral("type"), QStringLiteral("select")},
            {QStringLiteral("required"), true},
            {QStringLiteral("options"), QJsonArray{QStringLiteral("A"), QStringLiteral("B")}}};
}

// Weekday keys as the system writes them, an empty day, a key that is no weekday, and texts that
// are no times of day: all kept as they are.
QJsonObject workingHours()
{
    return {{QStringLiteral("mon"), QJsonArray{range(QStringLiteral("09:00"), QStringLiteral("12:00")),
                                               range(QStringLiteral("13:00"), QStringLiteral("17:00"))}},
            {QStringLiteral("tue"), QJsonArray()},
            {QStringLiteral("holiday"), QJsonArray{range(QStringLiteral("9:00"), QStringLiteral("5pm"))}}};
}

// The fields an event type and its update share.
QJsonObject editable()
{
    // The values aren't all plausible: minNoticeHours is -2. A good row built on this body passes
    // only if the number is carried through without a range check.
    return {{QStringLiteral("durationMin"), 30},
            {QStringLiteral("bufferBeforeMin"), 5},
            {QStringLiteral("bufferAfterMin"), 10},
            {QStringLiteral("minNoticeHours"), -2},
            {QStringLiteral("maxDaysOut"), 60},
            {QStringLiteral("conferencing"), QStringLiteral("manual")},
            {QStringLiteral("locationDetail"), QStringLiteral("Room 4")},
            {QStringLiteral("descriptionTemplate"), QStringLiteral("Let's talk.")},
            {QStringLiteral("reminderMinutes"), QJsonArray{30, 5}},
            {QStringLiteral("workingHours"), workingHours()},
            {QStringLiteral("headingTemplate"), QStringLiteral("Book {label}")},
            {QStringLiteral("customMessage"), QStringLiteral("Hello!")},
            {QStringLiteral("logoPath"), QStringLiteral("logos/a.png")},
            {QStringLiteral("allowAttachments"), false},
            {QStringLiteral("customFields"), QJsonArray{question()}}};
}

// The keys that may be missing from both an event type and its update. The other keys of
// editable(), the empty-able lists and workingHours among them, are not named here and so count as
// required. A field that becomes optional in both records belongs in this list.
const QStringList editableOptionals = {QStringLiteral("locationDetail"), QStringLiteral("descriptionTemplate"),
                                       QStringLiteral("customMessage"), QStringLiteral("logoPath")};

// Adds slug and name to the 15 shared keys, giving 17. It returns a new object on each call, so a
// case can change its copy without touching the others.
QJsonObject eventType()
{
    QJsonObject o = editable();
    o.insert(QStringLiteral("slug"), QStringLiteral("intro"));
    o.insert(QStringLiteral("name"), QStringLiteral("Intro call"));
    return o;
}

// Adds four keys to the 15 shared ones, giving 19. The event type is addressed by identitySlug and
// eventSlug, while newSlug and name carry new values and are listed as optional in the table.
QJsonObject update()
{
    QJsonObject o = editable();
    o.insert(QStringLiteral("identitySlug"), QStringLiteral("ann"));
    o.insert(QStringLiteral("eventSlug"), QStringLiteral("intro"));
    o.insert(QStringLiteral("newSlug"), QStringLiteral("first-chat"));
    o.insert(QStringLiteral("name"), QStringLiteral("First chat"));
    return o;
}

// The email is a placeholder word without an @, so rows built on this body pass only if the field
// is read as plain text. ekSourceIdentifier is present here although it is optional.
QJsonObject identity()
{
    return {{QStringLiteral("slug"), QStringLiteral("ann")},
            {QStringLiteral("label"), QStringLiteral("Ann Example")},
            {QStringLiteral("email"), QStringLiteral("pending-1234")},
            {QStringLiteral("publicToken"), QStringLiteral("pt_1")},
            {QStringLiteral("ekSourceIdentifier"), QStringLiteral("work")},
            {QStringLiteral("eventTypes"), QJsonArray{eventType()}}};
}

// Used twice in the table: once as a record of its own and once nested in CreateIdentityResult. A
// key changed here changes both sets of rows.
QJsonObject createdIdentity()
{
    return {{QStringLiteral("slug"), QStringLiteral("side")},
            {QStringLiteral("publicToken"), QStringLiteral("pt_2")},
            {QStringLiteral("label"), QStringLiteral("Side")},
            {QStringLiteral("email"), QStringLiteral("pending-9")},
            {QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")}};
}

// The identity list with one value deep inside replaced.
QByteArray identitiesWith(const std::function<void(QJsonObject &eventType)> &change)
{
    // The changed event type is placed second in the second identity, behind an intact identity
    // and an intact event type. A reader that looked only at the first element of either list
    // would miss it, and the bad rows would fail.
    QJsonObject e = eventType();
    change(e);
    QJsonObject i = identity();
    i.insert(QStringLiteral("eventTypes"), QJsonArray{eventType(), e});
    return RecordCases::bytes({{QStringLiteral("identities"), QJsonArray{identity(), i}}});
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the table
// for the slot of the same name. The two table tests work that way, while the others build their
// records directly. The tests share no mutable state, because the helper functions above return
// fresh objects.
class TestIdentityRecords : public QObject {
    Q_OBJECT
private slots:
    // For each record, addRows takes one complete body and the names of the keys that may be
    // missing from it. The single addRow calls after that cover what this scheme can't express:
    // faults deep in a list, and empty values that must survive.
    void readAndWrite_data()
    {
        using RecordCases::addRow;
        using RecordCases::addRows;
        // Has to come before the first row, since Qt Test needs the columns of a table to exist
        // before data is added to it.
        RecordCases::addColumns();

        // The start is later than the end here, so the row holds only if reading a range does not
        // compare its two texts.
        addRows<DayRange>(QStringLiteral("DayRange"), range(QStringLiteral("17:00"), QStringLiteral("09:00")), {});
        addRows<CustomFieldDTO>(QStringLiteral("CustomFieldDTO"), question(), {QStringLiteral("options")});
        addRows<EventTypeDTO>(QStringLiteral("EventTypeDTO"), eventType(), editableOptionals);
        addRows<IdentityDTO>(QStringLiteral("IdentityDTO"), identity(), {QStringLiteral("ekSourceIdentifier")});
        addRows<IdentitiesResponse>(QStringLiteral("IdentitiesResponse"),
                                    {{QStringLiteral("identities"), QJsonArray{identity()}}}, {});
        // The shared optional keys plus the two that only an update has. The + makes a new list,
        // so editableOptionals stays as it is for the other rows.
        addRows<EventTypeUpdate>(QStringLiteral("EventTypeUpdate"), update(),
                                 editableOptionals + QStringList{QStringLiteral("newSlug"), QStringLiteral("name")});
        addRows<EventTypeCreate>(QStringLiteral("EventTypeCreate"),
                                 {{QStringLiteral("identitySlug"), QStringLiteral("ann")},
                                  {QStringLiteral("slug"), QStringLiteral("deep")},
                                  {QStringLiteral("name"), QStringLiteral("Deep dive")},
                                  {QStringLiteral("durationMin"), 90}},
                                 {});
        addRows<UploadResult>(QStringLiteral("UploadResult"),
                              {{QStringLiteral("path"), QStringLiteral("logos/a.png")},
                               {QStringLiteral("url"), QStringLiteral("https://api.example/uploads/logos/a.png")}},
                              {});
        addRows<CreateIdentityBody>(QStringLiteral("CreateIdentityBody"),
                                    {{QStringLiteral("label"), QStringLiteral("Work")},
                                     {QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")}},
                                    {});
        addRows<CreatedIdentity>(QStringLiteral("CreatedIdentity"), createdIdentity(), {});
        addRows<CreateIdentityResult>(QStringLiteral("CreateIdentityResult"),
                                      {{QStringLiteral("identity"), createdIdentity()},
                                       {QStringLiteral("oauthStartUrl"), QStringLiteral("https://accounts.example/o")}},
                                      {});

        // Deep inside the list: one malformed value anywhere makes the whole reply unreadable.
        const QString list = QStringLiteral("IdentitiesResponse");
        // The text "30" must not be converted to the number 30. Reading has to fail on the type
        // alone, even though the content looks numeric.
        addRow(list, QStringLiteral("durationMin as text"),
               identitiesWith([](QJsonObject &e) { e.insert(QStringLiteral("durationMin"), QStringLiteral("30")); }), false);
        addRow(list, QStringLiteral("a weekday null instead of a list"), identitiesWith([](QJsonObject &e) {
                   QJsonObject hours = workingHours();
                   // Inserting Null keeps the key with a null value, whereas inserting Undefined
                   // would remove it. A missing weekday is fine, so the difference decides whether
                   // this case tests anything.
                   hours.insert(QStringLiteral("wed"), QJsonValue::Null);
                   e.insert(QStringLiteral("workingHours"), hours);
               }),
               false);
        addRow(list, QStringLiteral("a day range without end"), identitiesWith([](QJsonObject &e) {
                   // Replaces the whole workingHours object, leaving mon as the only day and a
                   // range with only a start as its only entry.
                   e.insert(QStringLiteral("workingHours"),
                            QJsonObject{{QStringLiteral("mon"), QJsonArray{QJsonObject{{QStringLiteral("start"), QStringLiteral("09:00")}}}}});
               }),
               false);
        addRow(list, QStringLiteral("a question without required"), identitiesWith([](QJsonObject &e) {
                   QJsonObject q = question();
                   // required is not among the optional keys of a question, so its absence is an
                   // error and must not be read as false.
                   q.remove(QStringLiteral("required"));
                   e.insert(QStringLiteral("customFields"), QJsonArray{q});
               }),
               false);
        // JSON has one number type for 30 and 2.5, so the reader itself must tell them apart.
        // Cutting 2.5 down to 2 would make this row fail.
        addRow(list, QStringLiteral("a reminder as a fraction"),
               identitiesWith([](QJsonObject &e) { e.insert(QStringLiteral("reminderMinutes"), QJsonArray{30, 2.5}); }), false);
        addRow(list, QStringLiteral("an option that is no text"), identitiesWith([](QJsonObject &e) {
                   QJsonObject q = question();
                   // The first option is a proper text and the second the number 2, so checking
                   // only the first element is not enough.
                   q.insert(QStringLiteral("options"), QJsonArray{QStringLiteral("A"), 2});
                   e.insert(QStringLiteral("customFields"), QJsonArray{q});
               }),
               false);
        // Written out by hand because identitiesWith can only alter an event type object, not put
        // a number in its place. The one key left out, ekSourceIdentifier, is optional, so the 1
        // in eventTypes is the sole reason for the failure.
        addRow(list, QStringLiteral("an event type that is a number"),
               RecordCases::bytes({{QStringLiteral("identities"),
                                    QJsonArray{QJsonObject{{QStringLiteral("slug"), QStringLiteral("a")},
                                                           {QStringLiteral("label"), QStringLiteral("A")},
                                                           {QStringLiteral("email"), QStringLiteral("a@x")},
                                                           {QStringLiteral("publicToken"), QStringLiteral("p")},
                                                           {QStringLiteral("eventTypes"), QJsonArray{1}}}}}}),
               false);
        // Valid JSON, but the outermost value is a list where the record needs an object with the
        // identities key.
        addRow(list, QStringLiteral("a bare array"), "[]", false);

        QJsonObject noHours = eventType();
        noHours.insert(QStringLiteral("workingHours"), QJsonObject());
        // The last argument is the object expected back. An empty workingHours object is a valid
        // value, unlike a missing key, and must be written again as an empty object.
        addRow(QStringLiteral("EventTypeDTO"), QStringLiteral("no working hours at all"), RecordCases::bytes(noHours), true, noHours);
        QJsonObject noQuestions = eventType();
        noQuestions.insert(QStringLiteral("customFields"), QJsonArray());
        noQuestions.insert(QStringLiteral("reminderMinutes"), QJsonArray());
        addRow(QStringLiteral("EventTypeDTO"), QStringLiteral("empty lists"), RecordCases::bytes(noQuestions), true, noQuestions);
        QJsonObject noTypes = identity();
        noTypes.insert(QStringLiteral("eventTypes"), QJsonArray());
        addRow(QStringLiteral("IdentityDTO"), QStringLiteral("no event types"), RecordCases::bytes(noTypes), true, noTypes);
        QJsonObject emptyOptions = question();
        emptyOptions.insert(QStringLiteral("options"), QJsonArray());
        // options may also be missing, so empty and absent are two different states. An empty list
        // must come back as an empty list and not vanish from the written object.
        addRow(QStringLiteral("CustomFieldDTO"), QStringLiteral("empty options kept"), RecordCases::bytes(emptyOptions), true, emptyOptions);
    }

    void readAndWrite() { RecordCases::check(); }

    void updateWritesOnlyPresentOptionals()
    {
        EventTypeUpdate u;
        u.identitySlug = QStringLiteral("ann");
        u.eventSlug = QStringLiteral("intro");
        u.conferencing = QStringLiteral("none");
        u.headingTemplate = QStringLiteral("Hi");
        // Of the 19 keys in update(), the six optional ones are unset here, which leaves 13. The
        // comparison depends on order, so both the keys and the expected list are sorted.
        QStringList keys = u.toJson().keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"allowAttachments", "bufferAfterMin", "bufferBeforeMin", "conferencing", "customFields",
                                    "durationMin", "eventSlug", "headingTemplate", "identitySlug", "maxDaysOut",
                                    "minNoticeHours", "reminderMinutes", "workingHours"}));
        // value() returns Undefined for a missing key, which is not equal to an empty array. This
        // therefore checks that the unset list is written, not merely that it has no entries.
        QCOMPARE(u.toJson().value(QStringLiteral("customFields")), QJsonValue(QJsonArray()));
        QCOMPARE(u.toJson().value(QStringLiteral("reminderMinutes")), QJsonValue(QJsonArray()));

        // Only an absent value is left out: an empty text is written.
        u.locationDetail = QString();
        QCOMPARE(u.toJson().value(QStringLiteral("locationDetail")), QJsonValue(QString()));

        EventTypeCreate create{QStringLiteral("ann"), QStringLiteral("s"), QStringLiteral("S"), 15};
        QCOMPARE(create.toJson().size(), 4);

        // With options unset, the key must be missing altogether, not written as null or as an
        // empty list.
        CustomFieldDTO text{QStringLiteral("k"), QStringLiteral("L"), QStringLiteral("text"), false, std::nullopt};
        QVERIFY(!text.toJson().contains(QStringLiteral("options")));
    }

    void dayRangeEquality_data()
    {
        // Qt Test stores a plain literal streamed into a row as a QString, so the text columns
        // must have that type. The values of a row follow the order of these declarations.
        QTest::addColumn<QString>("start1");
        QTest::addColumn<QString>("end1");
        QTest::addColumn<QString>("start2");
        QTest::addColumn<QString>("end2");
        QTest::addColumn<bool>("equal");

        QTest::newRow("same texts") << "09:00" << "17:00" << "09:00" << "17:00" << true;
        QTest::newRow("different end") << "09:00" << "17:00" << "09:00" << "16:00" << false;
        // 09:00 and 9:00 name the same time but are unequal, because the texts are compared as
        // they stand and not as times.
        QTest::newRow("leading zero differs") << "09:00" << "17:00" << "9:00" << "17:00" << false;
        // Holds the same two texts on opposite sides, which catches a comparison that ignores
        // which one is the start.
        QTest::newRow("swapped") << "09:00" << "17:00" << "17:00" << "09:00" << false;
    }

    void dayRangeEquality()
    {
        QFETCH(QString, start1);
        QFETCH(QString, end1);
        QFETCH(QString, start2);
        QFETCH(QString, end2);
        QFETCH(bool, equal);

        const DayRange a{start1, end1};
        const DayRange b{start2, end2};
        QCOMPARE(a == b, equal);
        // QSet finds duplicates through qHash and then ==, so this exercises both together: equal
        // ranges merge into one entry, different ones stay two.
        QCOMPARE(QSet<DayRange>({a, b}).size(), equal ? 1 : 2);
        // Hashes are compared only for equal ranges. Different ranges may share a hash without
        // breaking any rule, so a check in the other direction could fail for no reason.
        if (equal)
            QCOMPARE(qHash(a), qHash(b));
    }

    void questionEquality()
    {
        const CustomFieldDTO base{QStringLiteral("k"), QStringLiteral("L"), QStringLiteral("select"), true,
                                  QStringList{QStringLiteral("A")}};
        CustomFieldDTO same = base;
        QVERIFY(base == same);
        QCOMPARE(qHash(base), qHash(same));

        // One copy has no options value, the other has a value that is an empty list. Equality
        // must keep them apart, as reading and writing do.
        CustomFieldDTO absent = base;
        absent.options.reset();
        CustomFieldDTO empty = base;
        empty.options = QStringList();
        QVERIFY(absent != empty);
        // Four questions go in and three remain, since same merges with base. If absent and empty
        // options counted as equal, only two would be left.
        QCOMPARE(QSet<CustomFieldDTO>({absent, empty, base, same}).size(), 3);

        // Both hold A and B, in opposite order. The order of the options is part of a question's
        // value, so they must differ.
        CustomFieldDTO reordered = base;
        reordered.options = QStringList{QStringLiteral("A"), QStringLiteral("B")};
        CustomFieldDTO other = base;
        other.options = QStringList{QStringLiteral("B"), QStringLiteral("A")};
        QVERIFY(reordered != other);
        CustomFieldDTO optional = base;
        optional.required = false;
        QVERIFY(optional != base);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestIdentityRecords)
#include "tst_identity_records.moc"
