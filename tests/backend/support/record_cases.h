#pragma once

// A table of good and bad bodies for a wire record, made from one good body: every required key
// missing, null and of the wrong type fails the read; every optional key missing or null reads as
// absent and is left out when written back; a wrong type fails there too; unknown keys are ignored.

#include "core/json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>
#include <optional>

namespace RecordCases {

// Reads a body into the record and writes the record back; nullopt when the read fails.
using RoundTrip = std::function<std::optional<QJsonObject>(const QByteArray &body)>;

template <class T>
RoundTrip roundTrip()
{
    return [](const QByteArray &body) -> std::optional<QJsonObject> {
        const Result<T> value = Json::decode<T>(body, &T::read);
        if (!value)
            return std::nullopt;
        return value->toJson();
    };
}

inline QHash<QString, RoundTrip> &registry()
{
    static QHash<QString, RoundTrip> trips;
    return trips;
}

inline QJsonValue wrongTypeFor(const QJsonValue &good)
{
    switch (good.type()) {
    case QJsonValue::String: return 5;
    case QJsonValue::Double: return QStringLiteral("5");
    case QJsonValue::Bool: return 1;
    case QJsonValue::Array: return QJsonObject();
    case QJsonValue::Object: return QJsonArray();
    default: return QJsonValue();
    }
}

inline QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Columns: record, body, decodes, written (what the decoded record writes back).
inline void addColumns()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QJsonObject>("written");
}

inline void addRow(const QString &record, const QString &name, const QByteArray &body, bool decodes,
                   const QJsonObject &written = {})
{
    QTest::newRow(qPrintable(record + QStringLiteral(": ") + name)) << record << body << decodes << written;
}

template <class T>
void addRows(const QString &record, const QJsonObject &good, const QStringList &optionalKeys)
{
    registry().insert(record, roundTrip<T>());
    addRow(record, QStringLiteral("good"), bytes(good), true, good);
    QJsonObject withUnknown = good;
    withUnknown.insert(QStringLiteral("someFutureKey"), QJsonObject{{QStringLiteral("x"), 1}});
    addRow(record, QStringLiteral("unknown key ignored"), bytes(withUnknown), true, good);

    for (auto it = good.begin(); it != good.end(); ++it) {
        const QString key = it.key();
        QJsonObject missing = good;
        missing.remove(key);
        QJsonObject null = good;
        null.insert(key, QJsonValue::Null);
        QJsonObject wrong = good;
        wrong.insert(key, wrongTypeFor(it.value()));
        const bool optional = optionalKeys.contains(key);
        addRow(record, key + QStringLiteral(" missing"), bytes(missing), optional, missing);
        addRow(record, key + QStringLiteral(" null"), bytes(null), optional, missing);
        addRow(record, key + QStringLiteral(" wrong type"), bytes(wrong), false);
        if (it.value().isDouble()) {
            QJsonObject fraction = good;
            fraction.insert(key, 2.5);
            addRow(record, key + QStringLiteral(" fraction"), bytes(fraction), false);
            QJsonObject boolean = good;
            boolean.insert(key, true);
            addRow(record, key + QStringLiteral(" boolean"), bytes(boolean), false);
        }
    }
}

// The test function body shared by every record table.
inline void check()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, body);
    QFETCH(bool, decodes);
    QFETCH(QJsonObject, written);

    const RoundTrip trip = registry().value(record);
    QVERIFY(trip);
    const std::optional<QJsonObject> result = trip(body);
    QCOMPARE(result.has_value(), decodes);
    if (decodes)
        QCOMPARE(*result, written);
}

} // namespace RecordCases
