/*
 * Stores settings in QSettings and turns the untyped values it gives back into the requested
 * types. Reads fall back to a default, an empty value or nullopt when the key is absent. The
 * setters all end in write(), which stores and then announces the key; remove() does the same for
 * a deletion. JSON objects are kept as compact text and parsed again on each read.
 */
#include "core/preferences.h"

#include "core/json.h"

#include <QJsonDocument>

Preferences &Preferences::shared()
{
    // Made on the first call and never deleted, so it stays usable while other static objects are
    // torn down at exit.
    static Preferences *instance =
        new Preferences(std::make_unique<QSettings>(QStringLiteral("Quorumdesk"), QStringLiteral("Quorumdesk")));
    return *instance;
}

Preferences::Preferences(std::unique_ptr<QSettings> settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
}

Preferences::~Preferences() = default;

bool Preferences::contains(const QString &key) const
{
    return m_settings->contains(key);
}

bool Preferences::boolValue(const QString &key, bool fallback) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return fallback;
    // QSettings' INI files give back "true"/"false" as text.
    if (v.typeId() == QMetaType::QString) {
        // The match is exact: "True" or "1" as text gives the fallback.
        const QString s = v.toString();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
        return fallback;
    }
    return v.canConvert<bool>() ? v.toBool() : fallback;
}

qint64 Preferences::integer(const QString &key, qint64 fallback) const
{
    const QVariant v = m_settings->value(key);
    bool ok = false;
    // Text such as "42" converts too; a missing key or text that is no number leaves ok false.
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : fallback;
}

std::optional<QString> Preferences::string(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

QStringList Preferences::stringList(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return {};
    // A one-element list comes back from INI files as a plain string.
    if (v.typeId() == QMetaType::QString)
        return {v.toString()};
    return v.toStringList();
}

QJsonObject Preferences::jsonObject(const QString &key) const
{
    const std::optional<QString> text = string(key);
    if (!text)
        return {};
    Result<QJsonObject> object = Json::parseObject(text->toUtf8());
    return object ? std::move(*object) : QJsonObject{};
}

void Preferences::write(const QString &key, const QVariant &value)
{
    // The value is stored before the signal, so a directly connected slot reads the new one. The
    // signal also goes out when the value is unchanged; a slot that always writes the same key
    // back would recurse.
    m_settings->setValue(key, value);
    emit changed(key);
}

void Preferences::setBool(const QString &key, bool value)
{
    write(key, value);
}

void Preferences::setInteger(const QString &key, qint64 value)
{
    write(key, value);
}

void Preferences::setString(const QString &key, const QString &value)
{
    write(key, value);
}

void Preferences::setStringList(const QString &key, const QStringList &value)
{
    write(key, value);
}

void Preferences::setJsonObject(const QString &key, const QJsonObject &value)
{
    write(key, QString::fromUtf8(Json::toBytes(value)));
}

void Preferences::remove(const QString &key)
{
    m_settings->remove(key);
    emit changed(key);
}

void Preferences::sync()
{
    m_settings->sync();
}
