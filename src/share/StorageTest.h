#pragma once

#include "share/StorageClient.h"

#include <QObject>
#include <QString>

namespace capturo {

// Checks a storage configuration end to end: upload a small file, read it back as a visitor
// would, and clean up, ending in one sentence that says what works and what to change.
class StorageTest : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        bool ok = false;
        QString message;
        QString suggestedPublicUrl;
    };

    static const QByteArray testBody;

    StorageTest(StorageClient *client, QObject *parent = nullptr);

    void run(const StorageConfig &config);
    [[nodiscard]] bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void progress(const QString &status);
    void finished(const capturo::StorageTest::Result &result);

private:
    void publicFetched(const StorageResult &fetch, const QByteArray &body, const QString &url);
    void cleanUp(Result result);
    void end(const Result &result);

    StorageClient *m_client;
    StorageConfig m_config;
    QString m_key;
    bool m_busy = false;
};

} // namespace capturo

Q_DECLARE_METATYPE(capturo::StorageTest::Result)
