#pragma once

#include "core/result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The one strict JSON kit of the program.
//
// Reading: a required field that is missing, null or of the wrong JSON type fails the read of the
// whole body; an optional field that is missing or null is absent; keys a record does not list are
// ignored; nothing is converted (an integer field refuses 2.5 and true, a text field refuses 5).
// Writing: absent optionals are left out, never written as null.
namespace Json {

// Reads the fields of one JSON object. The first failure is remembered and every later read
// returns a default value, so a record reader can read all its fields and check `ok()` once.
class Reader {
public:
    explicit Reader(QJsonObject object, QString path = {});

    bool ok() const { return m_error.isEmpty(); }
    // The first failure, naming the field path ("identities[0].slug: missing").
    const QString &error() const { return m_error; }
    const QJsonObject &object() const { return m_object; }

    QString string(const QString &key);
    std::optional<QString> optString(const QString &key);
    qint64 integer(const QString &key);
    std::optional<qint64> optInteger(const QString &key);
    double number(const QString &key);
    std::optional<double> optNumber(const QString &key);
    bool boolean(const QString &key);
    std::optional<bool> optBoolean(const QString &key);
    QStringList stringList(const QString &key);
    std::optional<QStringList> optStringList(const QString &key);
    QList<qint64> integerList(const QString &key);

    // A nested record: `read` is called with a reader over the nested object.
    template <class T, class ReadFn>
    T record(const QString &key, ReadFn read)
    {
        const QJsonValue v = required(key, QJsonValue::Object);
        if (!ok())
            return T{};
        Reader nested(v.toObject(), fieldPath(key));
        T value = read(nested);
        adopt(nested);
        return value;
    }

    template <class T, class ReadFn>
    std::optional<T> optRecord(const QString &key, ReadFn read)
    {
        const QJsonValue v = optional(key, QJsonValue::Object);
        if (!ok() || v.isUndefined())
            return std::nullopt;
        Reader nested(v.toObject(), fieldPath(key));
        T value = read(nested);
        adopt(nested);
        if (!ok())
            return std::nullopt;
        return value;
    }

    // A list of records: every element must be an object that reads.
    template <class T, class ReadFn>
    QList<T> recordList(const QString &key, ReadFn read)
    {
        const QJsonValue v = required(key, QJsonValue::Array);
        if (!ok())
            return {};
        return readArray<T>(v.toArray(), fieldPath(key), read);
    }

    template <class T, class ReadFn>
    std::optional<QList<T>> optRecordList(const QString &key, ReadFn read)
    {
        const QJsonValue v = optional(key, QJsonValue::Array);
        if (!ok() || v.isUndefined())
            return std::nullopt;
        QList<T> list = readArray<T>(v.toArray(), fieldPath(key), read);
        if (!ok())
            return std::nullopt;
        return list;
    }

    // Reads a top-level array of records (a reply body that is a JSON array).
    template <class T, class ReadFn>
    static Result<QList<T>> readTopArray(const QJsonArray &array, ReadFn read)
    {
        Reader top(QJsonObject{}, {});
        QList<T> list = top.readArray<T>(array, QString(), read);
        if (!top.ok())
            return Result<QList<T>>::failure(top.error());
        return list;
    }

    // Records a failure found by the caller (for checks the kit cannot express).
    void fail(const QString &key, const QString &why);

private:
    template <class T, class ReadFn>
    QList<T> readArray(const QJsonArray &array, const QString &path, ReadFn read)
    {
        QList<T> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size() && ok(); ++i) {
            const QString itemPath = path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
            if (!array.at(i).isObject()) {
                m_error = itemPath + QStringLiteral(": not an object");
                break;
            }
            Reader nested(array.at(i).toObject(), itemPath);
            T value = read(nested);
            adopt(nested);
            if (ok())
                out.append(std::move(value));
        }
        return out;
    }

    QJsonValue required(const QString &key, QJsonValue::Type type);
    QJsonValue optional(const QString &key, QJsonValue::Type type);
    QString fieldPath(const QString &key) const;
    void adopt(const Reader &nested);

    QJsonObject m_object;
    QString m_path;
    QString m_error;
};

// Builds one JSON object. Optional setters leave an absent value out.
class Writer {
public:
    Writer &set(const QString &key, const QString &value);
    Writer &set(const QString &key, const char *value) { return set(key, QString::fromUtf8(value)); }
    Writer &set(const QString &key, qint64 value);
    Writer &set(const QString &key, int value) { return set(key, qint64(value)); }
    Writer &set(const QString &key, double value);
    Writer &set(const QString &key, bool value);
    Writer &set(const QString &key, const QStringList &value);
    Writer &set(const QString &key, const QList<qint64> &value);
    Writer &set(const QString &key, const QJsonObject &value);
    Writer &set(const QString &key, const QJsonArray &value);

    template <class T>
    Writer &setOptional(const QString &key, const std::optional<T> &value)
    {
        if (value)
            set(key, *value);
        return *this;
    }

    template <class T, class WriteFn>
    Writer &setList(const QString &key, const QList<T> &items, WriteFn write)
    {
        QJsonArray array;
        for (const T &item : items)
            array.append(write(item));
        return set(key, array);
    }

    QJsonObject object() const { return m_object; }
    QByteArray toBytes() const;

private:
    QJsonObject m_object;
};

// Parses a body that must be one JSON object (or array). Fails on invalid JSON, including bytes
// that are not UTF-8, with a message that says why.
Result<QJsonObject> parseObject(const QByteArray &body);
Result<QJsonArray> parseArray(const QByteArray &body);

// Decodes a whole body with a record reader `T read(Json::Reader &)`; a failure names the first
// bad field.
template <class T, class ReadFn>
Result<T> decode(const QByteArray &body, ReadFn read)
{
    const Result<QJsonObject> object = parseObject(body);
    if (!object)
        return object.error();
    Reader reader(*object);
    T value = read(reader);
    if (!reader.ok())
        return Result<T>::failure(reader.error());
    return value;
}

// Compact UTF-8 bytes of an object or array.
QByteArray toBytes(const QJsonObject &object);
QByteArray toBytes(const QJsonArray &array);

} // namespace Json
