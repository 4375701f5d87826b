#include "setup/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace capturo {

namespace {

// The keychain library's back ends keep a raw pointer to the job until their asynchronous
// call returns, so a job must outlive its request even when the store goes away first.
// Jobs therefore have no parent and delete themselves; the store only serves as the
// context object of the connection, which drops the callback once the store is gone.
constexpr const char *programKeys[] = {SecretStore::storageSecretKey, SecretStore::shortLinkApiKey};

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

void SecretStore::readAll(QObject *context, Need need, ReadAllCallback callback)
{
    m_readAllWaiting.append({context, need, std::move(callback)});
    if (m_readAllWaiting.size() > 1)
        return;
    m_readAllValues.clear();
    m_readAllNext = 0;
    readNext();
}

void SecretStore::readNext()
{
    const QString key = QLatin1String(programKeys[m_readAllNext]);
    read(key, [this, key](const QString &value, const QString &error) {
        if (!error.isEmpty())
            return finishReadAll(error);
        m_readAllValues.insert(key, value);
        const bool uploadsOnly =
            std::all_of(m_readAllWaiting.cbegin(), m_readAllWaiting.cend(),
                        [](const Waiting &each) { return each.need == Need::Upload; });
        if (uploadsOnly && key == QLatin1String(storageSecretKey) && value.isEmpty())
            return finishReadAll({});
        if (++m_readAllNext < qsizetype(std::size(programKeys)))
            return readNext();
        finishReadAll({});
    });
}

void SecretStore::finishReadAll(const QString &error)
{
    // A callback may start the next read; it must find this one finished.
    const QList<Waiting> waiting = std::exchange(m_readAllWaiting, {});
    const QHash<QString, QString> values =
        error.isEmpty() ? m_readAllValues : QHash<QString, QString>();
    for (const Waiting &each : waiting) {
        if (each.context && each.callback)
            each.callback(values, error);
    }
}

} // namespace capturo
