/*
 * Reads and writes JSON objects field by field with strict types. Bytes enter through
 * parseObject() or parseArray(), which share parseDocument(); a Reader then takes typed values out
 * of the object. Its getters go through required() or optional(), which check presence and type
 * and record a mismatch in m_error. Once that is set, later getters hand back defaults, so their
 * values count only while ok() holds. A Writer goes the other way: its setters fill one object,
 * which toBytes() turns into compact text.
 */
#include "core/json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUtf8StringView>

#include <cmath>

namespace Json {

namespace {

// Integers travel as JSON numbers; only whole values within the exactly representable range of
// a double count as integers.
constexpr double maxExactInteger = 9007199254740992.0; // 2^53

// Judges the value, not the spelling: 2 and 2.0 both pass, 2.5 does not. The bound also keeps the
// callers' later cast to qint64 in range.
bool isInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= maxExactInteger;
}

QString typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("missing");
}

// Checked in place: a reply may be large, and decoding it here would make a second full copy.
bool isValidUtf8(const QByteArray &bytes)
{
    return QUtf8StringView(bytes).isValidUtf8();
}

} // namespace

Reader::Reader(QJsonObject object, QString path)
    : m_object(std::move(object))
    , m_path(std::move(path))
{
}

QString Reader::fieldPath(const QString &key) const
{
    // With m_path "identities[0]" and key "slug" this gives "identities[0].slug"; at the top level
    // the path is empty and the key stands alone, without a leading dot.
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

void Reader::fail(const QString &key, const QString &why)
{
    if (ok())
        m_error = fieldPath(key) + QStringLiteral(": ") + why;
}

// Copies the nested message as it is: the nested reader was built with its full path, so adding
// fieldPath() here would name the parents twice.
void Reader::adopt(const Reader &nested)
{
    if (ok() && !nested.ok())
        m_error = nested.error();
}

QJsonValue Reader::required(const QString &key, QJsonValue::Type type)
{
    if (!ok())
        return {};
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined()) {
        fail(key, QStringLiteral("missing"));
        return {};
    }
    if (v.type() != type) {
        fail(key, QStringLiteral("expected %1, found %2").arg(typeName(type), typeName(v.type())));
        return {};
    }
    return v;
}

// Undefined stands for absent, null and failed alike, so a caller needs only isUndefined() to
// return nullopt; ok() tells a wrong type from an absence.
QJsonValue Reader::optional(const QString &key, QJsonValue::Type type)
{
    if (!ok())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return QJsonValue(QJsonValue::Undefined);
    if (v.type() != type) {
        fail(key, QStringLiteral("expected %1, found %2").arg(typeName(type), typeName(v.type())));
        return QJsonValue(QJsonValue::Undefined);
    }
    return v;
}

QString Reader::string(const QString &key)
{
    return required(key, QJsonValue::String).toString();
}

std::optional<QString> Reader::optString(const QString &key)
{
    const QJsonValue v = optional(key, QJsonValue::String);
    if (v.isUndefined())
        return std::nullopt;
    return v.toString();
}

// Two checks give two messages: the text "5" stops in required() with "expected a number, found a
// string", while 2.5 passes there and is refused by isInteger().
qint64 Reader::integer(const QString &key)
{
    const QJsonValue v = required(key, QJsonValue::Double);
    if (!ok())
        return 0;
    if (!isInteger(v)) {
        fail(key, QStringLiteral("expected an integer"));
        return 0;
    }
    return qint64(v.toDouble());
}

std::optional<qint64> Reader::optInteger(const QString &key)
{
    const QJsonValue v = optional(key, QJsonValue::Double);
    if (v.isUndefined())
        return std::nullopt;
    if (!isInteger(v)) {
        fail(key, QStringLiteral("expected an integer"));
        return std::nullopt;
    }
    return qint64(v.toDouble());
}

double Reader::number(const QString &key)
{
    return required(key, QJsonValue::Double).toDouble();
}

std::optional<double> Reader::optNumber(const QString &key)
{
    const QJsonValue v = optional(key, QJsonValue::Double);
    if (v.isUndefined())
        return std::nullopt;
    return v.toDouble();
}

bool Reader::boolean(const QString &key)
{
    return required(key, QJsonValue::Bool).toBool();
}

std::optional<bool> Reader::optBoolean(const QString &key)
{
    const QJsonValue v = optional(key, QJsonValue::Bool);
    if (v.isUndefined())
        return std::nullopt;
    return v.toBool();
}

namespace {
// All or nothing: one bad element drops those already collected. The index goes into the key, so
// with path "a", key "tags" and a number at index 2 the failure reads "a.tags[2]: expected a
// string".
QStringList stringsOf(Reader &reader, const QString &key, const QJsonArray &array)
{
    QStringList out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isString()) {
            reader.fail(key + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'),
                        QStringLiteral("expected a string"));
            return {};
        }
        out.append(array.at(i).toString());
    }
    return out;
}
} // namespace

// An empty array also gives an empty list, so only ok() separates it from a failed read.
QStringList Reader::stringList(const QString &key)
{
    const QJsonValue v = required(key, QJsonValue::Array);
    if (!ok())
        return {};
    return stringsOf(*this, key, v.toArray());
}

std::optional<QStringList> Reader::optStringList(const QString &key)
{
    const QJsonValue v = optional(key, QJsonValue::Array);
    if (v.isUndefined())
        return std::nullopt;
    QStringList list = stringsOf(*this, key, v.toArray());
    // optional() has checked the array but not its elements. Without this test a bad element would
    // come back as a present, empty list.
    if (!ok())
        return std::nullopt;
    return list;
}

QList<qint64> Reader::integerList(const QString &key)
{
    const QJsonValue v = required(key, QJsonValue::Array);
    if (!ok())
        return {};
    const QJsonArray array = v.toArray();
    QList<qint64> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!isInteger(array.at(i))) {
            fail(key + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'),
                 QStringLiteral("expected an integer"));
            return {};
        }
        out.append(qint64(array.at(i).toDouble()));
    }
    return out;
}

// Setting a key again replaces its earlier value. Returning *this lets calls be chained.
Writer &Writer::set(const QString &key, const QString &value)
{
    m_object.insert(key, value);
    return *this;
}

Writer &Writer::set(const QString &key, qint64 value)
{
    m_object.insert(key, QJsonValue(value));
    return *this;
}

Writer &Writer::set(const QString &key, double value)
{
    m_object.insert(key, value);
    return *this;
}

Writer &Writer::set(const QString &key, bool value)
{
    m_object.insert(key, value);
    return *this;
}

Writer &Writer::set(const QString &key, const QStringList &value)
{
    m_object.insert(key, QJsonArray::fromStringList(value));
    return *this;
}

Writer &Writer::set(const QString &key, const QList<qint64> &value)
{
    QJsonArray array;
    for (qint64 v : value)
        array.append(QJsonValue(v));
    m_object.insert(key, array);
    return *this;
}

Writer &Writer::set(const QString &key, const QJsonObject &value)
{
    m_object.insert(key, value);
    return *this;
}

Writer &Writer::set(const QString &key, const QJsonArray &value)
{
    m_object.insert(key, value);
    return *this;
}

QByteArray Writer::toBytes() const
{
    // The Json:: prefix is needed: inside Writer the plain name finds this member, which takes no
    // argument, and hides the free functions.
    return Json::toBytes(m_object);
}

namespace {
Result<QJsonDocument> parseDocument(const QByteArray &body)
{
    // QJsonDocument replaces invalid UTF-8 silently; a body that is not UTF-8 is not JSON.
    if (!isValidUtf8(body))
        return Result<QJsonDocument>::failure(QStringLiteral("the body is not valid UTF-8"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Result<QJsonDocument>::failure(
            QStringLiteral("invalid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString()));
    return doc;
}
} // namespace

Result<QJsonObject> parseObject(const QByteArray &body)
{
    const Result<QJsonDocument> doc = parseDocument(body);
    // The Failure converts into a failed Result of the new type, so the parse message reaches the
    // caller unchanged.
    if (!doc)
        return doc.error();
    if (!doc->isObject())
        return Result<QJsonObject>::failure(QStringLiteral("expected a JSON object"));
    return doc->object();
}

Result<QJsonArray> parseArray(const QByteArray &body)
{
    const Result<QJsonDocument> doc = parseDocument(body);
    if (!doc)
        return doc.error();
    if (!doc->isArray())
        return Result<QJsonArray>::failure(QStringLiteral("expected a JSON array"));
    return doc->array();
}

QByteArray toBytes(const QJsonObject &object)
{
    // QJsonObject keeps its keys sorted, so the bytes do not depend on the order in which fields
    // were set.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray toBytes(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace Json
