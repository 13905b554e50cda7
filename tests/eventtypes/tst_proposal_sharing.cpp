// What reaches the guest: the slot links, the escaping, the plain-text and HTML messages to the
// character, and what each copy action leaves on the clipboard.

#include "eventtypes/proposal_sharing.h"
#include "eventtypes/slot_label.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include <time.h>

namespace {

// New York local time, five hours behind UTC in January.
QDateTime ny(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 1, day), QTime(hour, minute));
}

QString plain(QString text)
{
    return text.replace(QChar(0x202F), QLatin1Char(' '));
}

const QString heading = QStringLiteral("Here are some times that work for me. Click one to book:");

} // namespace

class TestProposalSharing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "America/New_York");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void slotLinks_data();
    void slotLinks();
    void escaping_data();
    void escaping();
    void messages();
    void messagesWithoutSlots();
    void clipboard();
};

void TestProposalSharing::slotLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("expected");
    QTest::newRow("09:00 local is 14:00 UTC") << "https://book.test/p/abc" << ny(5, 9)
                                             << "https://book.test/p/abc?slot=2026-01-05T14:00:00.000Z";
    QTest::newRow("a link with a query still gets ?slot=")
        << "https://book.test/p/abc?ref=x&y=1" << ny(5, 9, 30)
        << "https://book.test/p/abc?ref=x&y=1?slot=2026-01-05T14:30:00.000Z";
    QTest::newRow("nothing is percent-encoded") << "https://book.test/p/a b" << ny(6, 19, 45)
                                                << "https://book.test/p/a b?slot=2026-01-07T00:45:00.000Z";
}

void TestProposalSharing::slotLinks()
{
    QFETCH(QString, link);
    QFETCH(QDateTime, start);
    QFETCH(QString, expected);
    QCOMPARE(ProposalSharing::slotLink(link, start), expected);
}

void TestProposalSharing::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all five") << R"(&<>"')" << "&amp;&lt;&gt;&quot;&#39;";
    QTest::newRow("an entity already there is escaped once more") << "&lt;" << "&amp;lt;";
    QTest::newRow("inserted entities are not escaped again") << "a<b" << "a&lt;b";
}

void TestProposalSharing::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ProposalSharing::htmlEscape(text), expected);
}

void TestProposalSharing::messages()
{
    const QString link = QStringLiteral("https://book.test/p/abc?x=1&y=2");
    // Given in no order; listed earliest first.
    const QList<QDateTime> starts{ny(6, 15), ny(5, 9), ny(5, 13, 30)};

    const QString text = plain(ProposalSharing::plainText(link, starts));
    QCOMPARE(text, heading + QStringLiteral("\n\n"
                                            "\u2022 Mon, Jan 5, 9:00 AM\n"
                                            "\u2022 Mon, Jan 5, 1:30 PM\n"
                                            "\u2022 Tue, Jan 6, 3:00 PM\n\n"
                                            "(Or pick from the full list: https://book.test/p/abc?x=1&y=2)"));
    QCOMPARE(text.split(QLatin1Char('\n')).size(), 7);

    const QString html = plain(ProposalSharing::html(link, starts));
    const QString base = QStringLiteral("https://book.test/p/abc?x=1&amp;y=2");
    QCOMPARE(html, QStringLiteral("<p>") + heading + QStringLiteral("</p>\n<ul>")
                 + QStringLiteral("<li><a href=\"") + base + QStringLiteral("?slot=2026-01-05T14:00:00.000Z\">Mon, Jan 5, 9:00 AM</a></li>")
                 + QStringLiteral("<li><a href=\"") + base + QStringLiteral("?slot=2026-01-05T18:30:00.000Z\">Mon, Jan 5, 1:30 PM</a></li>")
                 + QStringLiteral("<li><a href=\"") + base + QStringLiteral("?slot=2026-01-06T20:00:00.000Z\">Tue, Jan 6, 3:00 PM</a></li>")
                 + QStringLiteral("</ul>\n<p><a href=\"") + base + QStringLiteral("\">See all options</a></p>"));
    QVERIFY(!html.endsWith(QLatin1Char('\n')));
}

void TestProposalSharing::messagesWithoutSlots()
{
    const QString link = QStringLiteral("https://book.test/p/abc");
    QCOMPARE(ProposalSharing::plainText(link, {}),
             heading + QStringLiteral("\n\n\n\n(Or pick from the full list: https://book.test/p/abc)"));
    QVERIFY(ProposalSharing::html(link, {}).contains(QStringLiteral("</p>\n<ul></ul>\n<p>")));
}

void TestProposalSharing::clipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString link = QStringLiteral("https://book.test/p/abc?x=1&y=2");
    const QList<QDateTime> starts{ny(5, 9)};

    ProposalSharing::copyRichText(link, starts);
    const QMimeData *rich = clipboard->mimeData();
    QCOMPARE(rich->formats(), (QStringList{"text/plain", "text/html"}));
    QCOMPARE(rich->text(), ProposalSharing::plainText(link, starts));
    QCOMPARE(rich->html(), ProposalSharing::html(link, starts));

    // The bare link replaces everything: no HTML is left behind.
    ProposalSharing::copyLink(link);
    const QMimeData *bare = clipboard->mimeData();
    QCOMPARE(bare->formats(), QStringList{"text/plain"});
    QCOMPARE(bare->text(), link);
}

QTEST_MAIN(TestProposalSharing)
#include "tst_proposal_sharing.moc"
