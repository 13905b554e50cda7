/*
 * Turns a click and its typed text into a numbered pin, a marked-up JPEG and one JSON log line,
 * and announces state changes through the single signal changed(). A comment takes two steps:
 * setPendingPopup() keeps the click, then submit() uses it up, saving the screenshot before the
 * log line because the line carries the screenshot's path. Disk failures never undo a pin. adopt()
 * and adoptPin() merge state from elsewhere and can only raise the counter, so submit() continues
 * above the highest number seen.
 */
#include "feedback_controller.h"

#include "core/app_paths.h"
#include "core/iso_date.h"
#include "core/precise_delay.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// The marker's amber, the same as the pins' badges.
const QColor markerFill = QColor::fromRgbF(1.0, 0.83, 0.29);

} // namespace

FeedbackController::FeedbackController(QObject *parent)
    : FeedbackController(QString(), {}, parent)
{
}

FeedbackController::FeedbackController(QString storeFolder, std::function<QDateTime()> clock, QObject *parent)
    : QObject(parent)
    , m_storeFolder(std::move(storeFolder))
    , m_clock(std::move(clock))
{
    // Calling an empty std::function throws, and submit() calls the clock for every comment, so a
    // missing clock becomes the current UTC time.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc(); };
}

FeedbackController &FeedbackController::shared()
{
    // Built on the first call and not deleted here, so references held by overlays stay valid
    // until exit.
    static FeedbackController *instance = new FeedbackController();
    return *instance;
}

void FeedbackController::setActive(bool active)
{
    adopt(active, m_counter);
}

void FeedbackController::adopt(bool active, int counter)
{
    // A lower or equal count in the same mode changes nothing and sends no signal: with the
    // counter at 7, adopt(true, 5) during comment mode ends here.
    if (active == m_active && counter <= m_counter)
        return;
    m_counter = std::max(m_counter, counter);
    if (active != m_active) {
        m_active = active;
        if (!active)
            m_pending.reset();
    }
    emit changed();
}

void FeedbackController::adoptPin(int n, double x, double y, const QString &text, const QString &windowName)
{
    // A pin is identified by number and window together, so number 3 may exist once in each of two
    // windows.
    if (std::any_of(m_pins.cbegin(), m_pins.cend(), [&](const Pin &pin) { return pin.n == n && pin.windowName == windowName; }))
        return;
    m_pins.append(Pin{QUuid::createUuid(), n, x, y, text, windowName});
    m_counter = std::max(m_counter, n);
    emit changed();
}

void FeedbackController::setPendingPopup(std::optional<PendingPopup> popup)
{
    m_pending = std::move(popup);
    emit changed();
}

QString FeedbackController::storeDirectory() const
{
    const QString folder = m_storeFolder.isEmpty() ? AppPaths::dataFolder() : m_storeFolder;
    QDir().mkpath(folder);
    return folder;
}

std::optional<FeedbackController::Pin> FeedbackController::submit(const QString &rawText)
{
    if (!m_pending)
        return std::nullopt;
    // White space and line breaks of every kind go from both ends (QString::trimmed's set).
    const QString text = rawText.trimmed();
    // A blank text closes the popup before the counter moves, so it uses up no number.
    if (text.isEmpty()) {
        m_pending.reset();
        emit changed();
        return std::nullopt;
    }

    const PendingPopup popup = *m_pending;
    ++m_counter;
    const Pin pin{QUuid::createUuid(), m_counter, popup.x, popup.y, text, popup.windowName};
    m_pins.append(pin);

    // A failed or absent screenshot leaves this path empty, and the comment is still logged.
    const QString shotFile = popup.baseImage.isNull() ? QString() : saveShot(popup.baseImage, pin);
    const bool logged = appendLogLine(
        logLine(m_counter, shotFile, popup.target, text, m_clock(), popup.windowName, popup.x, popup.y));

    m_pending.reset();
    emit changed();
    // A comment that did not reach the log is not called saved: the pin alone is lost at exit.
    toast(logged ? QStringLiteral("Comment #%1 saved").arg(pin.n)
                 : QStringLiteral("Comment #%1 could not be written to the log").arg(pin.n));
    return pin;
}

void FeedbackController::toast(const QString &message)
{
    m_lastToast = message;
    emit changed();
    // The lambda captures nothing on purpose: the closure dies at the end of this statement, while
    // parameters are copied into the coroutine's frame and survive the wait.
    [](QPointer<FeedbackController> self, QString shown) -> QCoro::Task<> {
        co_await preciseDelay(std::chrono::milliseconds(toastMilliseconds));
        // The controller may be gone after the wait, and a toast with a different text shown
        // meanwhile must stay.
        if (self && self->m_lastToast == shown) {
            self->m_lastToast.reset();
            emit self->changed();
        }
    }(QPointer<FeedbackController>(this), message);
}

QByteArray FeedbackController::logLine(int n, const QString &shotFile, const QString &target, const QString &text,
                                       const QDateTime &savedAt, const QString &windowName, double x, double y)
{
    // QJsonObject keeps its keys sorted, which is the order the log promises.
    QJsonObject record;
    record.insert(QStringLiteral("n"), n);
    record.insert(QStringLiteral("shot_file"), shotFile);
    record.insert(QStringLiteral("target"), target);
    record.insert(QStringLiteral("text"), text);
    record.insert(QStringLiteral("ts"), IsoDate::wholeSeconds(savedAt));
    record.insert(QStringLiteral("window"), windowName);
    // Truncation goes toward zero, so 12.9 is logged as 12 and -0.5 as 0.
    record.insert(QStringLiteral("x"), qint64(std::trunc(x)));
    record.insert(QStringLiteral("y"), qint64(std::trunc(y)));
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    // The log escapes the slash; Qt's writer leaves it bare, and a slash occurs only inside strings.
    line.replace("/", "\\/");
    return line;
}

QImage FeedbackController::annotated(const QImage &snapshot, double x, double y, int n)
{
    QImage image = snapshot.convertToFormat(QImage::Format_RGB32);
    // At a ratio of 2, a click at x = 100 has to be painted at physical column 200.
    image.setDevicePixelRatio(snapshot.devicePixelRatio());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter works in the snapshot's device-independent pixels, the overlay's coordinates.
    const QRectF circle(x - 12, y - 12, 24, 24);
    painter.setBrush(markerFill);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(circle, Qt::AlignCenter, QString::number(n));
    painter.end();
    return image;
}

QString FeedbackController::saveShot(const QImage &snapshot, const Pin &pin) const
{
    if (snapshot.isNull() || snapshot.deviceIndependentSize().width() <= 0
        || snapshot.deviceIndependentSize().height() <= 0)
        return {};
    QByteArray jpeg;
    {
        // The inner scope ends the writer and buffer before the bytes are used, and encoding first
        // means a failed encode leaves no file behind.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(72);
        if (!writer.write(annotated(snapshot, pin.x, pin.y, pin.n)))
            return {};
    }
    // Numbers restart every run: an earlier run's screenshot of the same number is kept, and this
    // one takes the next free name.
    const QString folder = storeDirectory();
    // With n = 3 and feedback-003.jpg taken, the shot becomes feedback-004.jpg, so only the log's
    // shot_file reliably links a picture to its comment.
    for (int number = pin.n; number < pin.n + 10'000; ++number) {
        const QString path = folder + QStringLiteral("/feedback-%1.jpg").arg(number, 3, 10, QLatin1Char('0'));
        QFile file(path);
        // NewOnly checks and creates in one step, so a file made by another process in between is
        // not overwritten. If the name is taken the next one is tried; any other failure ends the
        // search.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            return {};
        }
        // A short write removes the file, so no cut-off JPEG stays under a valid name.
        if (file.write(jpeg) != jpeg.size()) {
            file.close();
            file.remove();
            return {};
        }
        return QFileInfo(path).absoluteFilePath();
    }
    return {};
}

QString FeedbackController::logFilePath() const
{
    return storeDirectory() + QLatin1Char('/') + logFileName;
}

bool FeedbackController::appendLogLine(const QByteArray &line) const
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Line and line feed go out in one write, and flush() brings out errors that buffering would
    // hide from submit()'s toast.
    const QByteArray bytes = line + '\n';
    return file.write(bytes) == bytes.size() && file.flush();
}
