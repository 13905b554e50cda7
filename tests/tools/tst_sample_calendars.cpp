#include "core/preferences.h"
#include "platform/calendarstore/calendar_store.h"
#include "tools/sample_calendars/sample_calendars.h"

#include <QDirIterator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

// The sample calendars the first run of ./run.sh and the screenshot program show: what the store
// reads from them, and when a run uses them instead of the user's own folder.
class TestSampleCalendars : public QObject {
    Q_OBJECT

    static void setEnvironment(const char *name, const QString &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }

private slots:
    // Every occurrence lies in the fourteen days free/busy covers, whatever the day of the run;
    // both accounts, a repeating, an all-day and a cross-zone event are among them.
    void samplesFallInTheComingTwoWeeks_data()
    {
        QTest::addColumn<QDateTime>("now");
        const QDate monday(2026, 12, 14);
        for (int d = 0; d < 7; ++d) {
            const QDate day = monday.addDays(d);
            QTest::addRow("%s morning", qPrintable(day.toString(QStringLiteral("ddd")))) << QDateTime(day, QTime(8, 0));
            QTest::addRow("%s late evening", qPrintable(day.toString(QStringLiteral("ddd")))) << QDateTime(day, QTime(23, 30));
        }
        QTest::newRow("today") << QDateTime::currentDateTime();
    }

    void samplesFallInTheComingTwoWeeks()
    {
        QFETCH(QDateTime, now);
        QTemporaryDir root;
        QVERIFY(writeSampleCalendars(root.path(), now).ok());

        QTemporaryDir settingsFolder;
        Preferences preferences(std::make_unique<QSettings>(settingsFolder.filePath(QStringLiteral("p.conf")),
                                                            QSettings::IniFormat));
        preferences.setString(CalendarStore::accessKey, QStringLiteral("granted"));
        CalendarStore::Options options;
        options.rootPath = root.path();
        options.preferences = &preferences;
        CalendarStore store(options);

        QSet<QString> sources;
        for (const Calendar &calendar : store.calendars())
            if (calendar.source)
                sources.insert(calendar.source->title);
        QCOMPARE(sources, (QSet<QString>{QStringLiteral("Work"), QStringLiteral("Personal")}));

        const QList<CalendarEvent> events = store.events(now.addDays(-60), now.addDays(60));
        QVERIFY(store.unreadableFiles().isEmpty());
        QVERIFY(events.size() >= 10);
        bool repeating = false, allDay = false;
        for (const CalendarEvent &event : events) {
            QVERIFY2(event.startDate() >= now && event.endDate() <= now.addDays(14),
                     qPrintable(event.title().value_or(QString()) + QLatin1Char(' ') + event.startDate().toString(Qt::ISODate)));
            repeating = repeating || event.hasRecurrenceRules();
            allDay = allDay || event.isAllDay();
        }
        QVERIFY(repeating);
        QVERIFY(allDay);

        // One meeting is kept on a clock other than this computer's.
        bool crossZone = false;
        QDirIterator files(root.path(), {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            const int at = text.indexOf("DTSTART;TZID=");
            if (at >= 0) {
                const QByteArray zone = text.mid(at + 13, text.indexOf(':', at) - at - 13);
                crossZone = crossZone || (QTimeZone(zone).isValid() && zone != QTimeZone::systemTimeZoneId());
            }
        }
        QVERIFY(crossZone);
    }

    // A run uses the samples only when the calendar root is not set and the default folder (under
    // XDG_DATA_HOME, as the program finds it) is missing; it then never creates the default folder.
    void runUsesSamplesOnlyWithoutACalendarFolder_data()
    {
        QTest::addColumn<bool>("rootSet");
        QTest::addColumn<bool>("defaultExists");
        QTest::addColumn<bool>("samples");
        QTest::newRow("no folder") << false << false << true;
        QTest::newRow("the user's folder") << false << true << false;
        QTest::newRow("root set, no folder") << true << false << false;
        QTest::newRow("root set, a folder") << true << true << false;
    }

    void runUsesSamplesOnlyWithoutACalendarFolder()
    {
        QFETCH(bool, rootSet);
        QFETCH(bool, defaultExists);
        QFETCH(bool, samples);
        QTemporaryDir data, run;
        const QString savedData = qEnvironmentVariableIsSet("XDG_DATA_HOME") ? qEnvironmentVariable("XDG_DATA_HOME") : QString();
        const QString savedRoot = qEnvironmentVariableIsSet("QUORUMDESK_CALENDAR_ROOT") ? qEnvironmentVariable("QUORUMDESK_CALENDAR_ROOT") : QString();
        setEnvironment("XDG_DATA_HOME", data.path());
        setEnvironment("QUORUMDESK_CALENDAR_ROOT", rootSet ? run.filePath(QStringLiteral("chosen")) : QString());
        const QString userFolder = data.filePath(QStringLiteral("calendars"));
        if (defaultExists)
            QVERIFY(QDir().mkpath(userFolder + QStringLiteral("/mine/cal")));

        const Result<QString> root = sampleRootForRun(run.path());
        setEnvironment("XDG_DATA_HOME", savedData);
        setEnvironment("QUORUMDESK_CALENDAR_ROOT", savedRoot);
        QVERIFY(root.ok());

        if (samples) {
            QCOMPARE(*root, run.filePath(QStringLiteral("calendars")));
            QVERIFY(QFileInfo::exists(*root + QStringLiteral("/work/calendar")));
        } else {
            QVERIFY(root->isEmpty());
            QVERIFY(!QFileInfo::exists(run.filePath(QStringLiteral("calendars"))));
        }
        // The user's folder is what it was: missing, or holding only its own calendar.
        QCOMPARE(QFileInfo::exists(userFolder), defaultExists);
        if (defaultExists)
            QCOMPARE(QDir(userFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("mine")});
    }
};

QTEST_MAIN(TestSampleCalendars)
#include "tst_sample_calendars.moc"
