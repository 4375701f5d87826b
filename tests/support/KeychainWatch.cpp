#include "support/KeychainWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QRegularExpression>
#include <QTest>

namespace capturo::test {

KeychainWatch::KeychainWatch(const QStringList &services)
    : m_services(services)
{
    m_monitor.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("--session")};
    for (const QString &service : services)
        arguments.append(QStringLiteral("type='method_call',destination='%1'").arg(service));
    m_monitor.start(QStringLiteral("dbus-monitor"), arguments);
    if (!m_monitor.waitForStarted(5000)) {
        m_problem = QStringLiteral("dbus-monitor does not run: %1").arg(m_monitor.errorString());
        return;
    }
    // The bus takes the monitor's own name from it once it watches.
    const bool watching = QTest::qWaitFor(
        [this] {
            m_output += m_monitor.readAll();
            return m_output.contains("member=NameLost") ||
                   m_monitor.state() == QProcess::NotRunning;
        },
        10000);
    if (!watching || m_monitor.state() == QProcess::NotRunning)
        m_problem = QStringLiteral("dbus-monitor did not start watching the bus: %1")
                        .arg(QString::fromLocal8Bit(m_output));
    m_output.clear();
}

KeychainWatch::~KeychainWatch()
{
    m_monitor.kill();
    m_monitor.waitForFinished(5000);
}

QStringList KeychainWatch::calls()
{
    if (!m_problem.isEmpty())
        return m_calls;
    // A call of the test's own, sent after everything that came before: once the monitor shows
    // it, it has shown those too (the bus keeps the order).
    QDBusMessage ping = QDBusMessage::createMethodCall(m_services.value(0), QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.DBus.Peer"),
                                                       QStringLiteral("Ping"));
    // Not started for this: KWallet's daemon runs only once a program asks it for something.
    ping.setAutoStartService(false);
    QDBusConnection::sessionBus().call(ping, QDBus::NoBlock);
    const qsizetype pings = m_calls.count(QStringLiteral("Ping"));
    if (!QTest::qWaitFor(
            [&] {
                readMonitor();
                return m_calls.count(QStringLiteral("Ping")) > pings;
            },
            10000))
        QTest::qFail("dbus-monitor did not show the test's own call", __FILE__, __LINE__);
    QStringList calls = m_calls;
    calls.removeAll(QStringLiteral("Ping"));
    return calls;
}

QString KeychainWatch::lastPath(const QString &member)
{
    (void)calls();
    const qsizetype at = m_calls.lastIndexOf(member);
    return at < 0 ? QString() : m_paths.at(at);
}

void KeychainWatch::readMonitor()
{
    m_output += m_monitor.readAll();
    static const QRegularExpression call(
        QStringLiteral("^method call .* path=([^;]*); .*member=(\\S+)\\s*$"),
        QRegularExpression::MultilineOption);
    const qsizetype end = m_output.lastIndexOf('\n');
    if (end < 0)
        return;
    const QString complete = QString::fromLocal8Bit(m_output.left(end + 1));
    m_output.remove(0, end + 1);
    for (auto it = call.globalMatch(complete); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        m_paths.append(match.captured(1));
        m_calls.append(match.captured(2));
    }
}

} // namespace capturo::test
