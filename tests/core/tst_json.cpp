#include "core/json.h"

#include <QTest>

namespace {

struct Sample {
    QString name;
    qint64 count = 0;
    bool active = false;
    std::optional<QString> note;
    std::optional<qint64> limit;
    QStringList tags;

    static Sample read(Json::Reader &r)
    {
        Sample s;
        s.name = r.string(QStringLiteral("name"));
        s.count = r.integer(QStringLiteral("count"));
        s.active = r.boolean(QStringLiteral("active"));
        s.note = r.optString(QStringLiteral("note"));
        s.limit = r.optInteger(QStringLiteral("limit"));
        s.tags = r.stringList(QStringLiteral("tags"));
        return s;
    }
};

struct Outer {
    Sample inner;
    QList<Sample> items;
    static Outer read(Json::Reader &r)
    {
        Outer o;
        o.inner = r.record<Sample>(QStringLiteral("inner"), Sample::read);
        o.items = r.recordList<Sample>(QStringLiteral("items"), Sample::read);
        return o;
    }
};

const char *good = R"({"name":"a","count":3,"active":true,"tags":["x"]})";

} // namespace

class TestJson : public QObject {
    Q_OBJECT
private slots:
    void readsRecords_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errorContains");

        QTest::newRow("all required") << QByteArray(good) << true << QString();
        QTest::newRow("unknown keys ignored")
            << QByteArray(R"({"name":"a","count":3,"active":true,"tags":[],"extra":{"deep":[1]}})") << true << QString();
        QTest::newRow("optional null is absent")
            << QByteArray(R"({"name":"a","count":3,"active":true,"tags":[],"note":null,"limit":null})") << true << QString();
        QTest::newRow("missing required")
            << QByteArray(R"({"count":3,"active":true,"tags":[]})") << false << QStringLiteral("name: missing");
        QTest::newRow("null required")
            << QByteArray(R"({"name":null,"count":3,"active":true,"tags":[]})") << false << QStringLiteral("name");
        QTest::newRow("number for text")
            << QByteArray(R"({"name":5,"count":3,"active":true,"tags":[]})") << false << QStringLiteral("name");
        QTest::newRow("fraction for integer")
            << QByteArray(R"({"name":"a","count":2.5,"active":true,"tags":[]})") << false << QStringLiteral("count");
        QTest::newRow("boolean for integer")
            << QByteArray(R"({"name":"a","count":true,"active":true,"tags":[]})") << false << QStringLiteral("count");
        QTest::newRow("text for boolean")
            << QByteArray(R"({"name":"a","count":1,"active":"true","tags":[]})") << false << QStringLiteral("active");
        QTest::newRow("mistyped optional fails")
            << QByteArray(R"({"name":"a","count":1,"active":true,"tags":[],"note":7})") << false << QStringLiteral("note");
        QTest::newRow("mistyped list element")
            << QByteArray(R"({"name":"a","count":1,"active":true,"tags":["x",2]})") << false << QStringLiteral("tags[1]");
        QTest::newRow("whole float is an integer")
            << QByteArray(R"({"name":"a","count":4.0,"active":true,"tags":[]})") << true << QString();
        QTest::newRow("top level array") << QByteArray("[1]") << false << QStringLiteral("object");
        QTest::newRow("not json") << QByteArray("<html>") << false << QStringLiteral("invalid JSON");
        QTest::newRow("not utf-8") << QByteArray("{\"name\":\"\xff\",\"count\":1,\"active\":true,\"tags\":[]}") << false
                                   << QStringLiteral("UTF-8");
    }

    void readsRecords()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, errorContains);
        const Result<Sample> sample = Json::decode<Sample>(body, Sample::read);
        QCOMPARE(sample.ok(), ok);
        if (!ok)
            QVERIFY2(sample.error().text.contains(errorContains), qPrintable(sample.error().text));
    }

    void readsValues()
    {
        const auto sample = Json::decode<Sample>(
            R"({"name":"a","count":-12,"active":false,"tags":["x","y"],"note":"","limit":9007199254740992})", Sample::read);
        QVERIFY(sample);
        QCOMPARE(sample->count, -12);
        QCOMPARE(sample->note, std::optional<QString>(QString()));
        QCOMPARE(sample->limit, std::optional<qint64>(9007199254740992LL));
        QCOMPARE(sample->tags, QStringList({"x", "y"}));
    }

    void nestedFailureNamesThePath()
    {
        const QByteArray body = QByteArray(R"({"inner":)") + good + R"(,"items":[)" + good
                                + R"(,{"name":"b","count":1,"active":true}]})";
        const Result<Outer> outer = Json::decode<Outer>(body, Outer::read);
        QVERIFY(!outer);
        QCOMPARE(outer.error().text, QStringLiteral("items[1].tags: missing"));
    }

    void topLevelArray()
    {
        const auto list = Json::Reader::readTopArray<Sample>(*Json::parseArray(QByteArray("[") + good + "]"),
                                                             Sample::read);
        QVERIFY(list);
        QCOMPARE(list->size(), 1);
        QVERIFY(!Json::Reader::readTopArray<Sample>(*Json::parseArray("[1]"), Sample::read));
    }

    void writerOmitsAbsentOptionals()
    {
        Json::Writer w;
        w.set("name", QStringLiteral("a"))
            .set("count", 2)
            .setOptional("note", std::optional<QString>())
            .setOptional("limit", std::optional<qint64>(5));
        const QJsonObject o = w.object();
        QVERIFY(!o.contains(QStringLiteral("note")));
        QCOMPARE(o.value(QStringLiteral("limit")).toInteger(), 5);
        QCOMPARE(Json::toBytes(o), QByteArray(R"({"count":2,"limit":5,"name":"a"})"));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
