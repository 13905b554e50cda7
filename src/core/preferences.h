#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The user's choices (the user defaults): one QSettings store behind typed reads and writes.
// Every write emits changed(key), so views and stores that follow a setting stay in step.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The process-wide instance, over QSettings("Quorumdesk", "Quorumdesk").
    static Preferences &shared();

    // A store over the given settings (tests pass one over a temporary file).
    explicit Preferences(std::unique_ptr<QSettings> settings, QObject *parent = nullptr);
    ~Preferences() override;

    bool contains(const QString &key) const;

    bool boolValue(const QString &key, bool fallback = false) const;
    qint64 integer(const QString &key, qint64 fallback = 0) const;
    std::optional<QString> string(const QString &key) const;
    QStringList stringList(const QString &key) const;
    // A JSON object kept as its text; a missing or unreadable value gives an empty object.
    QJsonObject jsonObject(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void setJsonObject(const QString &key, const QJsonObject &value);
    void remove(const QString &key);

    // Writes pending changes to disk now (QSettings otherwise does it shortly after).
    void sync();

signals:
    void changed(const QString &key);

private:
    void write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> m_settings;
};
