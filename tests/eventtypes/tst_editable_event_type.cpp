// The event-type editor's working copy: built from the listed records, turned into the update
// body, and changed by the form's list editors (working hours, custom fields); the editor's keys,
// the logo's MIME table and preview address.

#include "core/json.h"
#include "eventtypes/editable_event_type.h"
#include "eventtypes/event_config_view.h"
#include "eventtypes/logo_upload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

using Edit = std::function<void(EditableEventType &)>;
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(QList<qint64>)

namespace {

IdentityDTO identity()
{
    IdentityDTO i;
    i.slug = QStringLiteral("work");
    i.label = QStringLiteral("Work Label");
    return i;
}

// An event type as listed, without any of the optional texts.
EventTypeDTO listed(const QString &slug = QStringLiteral("caf\u00E9"))
{
    EventTypeDTO e;
    e.slug = slug;
    e.name = QStringLiteral("Intro");
    e.durationMin = 45;
    e.minNoticeHours = 4;
    e.maxDaysOut = 60;
    e.conferencing = QStringLiteral("zoom");
    e.reminderMinutes = {15, 60};
    e.workingHours.insert(QStringLiteral("mon"), {DayRange{QStringLiteral("09:00"), QStringLiteral("17:00")}});
    e.headingTemplate = QStringLiteral("Book {label}");
    e.customFields = {CustomFieldDTO{QStringLiteral("k"), QStringLiteral("L"), QStringLiteral("radio"), true, {}}};
    return e;
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

WorkingHours hoursFrom(const QString &json)
{
    Json::Reader reader(QJsonDocument::fromJson(json.toUtf8()).object());
    return readWorkingHours(reader);
}

} // namespace

class TestEditableEventType : public QObject {
    Q_OBJECT

private slots:
    void buildsFromTheListedRecords();
    void parsesReminders_data();
    void parsesReminders();
    void buildsTheUpdateBody_data();
    void buildsTheUpdateBody();
    void editsWorkingHours_data();
    void editsWorkingHours();
    void normalisesFieldKeys_data();
    void normalisesFieldKeys();
    void parsesOptions_data();
    void parsesOptions();
    void editsCustomFieldsByPosition();
    void splitsKeysAtTheFirstSlash_data();
    void splitsKeysAtTheFirstSlash();
    void namesRows();
    void picksTheLogoMimeType_data();
    void picksTheLogoMimeType();
    void joinsThePreviewAddress();
};

void TestEditableEventType::buildsFromTheListedRecords()
{
    EventTypeDTO event = listed();
    EditableEventType absent(identity(), event);
    QCOMPARE(absent.identitySlug(), QStringLiteral("work"));
    QCOMPARE(absent.identityLabel(), QStringLiteral("Work Label"));
    QCOMPARE(absent.originalSlug(), event.slug);
    QCOMPARE(absent.slug, event.slug);
    QCOMPARE(absent.locationDetail, QString());
    QCOMPARE(absent.descriptionTemplate, QString());
    QCOMPARE(absent.customMessage, QString());
    QCOMPARE(absent.logoPath, QString());
    QCOMPARE(absent.remindersText, QStringLiteral("15, 60"));
    QCOMPARE(absent.conferencing, QStringLiteral("zoom"));
    QCOMPARE(absent.customFields, event.customFields);

    event.reminderMinutes = {};
    event.locationDetail = QStringLiteral(" ");
    event.logoPath = QStringLiteral("logos/a.png");
    EditableEventType present(identity(), event);
    QCOMPARE(present.remindersText, QString());
    QCOMPARE(present.locationDetail, QStringLiteral(" "));
    QCOMPARE(present.logoPath, QStringLiteral("logos/a.png"));
}

void TestEditableEventType::parsesReminders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("minutes");

    QTest::newRow("in order") << QStringLiteral("15, 60") << QList<qint64>{15, 60};
    QTest::newRow("order kept") << QStringLiteral("60,15") << QList<qint64>{60, 15};
    QTest::newRow("duplicates kept") << QStringLiteral("10, 10") << QList<qint64>{10, 10};
    QTest::newRow("mixed pieces") << QStringLiteral(" \t5 \t,abc,-3,0,+7,,") << QList<qint64>{5, 0, 7};
    QTest::newRow("inner blank") << QStringLiteral("1 5") << QList<qint64>{};
    QTest::newRow("decimal point") << QStringLiteral("1.5") << QList<qint64>{};
    QTest::newRow("minus zero") << QStringLiteral("-0") << QList<qint64>{0};
    QTest::newRow("lone signs") << QStringLiteral("+,-,+-5") << QList<qint64>{};
    QTest::newRow("blanks and commas") << QStringLiteral(" , ,,\t") << QList<qint64>{};
    QTest::newRow("empty") << QString() << QList<qint64>{};
    QTest::newRow("line break is no blank") << QStringLiteral("15\n, 30") << QList<qint64>{30};
    QTest::newRow("unicode space separators") << QStringLiteral("\u00A05\u2003,\u30006") << QList<qint64>{5, 6};
    QTest::newRow("non-ASCII digits") << QStringLiteral("\u0663") << QList<qint64>{};
    QTest::newRow("overflow") << QStringLiteral("99999999999999999999, 1") << QList<qint64>{1};
    QTest::newRow("largest") << QStringLiteral("9223372036854775807") << QList<qint64>{9223372036854775807LL};
}

void TestEditableEventType::parsesReminders()
{
    QFETCH(QString, text);
    QFETCH(QList<qint64>, minutes);
    QCOMPARE(EditableEventType::parseReminders(text), minutes);
}

void TestEditableEventType::buildsTheUpdateBody_data()
{
    QTest::addColumn<Edit>("edit");
    // Members the body must hold with these values, and members it must leave out.
    QTest::addColumn<QJsonObject>("present");
    QTest::addColumn<QStringList>("absent");

    const QStringList optionalTexts = {QStringLiteral("locationDetail"), QStringLiteral("descriptionTemplate"),
                                       QStringLiteral("customMessage"), QStringLiteral("logoPath")};

    QTest::newRow("unchanged") << Edit([](EditableEventType &) {})
                               << QJsonObject{{"identitySlug", "work"},
                                              {"eventSlug", "caf\u00E9"},
                                              {"name", "Intro"},
                                              {"durationMin", 45},
                                              {"conferencing", "zoom"},
                                              {"reminderMinutes", QJsonArray{15, 60}},
                                              {"headingTemplate", "Book {label}"}}
                               << (optionalTexts + QStringList{"newSlug", "identityLabel"});
    QTest::newRow("slug changed") << Edit([](EditableEventType &e) { e.slug = QStringLiteral("cafe-2"); })
                                  << QJsonObject{{"eventSlug", "caf\u00E9"}, {"newSlug", "cafe-2"}} << QStringList{};
    QTest::newRow("slug typed back") << Edit([](EditableEventType &e) {
        e.slug = QStringLiteral("x");
        e.slug = QStringLiteral("caf\u00E9");
    }) << QJsonObject{{"eventSlug", "caf\u00E9"}} << QStringList{"newSlug"};
    QTest::newRow("slug canonically equal") << Edit([](EditableEventType &e) { e.slug = QStringLiteral("cafe\u0301"); })
                                            << QJsonObject{} << QStringList{"newSlug"};
    QTest::newRow("slug differs in case") << Edit([](EditableEventType &e) { e.slug = QStringLiteral("CAF\u00C9"); })
                                          << QJsonObject{{"newSlug", "CAF\u00C9"}} << QStringList{};
    QTest::newRow("empty name sent") << Edit([](EditableEventType &e) { e.name.clear(); })
                                     << QJsonObject{{"name", ""}} << QStringList{};
    QTest::newRow("empty heading") << Edit([](EditableEventType &e) { e.headingTemplate.clear(); })
                                   << QJsonObject{{"headingTemplate", "Pick a time with {label}"}} << QStringList{};
    QTest::newRow("heading of spaces") << Edit([](EditableEventType &e) { e.headingTemplate = QStringLiteral("   "); })
                                       << QJsonObject{{"headingTemplate", "   "}} << QStringList{};
    QTest::newRow("texts typed") << Edit([](EditableEventType &e) {
        e.locationDetail = QStringLiteral(" ");
        e.descriptionTemplate = QStringLiteral("Hi\n");
        e.customMessage = QStringLiteral("Welcome");
        e.logoPath = QStringLiteral("logos/a.png");
    }) << QJsonObject{{"locationDetail", " "},
                      {"descriptionTemplate", "Hi\n"},
                      {"customMessage", "Welcome"},
                      {"logoPath", "logos/a.png"}}
                                 << QStringList{};
    QTest::newRow("texts emptied") << Edit([](EditableEventType &e) {
        e.locationDetail = QStringLiteral("x");
        e.locationDetail.clear();
    }) << QJsonObject{} << optionalTexts;
    QTest::newRow("reminders parsed") << Edit([](EditableEventType &e) { e.remindersText = QStringLiteral("5, x, 10,"); })
                                      << QJsonObject{{"reminderMinutes", QJsonArray{5, 10}}} << QStringList{};
    QTest::newRow("reminders emptied") << Edit([](EditableEventType &e) { e.remindersText = QStringLiteral(" , "); })
                                       << QJsonObject{{"reminderMinutes", QJsonArray{}}} << QStringList{};
    QTest::newRow("lists and flags copied") << Edit([](EditableEventType &e) {
        e.allowAttachments = true;
        e.durationMin = -15;
        e.addRange(QStringLiteral("sat"));
    }) << QJsonObject{{"allowAttachments", true},
                      {"durationMin", -15},
                      {"workingHours", QJsonObject{{"mon", QJsonArray{QJsonObject{{"start", "09:00"}, {"end", "17:00"}}}},
                                                   {"sat", QJsonArray{QJsonObject{{"start", "09:00"}, {"end", "17:00"}}}}}},
                      {"customFields", QJsonArray{QJsonObject{{"key", "k"}, {"label", "L"}, {"type", "radio"}, {"required", true}}}}}
                                           << QStringList{};
}

void TestEditableEventType::buildsTheUpdateBody()
{
    QFETCH(Edit, edit);
    QFETCH(QJsonObject, present);
    QFETCH(QStringList, absent);

    EditableEventType draft(identity(), listed());
    edit(draft);
    const QJsonObject body = draft.asUpdate().toJson();
    for (auto it = present.constBegin(); it != present.constEnd(); ++it)
        QCOMPARE(compact(QJsonObject{{it.key(), body.value(it.key())}}), compact(QJsonObject{{it.key(), it.value()}}));
    for (const QString &key : absent)
        QVERIFY2(!body.contains(key), qPrintable(key));
}

void TestEditableEventType::editsWorkingHours_data()
{
    QTest::addColumn<QString>("before");
    // "add day", "remove day index", "start day index text" or "end day index text".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("after");

    const QString nineToFive = QStringLiteral(R"({"start":"09:00","end":"17:00"})");
    const QString threeRanges = QStringLiteral(
        R"({"mon":[{"start":"a","end":"1"},{"start":"b","end":"2"},{"start":"c","end":"3"}]})");

    QTest::newRow("add to a day without entry")
        << QStringLiteral("{}") << QStringList{"add mon"} << QStringLiteral(R"({"mon":[%1]})").arg(nineToFive);
    QTest::newRow("add to an empty day")
        << QStringLiteral(R"({"tue":[]})") << QStringList{"add tue"} << QStringLiteral(R"({"tue":[%1]})").arg(nineToFive);
    QTest::newRow("add the same range again")
        << QStringLiteral(R"({"mon":[%1]})").arg(nineToFive) << QStringList{"add mon"}
        << QStringLiteral(R"({"mon":[%1,%1]})").arg(nineToFive);
    QTest::newRow("remove the only range keeps the day")
        << QStringLiteral(R"({"mon":[%1]})").arg(nineToFive) << QStringList{"remove mon 0"} << QStringLiteral(R"({"mon":[]})");
    QTest::newRow("remove the middle of three")
        << threeRanges << QStringList{"remove mon 1"}
        << QStringLiteral(R"({"mon":[{"start":"a","end":"1"},{"start":"c","end":"3"}]})");
    QTest::newRow("remove past the end, before the start, on a missing day")
        << threeRanges << QStringList{"remove mon 3", "remove mon -1", "remove fri 0"} << threeRanges;
    QTest::newRow("times stored as typed")
        << QStringLiteral(R"({"mon":[%1]})").arg(nineToFive) << QStringList{"start mon 0 9", "end mon 0 25:99"}
        << QStringLiteral(R"({"mon":[{"start":"9","end":"25:99"}]})");
    QTest::newRow("writes past the end ignored")
        << QStringLiteral(R"({"mon":[%1]})").arg(nineToFive) << QStringList{"start mon 1 x", "end sun 0 y"}
        << QStringLiteral(R"({"mon":[%1]})").arg(nineToFive);
    QTest::newRow("other keys left alone")
        << QStringLiteral(R"({"holiday":[%1]})").arg(nineToFive) << QStringList{"add mon", "remove mon 0"}
        << QStringLiteral(R"({"holiday":[%1],"mon":[]})").arg(nineToFive);
}

void TestEditableEventType::editsWorkingHours()
{
    using RangeEnd = EditableEventType::RangeEnd;
    QFETCH(QString, before);
    QFETCH(QStringList, steps);
    QFETCH(QString, after);

    EditableEventType draft(identity(), listed());
    draft.workingHours = hoursFrom(before);
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &verb = words.at(0);
        const QString &day = words.at(1);
        if (verb == QLatin1String("add"))
            draft.addRange(day);
        else if (verb == QLatin1String("remove"))
            draft.removeRange(day, words.at(2).toInt());
        else
            draft.setRangeText(day, words.at(2).toInt(), verb == QLatin1String("start") ? RangeEnd::Start : RangeEnd::End,
                               words.at(3));
    }
    QCOMPARE(compact(workingHoursToJson(draft.workingHours)), compact(workingHoursToJson(hoursFrom(after))));
    // Reading where there is no range gives an empty text.
    QCOMPARE(draft.rangeText(QStringLiteral("mon"), 99, RangeEnd::Start), QString());
    QCOMPARE(draft.rangeText(QStringLiteral("nosuchday"), 0, RangeEnd::End), QString());
}

void TestEditableEventType::normalisesFieldKeys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    QTest::newRow("words") << QStringLiteral("My Field") << QStringLiteral("my_field");
    QTest::newRow("punctuation") << QStringLiteral("E-mail Address!") << QStringLiteral("email_address");
    QTest::newRow("other scripts") << QStringLiteral("Gr\u00F6\u00DFe 2") << QStringLiteral("gr\u00F6\u00DFe_2");
    QTest::newRow("two spaces") << QStringLiteral("a  b") << QStringLiteral("a__b");
    QTest::newRow("nothing left") << QStringLiteral("!!!") << QString();
    QTest::newRow("decomposed accent kept") << QStringLiteral("O\u0308l") << QStringLiteral("o\u0308l");
    QTest::newRow("stray combining mark") << QStringLiteral("\u0301a") << QStringLiteral("a");
    QTest::newRow("emoji") << QStringLiteral("team \U0001F389 size") << QStringLiteral("team__size");
    QTest::newRow("emoji sequence") << QStringLiteral("x\U0001F469\u200D\U0001F4BBy") << QStringLiteral("xy");
    QTest::newRow("tab and line break") << QStringLiteral("a\tb\nc") << QStringLiteral("abc");
    QTest::newRow("other numerals") << QStringLiteral("\u2163 \u0663") << QStringLiteral("\u2173_\u0663");
    QTest::newRow("full lower-casing") << QStringLiteral("\u0130d") << QStringLiteral("i\u0307d");
    QTest::newRow("underscore kept") << QStringLiteral("first_name.x") << QStringLiteral("first_namex");
}

void TestEditableEventType::normalisesFieldKeys()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(EditableEventType::normalizedFieldKey(typed), stored);
}

void TestEditableEventType::parsesOptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("trimmed words") << QStringLiteral(" red ,\tgreen ,, blue ,") << QStringList{"red", "green", "blue"}
                                   << QStringLiteral("red, green, blue");
    QTest::newRow("only commas and spaces") << QStringLiteral(" , ,, ") << QStringList{} << QString();
    QTest::newRow("duplicates kept") << QStringLiteral("x,x") << QStringList{"x", "x"} << QStringLiteral("x, x");
    QTest::newRow("line break stays") << QStringLiteral("a\n , b") << QStringList{"a\n", "b"} << QStringLiteral("a\n, b");
}

void TestEditableEventType::parsesOptions()
{
    QFETCH(QString, text);
    QFETCH(QStringList, options);
    QFETCH(QString, readBack);

    EditableEventType draft(identity(), listed());
    draft.setFieldOptionsText(0, text);
    QCOMPARE(draft.customFields.at(0).options, std::optional<QStringList>(options));
    QCOMPARE(draft.fieldOptionsText(0), readBack);
}

void TestEditableEventType::editsCustomFieldsByPosition()
{
    EditableEventType draft(identity(), listed());
    draft.customFields.clear();

    draft.addField();
    draft.addField();
    QCOMPARE(draft.fieldKey(0), QStringLiteral("field1"));
    QCOMPARE(draft.fieldKey(1), QStringLiteral("field2"));
    const CustomFieldDTO &added = draft.customFields.at(0);
    QCOMPARE(added.label, QStringLiteral("New field"));
    QCOMPARE(added.type, QStringLiteral("text"));
    QCOMPARE(added.required, false);
    QVERIFY(!added.options.has_value());
    QCOMPARE(draft.fieldOptionsText(0), QString());

    // Removing the first moves the second up; the next field counts again and repeats a key.
    draft.setFieldLabel(1, QStringLiteral("Second"));
    draft.removeField(0);
    QCOMPARE(draft.fieldLabel(0), QStringLiteral("Second"));
    draft.addField();
    QCOMPARE(draft.fieldKey(1), QStringLiteral("field2"));

    // Options survive a change of kind.
    draft.setFieldType(0, QStringLiteral("select"));
    draft.setFieldOptionsText(0, QStringLiteral("a, b"));
    draft.setFieldType(0, QStringLiteral("checkbox"));
    QCOMPARE(draft.customFields.at(0).options, std::optional<QStringList>(QStringList{"a", "b"}));

    // Past the end: reads are empty, writes and removals change nothing.
    const QList<CustomFieldDTO> before = draft.customFields;
    QCOMPARE(draft.fieldLabel(2), QString());
    QCOMPARE(draft.fieldRequired(2), false);
    draft.setFieldLabel(2, QStringLiteral("x"));
    draft.setFieldKey(-1, QStringLiteral("x"));
    draft.setFieldRequired(2, true);
    draft.setFieldOptionsText(5, QStringLiteral("x"));
    draft.removeField(2);
    draft.removeField(-1);
    QCOMPARE(draft.customFields, before);
}

void TestEditableEventType::splitsKeysAtTheFirstSlash_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("identitySlug");
    QTest::addColumn<QString>("eventSlug");

    QTest::newRow("plain") << QStringLiteral("work/intro") << true << QStringLiteral("work") << QStringLiteral("intro");
    QTest::newRow("slash in event slug") << QStringLiteral("work/a/b") << true << QStringLiteral("work") << QStringLiteral("a/b");
    QTest::newRow("empty event slug") << QStringLiteral("work/") << true << QStringLiteral("work") << QString();
    QTest::newRow("no slash") << QStringLiteral("work") << false << QString() << QString();
}

void TestEditableEventType::splitsKeysAtTheFirstSlash()
{
    QFETCH(QString, key);
    QFETCH(bool, valid);
    QFETCH(QString, identitySlug);
    QFETCH(QString, eventSlug);

    const std::optional<EventTypeKeyParts> parts = splitEventTypeKey(key);
    QCOMPARE(parts.has_value(), valid);
    if (parts) {
        QCOMPARE(parts->identitySlug, identitySlug);
        QCOMPARE(parts->eventSlug, eventSlug);
        QCOMPARE(eventTypeKey(parts->identitySlug, parts->eventSlug), key);
    }
}

void TestEditableEventType::namesRows()
{
    EventTypeDTO event = listed();
    QCOMPARE(EventConfigView::rowText(event), QStringLiteral("Intro \u00B7 45m"));
    event.durationMin = -15;
    QCOMPARE(EventConfigView::rowText(event), QStringLiteral("Intro \u00B7 -15m"));
    event.durationMin = 0;
    QCOMPARE(EventConfigView::rowText(event), QStringLiteral("Intro \u00B7 0m"));
}

void TestEditableEventType::picksTheLogoMimeType_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("mimeType");

    QTest::newRow("upper-case PNG") << QStringLiteral("Logo.PNG") << QStringLiteral("image/png");
    QTest::newRow("JPG") << QStringLiteral("photo.JPG") << QStringLiteral("image/jpeg");
    QTest::newRow("jpeg") << QStringLiteral("photo.jpeg") << QStringLiteral("image/jpeg");
    QTest::newRow("gif") << QStringLiteral("a.b.gif") << QStringLiteral("image/gif");
    QTest::newRow("webp") << QStringLiteral("anim.webp") << QStringLiteral("image/webp");
    QTest::newRow("tiff") << QStringLiteral("scan.tiff") << QStringLiteral("image/png");
    QTest::newRow("heic") << QStringLiteral("icon.heic") << QStringLiteral("image/png");
    QTest::newRow("jpe") << QStringLiteral("photo.jpe") << QStringLiteral("image/png");
    QTest::newRow("no extension") << QStringLiteral("logo") << QStringLiteral("image/png");
    QTest::newRow("dot file") << QStringLiteral(".gif") << QStringLiteral("image/png");
    QTest::newRow("quote in name") << QStringLiteral("my \"best\".gif") << QStringLiteral("image/gif");
}

void TestEditableEventType::picksTheLogoMimeType()
{
    QFETCH(QString, fileName);
    QFETCH(QString, mimeType);
    QCOMPARE(LogoUpload::mimeTypeFor(fileName), mimeType);
}

void TestEditableEventType::joinsThePreviewAddress()
{
    QCOMPARE(LogoUpload::previewAddress(QUrl(QStringLiteral("http://127.0.0.1:8080")), QStringLiteral("logos/a.png")),
             QUrl(QStringLiteral("http://127.0.0.1:8080/uploads/logos/a.png")));
    // Joined as text: a base ending in "/" gives two slashes, used as they are.
    QCOMPARE(LogoUpload::previewAddress(QUrl(QStringLiteral("https://example.com/")), QStringLiteral("a.png")).toString(),
             QStringLiteral("https://example.com//uploads/a.png"));
    // A path that does not make an address shows no preview.
    QVERIFY(LogoUpload::previewAddress(QUrl(QStringLiteral("https://example.com")), QStringLiteral("a b.png")).isEmpty());
}

QTEST_GUILESS_MAIN(TestEditableEventType)
#include "tst_editable_event_type.moc"
