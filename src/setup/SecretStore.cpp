#include "setup/SecretStore.h"

#include <qt6keychain/keychain.h>

namespace capturo {

namespace {

// The keychain library's back ends keep a raw pointer to the job until their asynchronous
// call returns, so a job must outlive its request even when the store goes away first.
// Jobs therefore have no parent and delete themselves; the store only serves as the
// context object of the connection, which drops the callback once the store is gone.
template<typename Job> Job *startableJob(const QString &serviceName, const QString &key)
{
    auto *job = new Job(serviceName, nullptr);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

SecretStore::SecretStore(const QString &serviceName, QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
{}

void SecretStore::read(const QString &key, ReadCallback callback)
{
    auto *job = startableJob<QKeychain::ReadPasswordJob>(m_serviceName, key);
    connect(job, &QKeychain::Job::finished, this,
            [callback = std::move(callback)](QKeychain::Job *finished) {
                if (!callback)
                    return;
                auto *readJob = static_cast<QKeychain::ReadPasswordJob *>(finished);
                switch (finished->error()) {
                case QKeychain::NoError:
                    callback(readJob->textData(), QString());
                    break;
                case QKeychain::EntryNotFound:
                    callback(QString(), QString());
                    break;
                default:
                    callback(QString(), finished->errorString());
                    break;
                }
            });
    job->start();
}

void SecretStore::write(const QString &key, const QString &value, WriteCallback callback)
{
    QKeychain::Job *job = nullptr;
    if (value.isEmpty()) {
        job = startableJob<QKeychain::DeletePasswordJob>(m_serviceName, key);
    } else {
        auto *writeJob = startableJob<QKeychain::WritePasswordJob>(m_serviceName, key);
        writeJob->setTextData(value);
        job = writeJob;
    }
    connect(job, &QKeychain::Job::finished, this,
            [callback = std::move(callback)](QKeychain::Job *finished) {
                if (!callback)
                    return;
                const QKeychain::Error error = finished->error();
                callback(error == QKeychain::NoError || error == QKeychain::EntryNotFound
                             ? QString()
                             : finished->errorString());
            });
    job->start();
}

} // namespace capturo
