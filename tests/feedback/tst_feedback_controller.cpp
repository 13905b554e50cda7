// The comment store: numbering, the log line byte for byte, the annotated screenshot, and what a
// blank comment or a failed write leaves behind.

#include "feedback/feedback_controller.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The 750 milliseconds are there to be cut: the log line shows 14:05:09Z, where rounding would
// give 14:05:10.
const QDateTime savedAt = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 750), Qt::UTC);

// The target text uses the truncated coordinates, while x and y keep their fractions. Without an
// image argument the popup has a null snapshot.
FeedbackController::PendingPopup popupAt(double x, double y, const QImage &image = {})
{
    FeedbackController::PendingPopup popup;
    popup.id = QUuid::createUuid();
    popup.x = x;
    popup.y = y;
    popup.target = QStringLiteral("Polls @ %1,%2").arg(int(x)).arg(int(y));
    popup.windowName = QStringLiteral("Polls");
    popup.baseImage = image;
    return popup;
}

QImage window(int width = 200, int height = 120)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test that writes makes its own folder, so numbering and log start afresh. The controller's
// second argument supplies the time of saving; tests that pass {} do not check the time.
class TestFeedbackController : public QObject {
    Q_OBJECT
private slots:
    // The expected bytes show the format: keys in alphabetical order, no spaces between them,
    // slashes escaped. n and target are fixed arguments in logLine(), so target stays "Polls @
    // 12,45" whatever x and y a row gives.
    void logLine_data()
    {
        QTest::addColumn<QString>("shot");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QByteArray>("line");

        QTest::newRow("slashes escaped, fractions cut")
            << "/home/ann/.local/share/Quorumdesk/feedback-001.jpg" << "Too tight" << 12.9 << 45.99
            << QByteArray("{\"n\":3,\"shot_file\":\"\\/home\\/ann\\/.local\\/share\\/Quorumdesk\\/feedback-001.jpg\","
                          "\"target\":\"Polls @ 12,45\",\"text\":\"Too tight\",\"ts\":\"2026-03-01T14:05:09Z\","
                          "\"window\":\"Polls\",\"x\":12,\"y\":45}");
        QTest::newRow("line breaks, quotes and UTF-8") << QString() << "Zeile 1\n\"Größe\" 😀" << 0.0 << 0.0
            << QByteArray("{\"n\":3,\"shot_file\":\"\",\"target\":\"Polls @ 12,45\",\"text\":\"Zeile 1\\n\\\"Größe\\\" 😀\","
                          "\"ts\":\"2026-03-01T14:05:09Z\",\"window\":\"Polls\",\"x\":0,\"y\":0}");
        // -3.7 becomes -3, not -4 as rounding down would give, and -0.2 becomes a plain 0 without
        // a minus sign.
        QTest::newRow("negative coordinates truncate toward zero") << QString() << "edge" << -3.7 << -0.2
            << QByteArray("{\"n\":3,\"shot_file\":\"\",\"target\":\"Polls @ 12,45\",\"text\":\"edge\","
                          "\"ts\":\"2026-03-01T14:05:09Z\",\"window\":\"Polls\",\"x\":-3,\"y\":0}");
    }

    void logLine()
    {
        QFETCH(QString, shot);
        QFETCH(QString, text);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QByteArray, line);
        const QByteArray written = FeedbackController::logLine(3, shot, QStringLiteral("Polls @ 12,45"), text, savedAt,
                                                               QStringLiteral("Polls"), x, y);
        QCOMPARE(written, line);
        // The log holds one comment per line, so a line break in the text must stay escaped as two
        // characters. The break that ends the line is added when the file is written, as the next
        // test shows.
        QVERIFY(!written.contains('\n'));
    }

    void firstCommentCreatesFolderLogAndScreenshot()
    {
        QTemporaryDir dir;
        // Neither data nor the folder inside it exists yet; submit() has to create both before it
        // can write the picture and the log.
        const QString folder = dir.filePath(QStringLiteral("data/Quorumdesk"));
        FeedbackController controller(folder, [] { return savedAt; });
        controller.setActive(true);
        controller.setPendingPopup(popupAt(40.6, 30.2, window()));

        const auto pin = controller.submit(QStringLiteral("  \n Misaligned \t\n"));
        QVERIFY(pin);
        QCOMPARE(pin->n, 1);
        QCOMPARE(pin->text, QStringLiteral("Misaligned"));
        QCOMPARE(controller.pins().size(), 1);
        QVERIFY(!controller.pendingPopup());
        QCOMPARE(controller.lastToast(), std::optional<QString>(QStringLiteral("Comment #1 saved")));

        const QString shot = folder + QStringLiteral("/feedback-001.jpg");
        QVERIFY(QFile::exists(shot));
        // The line is built by logLine() itself, whose bytes the test above pins down, so this
        // test checks that submit() passes the right values and appends one line break.
        QByteArray expected = FeedbackController::logLine(1, shot, QStringLiteral("Polls @ 40,30"),
                                                          QStringLiteral("Misaligned"), savedAt,
                                                          QStringLiteral("Polls"), 40.6, 30.2);
        QCOMPARE(readAll(folder + QStringLiteral("/feedback.jsonl")), expected + '\n');
    }

    void blankCommentOrNoPopupChangesNothing()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        QVERIFY(!controller.submit(QStringLiteral("text without a popup")));

        controller.setPendingPopup(popupAt(5, 5, window()));
        // White space counts as no comment: the popup is dropped, but no number is used, no toast
        // is shown and no file is made.
        QVERIFY(!controller.submit(QStringLiteral(" \n\t ")));
        QVERIFY(!controller.pendingPopup());
        QCOMPARE(controller.counter(), 0);
        QVERIFY(!controller.lastToast());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    void earlierScreenshotsAreNeverOverwritten()
    {
        // A new run numbers from 1 again; the earlier run's feedback-001.jpg stays as it was.
        QTemporaryDir dir;
        QFile old(dir.filePath(QStringLiteral("feedback-001.jpg")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier run");
        old.close();

        FeedbackController controller(dir.path(), [] { return savedAt; });
        controller.setPendingPopup(popupAt(10, 10, window()));
        QVERIFY(controller.submit(QStringLiteral("again")));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("feedback-001.jpg"))), QByteArray("earlier run"));
        // The name moves on to the next free number, and the log has to name the file really
        // written, or its line would point to the earlier run's picture.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("feedback-002.jpg"))));
        QVERIFY(readAll(dir.filePath(QStringLiteral("feedback.jsonl")))
                    .contains(QDir(dir.path()).absoluteFilePath(QStringLiteral("feedback-002.jpg")).replace(
                        QLatin1Char('/'), QStringLiteral("\\/")).toUtf8()));
    }

    void numbersPastThreeDigits()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        // Only the last of the thousand comments has a picture, and a small one, which keeps the
        // loop quick. The number is padded to three digits and grows past them: 1000 gives
        // feedback-1000.jpg.
        for (int i = 0; i < 1000; ++i) {
            controller.setPendingPopup(popupAt(1, 1, i == 999 ? window(8, 8) : QImage()));
            QVERIFY(controller.submit(QStringLiteral("n")));
        }
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("feedback-1000.jpg"))));
    }

    void withoutSnapshotTheCommentIsStillSaved()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), [] { return savedAt; });
        controller.setPendingPopup(popupAt(1, 2));
        QVERIFY(controller.submit(QStringLiteral("no picture")));
        QVERIFY(readAll(dir.filePath(QStringLiteral("feedback.jsonl"))).contains("\"shot_file\":\"\""));
    }

    void failedLogWriteIsNotCalledSaved()
    {
        QTemporaryDir dir;
        // The log's name is taken by a folder, so the line cannot be written.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("feedback.jsonl")));
        FeedbackController controller(dir.path(), {});
        controller.setPendingPopup(popupAt(1, 2));
        // The comment still becomes a pin and uses up number 1. What tells the user of the failure
        // is the toast, which must not say saved.
        QVERIFY(controller.submit(QStringLiteral("lost line")));
        QCOMPARE(controller.counter(), 1);
        QCOMPARE(controller.lastToast(),
                 std::optional<QString>(QStringLiteral("Comment #1 could not be written to the log")));
    }

    void markerDrawnAtTheClick()
    {
        // No vertical flip: the marker's amber is where the click was, counted from the top.
        const QImage image = FeedbackController::annotated(window(200, 120), 150.5, 20.25, 7);
        // The pixel (142, 20), eight to the left of the click, lies on the marker's amber ring.
        const QColor centreRing = image.pixelColor(150 - 8, 20);
        QVERIFY2(centreRing.red() > 200 && centreRing.green() > 170 && centreRing.blue() < 120,
                 qPrintable(centreRing.name()));
        // Row 100 is row 20 mirrored in a picture 120 high; a marker drawn upside down would
        // colour it.
        QCOMPARE(image.pixelColor(150, 120 - 20), QColor(Qt::white));
        // Twice the pixels at 2x: the marker still sits at the click in window coordinates.
        QImage retina(400, 240, QImage::Format_RGB32);
        retina.fill(Qt::white);
        retina.setDevicePixelRatio(2);
        const QImage big = FeedbackController::annotated(retina, 150.5, 20.25, 7);
        // 400 by 240 pixels at ratio 2 are the same 200 by 120 window, so the ring point (142, 20)
        // is read at pixel (284, 40).
        const QColor bigRing = big.pixelColor(2 * (150 - 8), 2 * 20);
        QVERIFY2(bigRing.red() > 200 && bigRing.blue() < 120, qPrintable(bigRing.name()));
    }

    void toastsReplaceEachOther()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        controller.toast(QStringLiteral("Comment #1 saved"));
        // The waits fit a toast that lasts between 1 and 1.8 seconds. The first, started at 0, has
        // run out by the check at 1800 ms, while the second, started at 800, is then 1000 ms old
        // and still shows.
        QTest::qWait(800);
        controller.toast(QStringLiteral("Comment #2 saved"));
        // The first toast's timer ends first and leaves the newer text alone.
        QTest::qWait(1000);
        QCOMPARE(controller.lastToast(), std::optional<QString>(QStringLiteral("Comment #2 saved")));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.lastToast(), 2000);
    }

    void switchingOffDropsThePendingComment()
    {
        FeedbackController controller(QString(), {});
        controller.setActive(true);
        controller.setPendingPopup(popupAt(1, 1));
        controller.setActive(false);
        QVERIFY(!controller.pendingPopup());
    }

    // A pin placed in another process joins this run's pins once per number and window, and the
    // numbers of later comments go on after it.
    void adoptedPinsJoinOncePerWindow()
    {
        QTemporaryDir dir;
        FeedbackController controller(dir.path(), {});
        QSignalSpy changed(&controller, &FeedbackController::changed);
        controller.adoptPin(3, 120.5, 40, QStringLiteral("cramped"), QStringLiteral("SignIn"));
        // Same number and window as the pin before, so it is ignored: no second signal, and the
        // first pin keeps its place and text.
        controller.adoptPin(3, 1, 1, QStringLiteral("again"), QStringLiteral("SignIn"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(controller.pins().size(), 1);
        const FeedbackController::Pin &pin = controller.pins().constFirst();
        QCOMPARE(pin.n, 3);
        QCOMPARE(QPointF(pin.x, pin.y), QPointF(120.5, 40));
        QCOMPARE(pin.text, QStringLiteral("cramped"));
        QCOMPARE(pin.windowName, QStringLiteral("SignIn"));
        QCOMPARE(controller.counter(), 3);

        controller.setPendingPopup(popupAt(5, 5));
        // The counter rose to the adopted 3, so the next comment gets 4 and cannot share a number
        // with that pin.
        QCOMPARE(controller.submit(QStringLiteral("next"))->n, 4);
    }
};

QTEST_MAIN(TestFeedbackController)
#include "tst_feedback_controller.moc"
