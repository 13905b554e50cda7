// What the program and the web helper say to each other: a session survives its line whatever its
// e-mail holds, a line that is no usable session is refused, and the show command reads back.

#include "backend/sign_in_exchange.h"

#include <QTest>

using Session = SignInExchange::Session;
// The e-mail column of sessionRoundTrip_data() holds this type, and Qt Test carries column values
// by their meta type.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestSignInExchange : public QObject {
    Q_OBJECT
private slots:
    void sessionRoundTrip_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::newRow("token and e-mail") << "a.b.c" << std::optional<QString>(QStringLiteral("ann@example.com"));
        QTest::newRow("no e-mail") << "a.b.c" << std::optional<QString>();
        // Present but empty, unlike the row above: the reader must give back an optional that
        // holds a value, not an absent one.
        QTest::newRow("empty e-mail") << "a.b.c" << std::optional<QString>(QString());
        QTest::newRow("e-mail with line feeds and quotes")
            << "x+y/z" << std::optional<QString>(QStringLiteral("a\n\"b\"\r\n@c\u00e9.io"));
    }

    void sessionRoundTrip()
    {
        QFETCH(QString, token);
        QFETCH(std::optional<QString>, email);
        const QByteArray line = SignInExchange::sessionLine({token, email});
        // A raw line feed inside the message would end it early for a reader that takes one line
        // at a time.
        QVERIFY(!line.contains('\n'));
        QVERIFY(line != SignInExchange::heartbeatLine);
        const std::optional<Session> read = SignInExchange::readSessionLine(line);
        QVERIFY(read);
        QCOMPARE(read->token, token);
        // Compares the optionals themselves, so an absent e-mail that came back as an empty one,
        // or the reverse, fails here.
        QCOMPARE(read->email, email);
    }

    void refusedLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("heartbeat") << SignInExchange::heartbeatLine;
        QTest::newRow("not JSON") << QByteArray("jwt=a.b.c");
        QTest::newRow("no token") << QByteArray(R"({"email":"a@b.c"})");
        QTest::newRow("empty token") << QByteArray(R"({"jwt":""})");
        QTest::newRow("token with a space") << QByteArray(R"({"jwt":"a b"})");
        // In the raw literal \n is a backslash and an n, so the line itself is unbroken; the line
        // feed appears only once the JSON is parsed.
        QTest::newRow("token with a line feed") << QByteArray(R"({"jwt":"a\nb"})");
        QTest::newRow("token not text") << QByteArray(R"({"jwt":5})");
        // The token is sound here, yet an e-mail of the wrong type refuses the whole line instead
        // of counting as absent.
        QTest::newRow("e-mail not text") << QByteArray(R"({"jwt":"a","email":5})");
    }

    void refusedLines()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!SignInExchange::readSessionLine(line));
    }

    void showCommand_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QPoint>("topLeft");
        // The negative x checks that the sign survives both writing and reading. The rows marked
        // false carry QPoint() only as a filler.
        QTest::newRow("written") << SignInExchange::showCommand(QPoint(-40, 1200)) << true << QPoint(-40, 1200);
        QTest::newRow("hide") << SignInExchange::hideCommand << false << QPoint();
        QTest::newRow("one number") << QByteArray("show 4") << false << QPoint();
        QTest::newRow("not numbers") << QByteArray("show a b") << false << QPoint();
        // The first two numbers would make a point on their own; the third must refuse the line,
        // not be dropped.
        QTest::newRow("extra word") << QByteArray("show 1 2 3") << false << QPoint();
    }

    void showCommand()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(QPoint, topLeft);
        const std::optional<QPoint> read = SignInExchange::readShowCommand(line);
        // QCOMPARE leaves the function when it fails, so the dereference below is not reached with
        // an empty optional.
        QCOMPARE(read.has_value(), valid);
        if (valid)
            QCOMPARE(*read, topLeft);
    }

    // A pin crosses in one line whatever its text holds; a line that is no pin is refused, and a
    // pin line is never taken for a session.
    void pinLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        const QString awkward = QStringLiteral("two\nlines, \"quotes\" and \u00e9");
        QTest::newRow("written") << SignInExchange::pinLine({3, 120.5, 48.25, awkward}) << true << 3 << awkward;
        QTest::newRow("empty text") << SignInExchange::pinLine({1, 0, 0, QString()}) << true << 1 << QString();
        // The writer is handed a pin numbered 0 and the reader must refuse the result, so valid
        // numbers start above zero.
        QTest::newRow("number zero") << SignInExchange::pinLine({0, 1, 1, QStringLiteral("a")}) << false << 0 << QString();
        QTest::newRow("no number") << QByteArray(R"(pin {"x":1,"y":2,"text":"a"})") << false << 0 << QString();
        QTest::newRow("not JSON") << QByteArray("pin 3 1 2") << false << 0 << QString();
        QTest::newRow("comments line") << SignInExchange::commentsLine({true, 3}) << false << 0 << QString();
    }

    void pinLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(int, n);
        QFETCH(QString, text);
        // This check and the next run for the refused rows too, before the early return.
        QVERIFY(!line.contains('\n'));
        QVERIFY(!SignInExchange::readSessionLine(line));
        const std::optional<SignInExchange::Pin> read = SignInExchange::readPinLine(line);
        QCOMPARE(read.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(read->n, n);
        QCOMPARE(read->text, text);
        // Only the "written" row has number 3. Its coordinates have no columns, so they are
        // repeated here and must match that row; 120.5 and 48.25 are exact in binary, which lets
        // them be compared for equality.
        if (n == 3)
            QCOMPARE(*read, (SignInExchange::Pin{3, 120.5, 48.25, text}));
    }
};

// Nothing here needs a window system, since QPoint belongs to Qt Core, so the test runs on a plain
// core application.
QTEST_GUILESS_MAIN(TestSignInExchange)

#include "tst_sign_in_exchange.moc"
