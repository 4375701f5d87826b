#include "portal/DesktopPortal.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QRandomGenerator>

#include <atomic>

namespace capturo::portal {

uint interfaceVersion(const QDBusConnection &bus, const QString &interface, int timeoutMs)
{
    if (!bus.isConnected())
        return 0;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(serviceName), QLatin1String(objectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
}

QString newToken()
{
    static std::atomic<quint32> counter{0};
    // The random part keeps two processes of the program from predicting each other's paths.
    return QStringLiteral("capturo_%1_%2")
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

QString handlePath(const QDBusConnection &bus, const QString &kind, const QString &token)
{
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, sender, token);
}

} // namespace capturo::portal
