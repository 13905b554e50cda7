// The one error-to-text function.

#include "backend/server_error.h"

#include <QTest>

#include <stdexcept>

// Lets a QTest data column hold an exception pointer. QMetaType needs the declaration at global
// scope, ahead of the addColumn() and QFETCH that use it.
Q_DECLARE_METATYPE(std::exception_ptr)

class TestDescribe : public QObject {
    Q_OBJECT
private slots:
    void describe_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");

        // Takes the error by value with its exact type, because make_exception_ptr() copies by
        // static type and would slice a derived error passed as its base.
        const auto of = [](auto e) { return std::make_exception_ptr(e); };
        const QString x160(160, QLatin1Char('x'));
        // Puts the following character at position 160, the last one kept.
        const QString x159(159, QLatin1Char('x'));
        const QString eAcute = QStringLiteral("e\u0301");              // e + combining acute accent
        // One visible character made of two code points, each a surrogate pair: four QChars in
        // all.
        const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");   // two regional indicators

        QTest::newRow("empty body") << of(ServerError::httpDetail(500, QString())) << "HTTP 500 ";
        QTest::newRow("not an HTTP reply") << of(ServerError::httpDetail(-1, QStringLiteral("gone"))) << "HTTP -1 gone";
        QTest::newRow("160 characters whole") << of(ServerError::httpDetail(400, x160)) << QStringLiteral("HTTP 400 ") + x160;
        QTest::newRow("161 characters cut") << of(ServerError::httpDetail(400, x160 + QLatin1Char('y')))
                                            << QStringLiteral("HTTP 400 ") + x160;
        // 159 x's and the accented letter make 160 characters but 161 QChars. Cutting by QChar
        // would lose the accent; here only the z goes.
        QTest::newRow("accent at 160 kept whole") << of(ServerError::httpDetail(400, x159 + eAcute + QLatin1Char('z')))
                                                  << QStringLiteral("HTTP 400 ") + x159 + eAcute;
        // The first flag is character 160 and is kept whole, giving 163 QChars; the second is
        // dropped.
        QTest::newRow("flag at 160 kept whole") << of(ServerError::httpDetail(400, x159 + flag + flag))
                                                << QStringLiteral("HTTP 400 ") + x159 + flag;
        QTest::newRow("multi-line body kept as is") << of(ServerError::httpDetail(409, QStringLiteral("a\nb")))
                                                    << "HTTP 409 a\nb";
        QTest::newRow("http") << of(ServerError::http(404)) << "http(404)";
        QTest::newRow("http -1") << of(ServerError::http(-1)) << "http(-1)";
        // The detail is withheld here, whereas decoderError() below shows its text.
        QTest::newRow("decoding drops the decoder's message") << of(ServerError::decoding(QStringLiteral("slug: missing")))
                                                              << "decoding";
        // Without a message the case name is the text; with one, as in the next row, the message
        // replaces it.
        QTest::newRow("transport") << of(ServerError::transport()) << "transport";
        QTest::newRow("failed transfer") << of(ServerError::transport(QStringLiteral("Connection refused")))
                                         << "Connection refused";
        QTest::newRow("decoder's own error") << of(ServerError::decoderError(QStringLiteral("url: missing")))
                                             << "url: missing";
        QTest::newRow("another error") << of(std::runtime_error("disk full")) << "disk full";
    }

    void describe()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        // The leading :: is required, since the test slot of the same name hides the global
        // function.
        QCOMPARE(::describe(error), text);
        try {
            // Rethrowing turns the pointer into a reference, so both overloads are held to the
            // same text for each row.
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            QCOMPARE(::describe(e), text);
        }
    }
};

QTEST_GUILESS_MAIN(TestDescribe)
#include "tst_describe.moc"
