#include "core/preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestPreferences : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("prefs.ini")); }
    std::unique_ptr<Preferences> open() const
    {
        return std::make_unique<Preferences>(std::make_unique<QSettings>(path(), QSettings::IniFormat));
    }

private slots:
    void cleanup() { QFile::remove(path()); }

    void typedValuesSurviveReopening()
    {
        {
            auto prefs = open();
            prefs->setBool(QStringLiteral("workMirrorEnabled"), true);
            prefs->setString(QStringLiteral("workCalendarID"), QStringLiteral("work/cal"));
            prefs->setStringList(QStringLiteral("disabledCalendarIDs"), {QStringLiteral("a/b")});
            prefs->setInteger(QStringLiteral("onboardingLastChapter"), 7);
            prefs->setJsonObject(QStringLiteral("pollLastSeenVoteIds_v1"), QJsonObject{{"12", 40}});
            prefs->sync();
        }
        auto prefs = open();
        QCOMPARE(prefs->boolValue(QStringLiteral("workMirrorEnabled")), true);
        QCOMPARE(prefs->string(QStringLiteral("workCalendarID")), std::optional<QString>(QStringLiteral("work/cal")));
        // A one-element list must come back as a list, not as its element's text.
        QCOMPARE(prefs->stringList(QStringLiteral("disabledCalendarIDs")), QStringList{QStringLiteral("a/b")});
        QCOMPARE(prefs->integer(QStringLiteral("onboardingLastChapter")), 7);
        QCOMPARE(prefs->jsonObject(QStringLiteral("pollLastSeenVoteIds_v1")).value("12").toInt(), 40);
    }

    void missingValuesFallBack()
    {
        auto prefs = open();
        QCOMPARE(prefs->boolValue(QStringLiteral("onboardingEnabled"), true), true);
        QCOMPARE(prefs->string(QStringLiteral("workCalendarID")), std::nullopt);
        QVERIFY(prefs->stringList(QStringLiteral("disabledCalendarIDs")).isEmpty());
        QVERIFY(prefs->jsonObject(QStringLiteral("pollLastSeenVoteIds_v1")).isEmpty());
        prefs->setString(QStringLiteral("pollLastSeenVoteIds_v1"), QStringLiteral("not json"));
        QVERIFY(prefs->jsonObject(QStringLiteral("pollLastSeenVoteIds_v1")).isEmpty());
        prefs->setStringList(QStringLiteral("disabledCalendarIDs"), {});
        QVERIFY(prefs->stringList(QStringLiteral("disabledCalendarIDs")).isEmpty());
    }

    void everyWriteAnnouncesItsKey()
    {
        auto prefs = open();
        QSignalSpy spy(prefs.get(), &Preferences::changed);
        prefs->setBool(QStringLiteral("mirrorBusyAcrossCalendars"), false);
        prefs->setBool(QStringLiteral("mirrorBusyAcrossCalendars"), false); // same value: still announced
        prefs->remove(QStringLiteral("mirrorBusyAcrossCalendars"));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("mirrorBusyAcrossCalendars"));
        QVERIFY(!prefs->contains(QStringLiteral("mirrorBusyAcrossCalendars")));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
