#include "share/StorageTest.h"

#include "share/UploadIds.h"

#include <QPointer>
#include <QUrl>

namespace capturo {

const QByteArray StorageTest::testBody =
    QByteArrayLiteral("Capturo connection test. This file is deleted straight away.\n");

StorageTest::StorageTest(StorageClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{}

void StorageTest::run(const StorageConfig &config)
{
    if (m_busy)
        return;
    if (!StorageClient::isComplete(config)) {
        Q_EMIT finished(
            {false, tr("Fill in the endpoint, region, bucket and both keys first."), QString()});
        return;
    }
    m_busy = true;
    m_config = config;
    m_key = QStringLiteral("capturo-test/%1.txt").arg(newUploadId());

    Q_EMIT progress(tr("Uploading a test file…"));
    QPointer<StorageTest> self(this);
    m_client->put(
        config, m_key, testBody, QStringLiteral("text/plain"), [self](const StorageResult &put) {
            if (!self)
                return;
            if (!put.ok) {
                // Nothing was stored, so there is nothing to delete.
                self->end({false, tr("Upload failed: %1").arg(put.message), QString()});
                return;
            }
            Q_EMIT self->progress(tr("Uploaded. Opening it as a visitor would…"));
            const QString url = StorageClient::publicUrl(self->m_config, self->m_key);
            self->m_client->fetch(QUrl(url),
                                  [self, url](const StorageResult &fetch, const QByteArray &body) {
                                      if (self)
                                          self->publicFetched(fetch, body, url);
                                  });
        });
}

void StorageTest::publicFetched(const StorageResult &fetch, const QByteArray &body,
                                const QString &url)
{
    if (fetch.ok && body == testBody) {
        cleanUp({true,
                 tr("Everything works: uploads succeed and links like %1 are public.").arg(url),
                 QString()});
        return;
    }
    const QString reason = fetch.ok ? tr("different content") : fetch.message;
    if (!m_config.publicBaseUrl.isEmpty()) {
        cleanUp({false,
                 tr("Uploads work, but %1 did not return the file (%2). Check the custom "
                    "domain, or leave it empty.")
                     .arg(url, reason),
                 QString()});
        return;
    }

    QUrl virtualHost(m_config.endpoint, QUrl::TolerantMode);
    virtualHost.setHost(m_config.bucket + QLatin1Char('.') + virtualHost.host(QUrl::FullyDecoded),
                        QUrl::DecodedMode);
    virtualHost.setPath(QLatin1Char('/') + m_key, QUrl::DecodedMode);
    QPointer<StorageTest> self(this);
    m_client->fetch(virtualHost, [self, virtualHost, reason](const StorageResult &second,
                                                             const QByteArray &secondBody) {
        if (!self)
            return;
        if (second.ok && secondBody == testBody) {
            QUrl base = virtualHost;
            base.setPath(QString());
            const QString baseUrl = base.toString();
            self->cleanUp({true,
                           tr("Uploads work, and files are public at %1. That address is used as "
                              "the custom domain.")
                               .arg(baseUrl),
                           baseUrl});
            return;
        }
        self->cleanUp({false,
                       tr("Uploads work, but the file is not public (%1). Turn on Public access "
                          "for the bucket in the Ostrane dashboard, or links will not open for "
                          "others.")
                           .arg(reason),
                       QString()});
    });
}

void StorageTest::cleanUp(Result result)
{
    if (!m_config.canDelete) {
        result.message +=
            QLatin1Char(' ') +
            tr("This key may only upload, so the test file %1 stays in the bucket.").arg(m_key);
        end(result);
        return;
    }
    QPointer<StorageTest> self(this);
    m_client->remove(m_config, m_key, [self, result](const StorageResult &removal) mutable {
        if (!self)
            return;
        if (!removal.ok) {
            result.message +=
                QLatin1Char(' ') +
                tr("The test file %1 could not be deleted: %2").arg(self->m_key, removal.message);
        }
        self->end(result);
    });
}

void StorageTest::end(const Result &result)
{
    m_busy = false;
    Q_EMIT finished(result);
}

} // namespace capturo
