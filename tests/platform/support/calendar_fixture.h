#pragma once

// A calendar folder tree in a temporary directory, with a store over it whose access has been
// answered, for the calendar store's tests and the calendar engine's.

#include "core/preferences.h"
#include "platform/calendarstore/calendar_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <time.h>

// A save or removal committed at once, as a caller that writes one event does.
inline Result<void> saveAndCommit(CalendarStore &store, CalendarEvent &event, CalendarSpan span)
{
    Result<void> saved = store.save(event, span);
    return saved ? store.commit() : saved;
}

inline Result<void> removeAndCommit(CalendarStore &store, const CalendarEvent &event, CalendarSpan span)
{
    Result<void> removed = store.remove(event, span);
    return removed ? store.commit() : removed;
}

// A failure's text, empty on success: for QVERIFY2 and QCOMPARE.
inline QString failureText(const Result<void> &result)
{
    return result ? QString() : result.error().text;
}

// Local time in these tests is Berlin's, so that floating times, all-day dates and daylight-saving
// changes read the same on every machine.
inline void useBerlinLocalTime()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

// An instant written as a UTC text: utc("2024-03-11T09:00:00").
inline QDateTime utc(const char *text)
{
    QDateTime dt = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    dt.setTimeZone(QTimeZone::utc());
    return dt;
}

// A VCALENDAR around the given components, lines ending in CRLF as the standard has it.
inline QByteArray vcalendar(const QByteArray &components)
{
    QByteArray body = components;
    body.replace("\r\n", "\n");
    body.replace("\n", "\r\n");
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Fixture//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// A plain VEVENT; `extra` is added as it stands (one property per line).
inline QByteArray vevent(const QByteArray &uid, const QByteArray &start, const QByteArray &end,
                         const QByteArray &summary, const QByteArray &extra = {})
{
    QByteArray e = "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20240101T000000Z\nDTSTART" + start + "\n";
    if (!end.isEmpty())
        e += "DTEND" + end + "\n";
    if (!summary.isNull())
        e += "SUMMARY:" + summary + "\n";
    if (!extra.isEmpty())
        e += extra + (extra.endsWith('\n') ? "" : "\n");
    return e + "END:VEVENT\n";
}

class CalendarFixture {
public:
    CalendarFixture()
    {
        m_root = m_dir.filePath(QStringLiteral("calendars"));
        QDir().mkpath(m_root);
        m_preferences = std::make_unique<Preferences>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    }

    QString root() const { return m_root; }
    QString path(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }
    Preferences &preferences() { return *m_preferences; }

    // A calendar folder ("work/personal" inside a source, or "flat" without one).
    QString addCalendar(const QString &relative, const QString &displayName = {})
    {
        const QString folder = path(relative);
        QDir().mkpath(folder);
        if (!displayName.isEmpty())
            write(relative + QStringLiteral("/displayname"), displayName.toUtf8());
        return folder;
    }

    void write(const QString &relative, const QByteArray &content) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(file));
        f.write(content);
    }

    QByteArray read(const QString &relative) const
    {
        QFile f(path(relative));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    QStringList icsFiles(const QString &calendar) const
    {
        return QDir(path(calendar)).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    }

    // A store over the tree; access already granted unless told otherwise.
    std::unique_ptr<CalendarStore> store(bool granted = true)
    {
        if (granted)
            m_preferences->setString(CalendarStore::accessKey, QStringLiteral("granted"));
        CalendarStore::Options options;
        options.rootPath = m_root;
        options.preferences = m_preferences.get();
        options.prompt = [](CalendarStore::AccessRequest) -> QCoro::Task<std::optional<bool>> { co_return false; };
        return std::make_unique<CalendarStore>(std::move(options));
    }

    std::optional<Calendar> calendar(CalendarStore &store, const QString &id) const { return store.calendar(id); }

private:
    QTemporaryDir m_dir;
    QString m_root;
    std::unique_ptr<Preferences> m_preferences;
};
