#pragma once

#include "core/ProductConstants.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace capturo {

// Keeps the program's secrets in the system keychain, never in the settings file.
// Every call starts one keychain job and answers through its callback exactly once, on the
// GUI thread, unless the store is destroyed first; then the callback is dropped.
class SecretStore : public QObject
{
    Q_OBJECT

public:
    static constexpr char storageSecretKey[] = "stowbox/secret-access-key";
    static constexpr char shortLinkApiKey[] = "tetherly/api-key";

    using ReadCallback = std::function<void(const QString &value, const QString &error)>;
    using WriteCallback = std::function<void(const QString &error)>;
    using ReadAllCallback =
        std::function<void(const QHash<QString, QString> &values, const QString &error)>;

    explicit SecretStore(const QString &serviceName = QString::fromLatin1(product::keychainService),
                         QObject *parent = nullptr);

    [[nodiscard]] QString serviceName() const { return m_serviceName; }

    // A missing entry reads as an empty value without an error.
    void read(const QString &key, ReadCallback callback);
    // An empty value deletes the entry; deleting a missing entry succeeds.
    void write(const QString &key, const QString &value, WriteCallback callback);
    // What a caller of readAll needs: every key (to show them all), or the keys an upload
    // uses, where a missing storage key makes the short-link key useless.
    enum class Need
    {
        EveryKey,
        Upload
    };
    // Reads both of the program's secrets, one after the other: a keychain that has to ask the
    // user first (to unlock it, or to create a wallet) then asks once, not once per key. After
    // a failure the keys left are not tried, and its error is the answer; for an upload they
    // are not tried either once the storage key came back empty (a locked keychain whose prompt
    // was cancelled answers so, and would only ask again). Calls made while such a read is
    // under way share it. The callback is dropped if `context` goes first.
    void readAll(QObject *context, Need need, ReadAllCallback callback);

private:
    struct Waiting
    {
        QPointer<QObject> context;
        Need need = Need::EveryKey;
        ReadAllCallback callback;
    };

    void readNext();
    void finishReadAll(const QString &error);

    QString m_serviceName;
    QList<Waiting> m_readAllWaiting;
    QHash<QString, QString> m_readAllValues;
    qsizetype m_readAllNext = 0;
};

} // namespace capturo
