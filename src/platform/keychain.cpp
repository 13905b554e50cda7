#include "platform/keychain.h"

#include "core/build_config.h"
#include "core/serial_queue.h"

#include <QCoroSignal>
#include <QStringDecoder>
#include <qt6keychain/keychain.h>

namespace Keychain {

namespace {

SerialQueue &queue()
{
    static SerialQueue instance;
    return instance;
}

// Starts the job and waits for it; false when the keyring gave no answer in time. The job is
// deleted once it finishes, even after a time-out.
QCoro::Task<bool> run(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!finished) {
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        co_return false;
    }
    co_return true;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

namespace {
QString &serviceOverride()
{
    static QString value;
    return value;
}
} // namespace

QString service()
{
    if (!serviceOverride().isEmpty())
        return serviceOverride();
    return QString::fromUtf8(BuildConfig::appId) + QStringLiteral(".auth");
}

void setServiceForTesting(const QString &service)
{
    serviceOverride() = service;
}

QCoro::Task<std::optional<QString>> read(QString key)
{
    auto turn = co_await queue().acquire();
    auto *job = new QKeychain::ReadPasswordJob(service());
    job->setKey(key);
    if (!co_await run(job))
        co_return std::nullopt;
    std::optional<QString> result;
    if (job->error() == QKeychain::NoError)
        result = strictUtf8(job->binaryData());
    job->deleteLater();
    co_return result;
}

QCoro::Task<bool> write(QString key, QString value)
{
    auto turn = co_await queue().acquire();
    auto *job = new QKeychain::WritePasswordJob(service());
    job->setKey(key);
    job->setTextData(value);
    if (!co_await run(job))
        co_return false;
    const bool ok = job->error() == QKeychain::NoError;
    job->deleteLater();
    co_return ok;
}

QCoro::Task<bool> remove(QString key)
{
    auto turn = co_await queue().acquire();
    auto *job = new QKeychain::DeletePasswordJob(service());
    job->setKey(key);
    if (!co_await run(job))
        co_return false;
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    job->deleteLater();
    co_return ok;
}

} // namespace Keychain
