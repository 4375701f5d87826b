#pragma once

#include "core/ProductConstants.h"

#include <QObject>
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

    explicit SecretStore(const QString &serviceName = QString::fromLatin1(product::keychainService),
                         QObject *parent = nullptr);

    [[nodiscard]] QString serviceName() const { return m_serviceName; }

    // A missing entry reads as an empty value without an error.
    void read(const QString &key, ReadCallback callback);
    // An empty value deletes the entry; deleting a missing entry succeeds.
    void write(const QString &key, const QString &value, WriteCallback callback);

private:
    QString m_serviceName;
};

} // namespace capturo
