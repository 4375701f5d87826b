#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace capturo::test {

// The calls every program on the session bus makes to a keychain service (the Secret Service
// "org.freedesktop.secrets", or KWallet's "org.kde.kwalletd5"), as dbus-monitor sees them: how
// often a program read the keychain or had it ask the user.
class KeychainWatch
{
public:
    // Watching once the constructor returns, unless problem() says why not. Calls to any of
    // the names count (KDE's wallet answers under both).
    explicit KeychainWatch(const QStringList &services);
    ~KeychainWatch();
    KeychainWatch(const KeychainWatch &) = delete;
    KeychainWatch &operator=(const KeychainWatch &) = delete;

    [[nodiscard]] QString problem() const { return m_problem; }
    // The methods called so far ("SearchItems", "Prompt" …), in order; every call made before
    // this one reached the bus is among them.
    [[nodiscard]] QStringList calls();
    [[nodiscard]] int count(const QString &member) { return int(calls().count(member)); }
    // The object the last call of `member` went to (a prompt's path, for instance).
    [[nodiscard]] QString lastPath(const QString &member);

private:
    void readMonitor();

    QStringList m_services;
    QProcess m_monitor;
    QByteArray m_output;
    QStringList m_calls;
    QStringList m_paths;
    QString m_problem;
};

} // namespace capturo::test
