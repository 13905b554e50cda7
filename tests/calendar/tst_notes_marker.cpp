// Finding the markers of our own events in notes: the quick search must answer as a plain
// substring search does.

#include "calendar/blocker_sync.h"
#include "calendar/notes_marker.h"

#include <QTest>

class TestNotesMarker : public QObject {
    Q_OBJECT
private slots:
    void findsAsASubstringSearchDoes_data()
    {
        QTest::addColumn<QString>("text");
        const QString m = BlockerSync::marker;
        QTest::newRow("empty") << QString();
        QTest::newRow("no bracket") << QStringLiteral("Agenda\nItem 4");
        QTest::newRow("marker alone") << m;
        QTest::newRow("at the start") << m + QStringLiteral(" source:x");
        QTest::newRow("at the end") << QStringLiteral("notes ") + m;
        QTest::newRow("after other brackets") << QStringLiteral("[a] [gathersmith] [") + m + QStringLiteral("]");
        // All but the last character is there, so the search must stop at the end of the text and
        // report nothing.
        QTest::newRow("cut short at the end") << QStringLiteral("x ") + m.left(m.size() - 1);
        // replace() works in place, hence the copy. Case counts, as it does for indexOf().
        QTest::newRow("one letter off") << QString(m).replace(QLatin1Char('b'), QLatin1Char('B'));
        QTest::newRow("shorter than the marker") << QStringLiteral("[g");
        QTest::newRow("twice") << m + m;
        QTest::newRow("beyond the first line") << QStringLiteral("line\r\n[x]\n") + m;
    }

    void findsAsASubstringSearchDoes()
    {
        QFETCH(QString, text);
        // The expected position comes from QString::indexOf: -1 where the marker is absent, the
        // first of the two where it stands twice.
        QCOMPARE(NotesMarker::find(text, BlockerSync::marker), text.indexOf(BlockerSync::marker));
        QCOMPARE(NotesMarker::contains(text, BlockerSync::marker), text.contains(BlockerSync::marker));
        // A second needle that does not open with a bracket, so the search cannot take one for
        // granted as the first character.
        QCOMPARE(NotesMarker::find(text, u"source:"), text.indexOf(QStringLiteral("source:")));
    }
};

QTEST_APPLESS_MAIN(TestNotesMarker)
#include "tst_notes_marker.moc"
