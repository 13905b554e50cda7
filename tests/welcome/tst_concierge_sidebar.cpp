// The concierge's chat panel: suggestions, bubbles, the waiting row, the send button's state, the
// growing field, and sends while an answer is awaited.

#include "support/welcome_test_support.h"

#include "core/preferences.h"
#include "ui/brand.h"
#include "welcome/concierge_input.h"
#include "welcome/concierge_sidebar.h"
#include "welcome/local_concierge_service.h"
#include "welcome/welcome_store.h"

#include <algorithm>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>

namespace {

using Role = WelcomeStore::ConciergeMessage::Role;

struct Panel {
    QTemporaryDir dir;
    Preferences preferences{std::make_unique<QSettings>(dir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat)};
    WelcomeStore store{std::make_shared<LocalConciergeService>(), preferences};
    ConciergeSidebar sidebar{store};

    Panel()
    {
        sidebar.resize(300, 560);
        sidebar.show();
    }

    QStringList bubbles() const
    {
        QStringList out;
        for (const QTextEdit *text : sidebar.bubbleTexts())
            out << text->toPlainText();
        return out;
    }
};

} // namespace

class TestConciergeSidebar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTestSite(); }

    void suggestionAsksAndTheAnswerFollows()
    {
        Panel p;
        QVERIFY(p.sidebar.emptyState()->isVisible());
        QStringList offered;
        for (QAbstractButton *chip : p.sidebar.suggestionButtons())
            offered << chip->accessibleName();
        QCOMPARE(offered, ConciergeSidebar::suggestedQuestions());
        QCOMPARE(offered, (QStringList{"What's an identity?", "Do you see my meeting titles?",
                                       "What does the work-calendar mirror do?", "Where do I paste my Anthropic key?"}));

        p.store.setConciergeInput(QStringLiteral("half a question"));
        p.sidebar.suggestionButtons().at(1)->click(); // replaces the field's text
        QCOMPARE(p.bubbles(), QStringList{"Do you see my meeting titles?"});
        QCOMPARE(p.store.conciergeMessages().first().role, Role::User);
        QCOMPARE(p.store.conciergeInput(), QString());
        QVERIFY(p.sidebar.thinkingRow()->isVisible());
        QVERIFY(!p.sidebar.emptyState()->isVisible());

        QTRY_COMPARE(p.bubbles().size(), 2);
        QCOMPARE(p.bubbles().at(1), LocalConciergeService::fallback(WelcomeChapter::Welcome));
        QCOMPARE(p.store.conciergeMessages().at(1).role, Role::Assistant);
        QVERIFY(!p.sidebar.thinkingRow()->isVisible());
    }

    void markupAndLongWordsStayInTheColumn_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QSize>("size");
        QTest::newRow("url") << "https://quorumdesk.example/" + QString(120, u'a') + "?ref=tour" << QSize(300, 560);
        QTest::newRow("word, narrow") << QString(200, u'x') << QSize(240, 420);
        QTest::newRow("markup as typed") << "<b>bold</b> &amp; " + QString(90, u'w') << QSize(300, 560);
    }

    // A word longer than the panel is broken, so the conversation never scrolls sideways and the
    // answer after it is in view and whole.
    void markupAndLongWordsStayInTheColumn()
    {
        QFETCH(QString, question);
        QFETCH(QSize, size);
        Panel p;
        p.sidebar.resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(&p.sidebar));
        p.sidebar.input()->setPlainText(question);
        QTest::keyClick(p.sidebar.input(), Qt::Key_Return);
        QTRY_COMPARE(p.bubbles().size(), 2);
        QCOMPARE(p.bubbles().at(0), question); // markup shown as typed
        QScrollArea *conversation = p.sidebar.conversation();
        QWidget *viewport = conversation->viewport();
        QTRY_VERIFY(conversation->verticalScrollBar()->value() >= conversation->verticalScrollBar()->maximum() - 60);
        // Each bubble takes the height of its wrapped text through the layout's posted requests,
        // which a busy machine may not have handled yet.
        const auto bubblesFit = [&] {
            const QList<QTextEdit *> texts = p.sidebar.bubbleTexts();
            return std::all_of(texts.cbegin(), texts.cend(), [](QTextEdit *text) {
                return text->document()->size().width() <= text->viewport()->width() + 1
                    && text->document()->size().height() <= text->viewport()->height() + 1;
            });
        };
        QTRY_VERIFY(bubblesFit());
        QCOMPARE(conversation->horizontalScrollBar()->maximum(), 0);
        QVERIFY(conversation->widget()->width() <= viewport->width());
        QCOMPARE(conversation->widget()->x(), 0);
        for (QTextEdit *text : p.sidebar.bubbleTexts()) {
            const QRect shown(text->mapTo(viewport, QPoint(0, 0)), text->size());
            QVERIFY2(shown.left() >= 0 && shown.right() < viewport->width(), qPrintable(text->toPlainText()));
            // All of the text is laid out inside the bubble: nothing runs past its edges.
            QVERIFY(text->document()->size().width() <= text->viewport()->width() + 1);
            QVERIFY(text->document()->size().height() <= text->viewport()->height() + 1);
        }
        const QRect answer(p.sidebar.bubbleTexts().at(1)->mapTo(viewport, QPoint(0, 0)),
                           p.sidebar.bubbleTexts().at(1)->size());
        // The answer is in view, not beside it.
        QVERIFY(answer.left() >= 0 && answer.right() < viewport->width());
        QVERIFY(answer.intersects(viewport->rect()));
    }

    void sendButtonFollowsTheTextAsTyped_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("teal");
        QTest::newRow("empty") << "" << false << false << false;
        QTest::newRow("spaces count as text") << "   " << false << true << true;
        QTest::newRow("text") << "privacy?" << false << true << true;
        QTest::newRow("text while waiting") << "privacy?" << true << false << true;
        QTest::newRow("empty while waiting") << "" << true << false << false;
    }

    void sendButtonFollowsTheTextAsTyped()
    {
        QFETCH(QString, input);
        QFETCH(bool, sending);
        Panel p;
        if (sending) {
            p.store.setConciergeInput(QStringLiteral("first"));
            p.sidebar.sendButton()->click();
            QVERIFY(p.store.conciergeSending());
        }
        p.sidebar.input()->setPlainText(input); // typed into the field
        QCOMPARE(p.store.conciergeInput(), input);
        QTEST(p.sidebar.sendButton()->isEnabled(), "enabled");
        QTEST(p.sidebar.sendSymbolColor() == brandTeal(), "teal");
    }

    void spacesAloneSendNothing()
    {
        Panel p;
        p.sidebar.input()->setPlainText(QStringLiteral("   "));
        p.sidebar.sendButton()->click();
        QVERIFY(p.store.conciergeMessages().isEmpty());
        QCOMPARE(p.sidebar.input()->toPlainText(), QStringLiteral("   "));
        QVERIFY(!p.store.conciergeSending());
    }

    void returnSendsEvenWhileAnAnswerIsAwaited()
    {
        Panel p;
        p.sidebar.input()->setPlainText(QStringLiteral("What's an identity?"));
        QTest::keyClick(p.sidebar.input(), Qt::Key_Return);
        QVERIFY(p.store.conciergeSending());
        QVERIFY(!p.sidebar.sendButton()->isEnabled());
        p.sidebar.input()->setPlainText(QStringLiteral("Is my data safe?"));
        QVERIFY(!p.sidebar.sendButton()->isEnabled());
        QTest::keyClick(p.sidebar.input(), Qt::Key_Return);
        QCOMPARE(p.bubbles(), (QStringList{"What's an identity?", "Is my data safe?"}));
        QTRY_COMPARE(p.bubbles().size(), 4);
        QCOMPARE(p.bubbles().at(2), LocalConciergeService::qa().at(0).answer);
        QCOMPARE(p.bubbles().at(3), LocalConciergeService::qa().at(6).answer);
    }

    void clearDuringAWait()
    {
        Panel p;
        p.store.setConciergeInput(QStringLiteral("poll?"));
        p.sidebar.sendButton()->click();
        p.sidebar.clearButton()->click();
        QCOMPARE(p.sidebar.clearButton()->toolTip(), QStringLiteral("Clear chat"));
        QVERIFY(p.bubbles().isEmpty());
        QVERIFY(p.sidebar.emptyState()->isVisible());
        QVERIFY(p.sidebar.thinkingRow()->isVisible());
        QTRY_COMPARE(p.bubbles(), QStringList{LocalConciergeService::qa().at(2).answer});
        QVERIFY(!p.sidebar.emptyState()->isVisible());
    }

    void fieldGrowsFromOneToFourLines()
    {
        Panel p;
        ConciergeInput *field = p.sidebar.input();
        QCOMPARE(field->height(), field->heightForLines(1));
        field->setPlainText(QStringLiteral("one\ntwo"));
        QTRY_COMPARE(field->height(), field->heightForLines(2));
        field->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
        QTRY_COMPARE(field->height(), field->heightForLines(4));
        field->setPlainText(QString());
        QTRY_COMPARE(field->height(), field->heightForLines(1));
        QCOMPARE(field->placeholderText(), QStringLiteral("Ask about anything you see\u2026"));
    }

    void aLongConversationScrollsToItsEnd()
    {
        Panel p;
        QScrollBar *bar = p.sidebar.conversation()->verticalScrollBar();
        // Nothing to scroll yet: no bar under the comment layer's tab at the right edge.
        QVERIFY(QTest::qWaitForWindowExposed(&p.sidebar));
        QTRY_VERIFY(!bar->isVisible());
        for (int i = 0; i < 12; ++i) {
            p.store.setConciergeInput(QStringLiteral("Tell me about polls, number ") + QString::number(i));
            p.sidebar.sendButton()->click();
            QTRY_VERIFY(!p.store.conciergeSending());
        }
        QVERIFY(bar->maximum() > 0);
        QVERIFY(bar->isVisible());
        QTRY_VERIFY(bar->value() > bar->maximum() - 60);

        // Scrolled back by the user, the conversation stays there when the panel is resized...
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(bar->value(), 0);
        for (const QSize size : {QSize(300, 420), QSize(260, 560)}) {
            QSignalSpy ranged(bar, &QScrollBar::rangeChanged);
            p.sidebar.resize(size);
            QTRY_VERIFY(!ranged.isEmpty());
            QCoreApplication::processEvents();
            QCOMPARE(bar->value(), 0);
        }
        // ...until a message is added.
        p.store.setConciergeInput(QStringLiteral("one more"));
        p.sidebar.sendButton()->click();
        QTRY_VERIFY(bar->value() > bar->maximum() - 60);
    }
};

QTEST_MAIN(TestConciergeSidebar)
#include "tst_concierge_sidebar.moc"
