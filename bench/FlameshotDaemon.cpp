#include "FlameshotDaemon.h"

#include "ProcessStop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace capturo::bench {

namespace {
const QString busName = QStringLiteral("org.flameshot.Flameshot");
}

FlameshotDaemon::~FlameshotDaemon()
{
    stopProcess(m_process);
}

bool FlameshotDaemon::writeConfig()
{
    // Settings that keep its windows off the desktop that every program captures: no welcome,
    // no update check, no notice after a save.
    const QString config =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/flameshot/flameshot.ini");
    QDir().mkpath(QFileInfo(config).path());
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("[General]\nshowStartupLaunchMessage=false\ncheckForUpdates=false\n"
               "showDesktopNotification=false\n");
    return file.flush();
}

bool FlameshotDaemon::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "bench: no session bus for flameshot (run through run-test.sh "
                             "--keyring)\n");
        return false;
    }
    if (!writeConfig()) {
        std::fprintf(stderr, "bench: cannot write flameshot's settings\n");
        return false;
    }
    // Now and then its first start never takes its name on the bus; a second one does.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            std::fprintf(stderr, "bench: starting flameshot's daemon again\n");
            stopProcess(m_process);
        }
        if (startOnce())
            return true;
    }
    std::fprintf(stderr, "bench: flameshot's daemon did not take its name on the session bus\n");
    return false;
}

bool FlameshotDaemon::startOnce()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusServiceWatcher watcher(busName, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("flameshot"), {});
    QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (!bus.interface()->isServiceRegistered(busName)) {
        deadline.start(15000);
        loop.exec();
    }
    QObject::disconnect(&m_process, nullptr, &loop, nullptr);
    return bus.interface()->isServiceRegistered(busName);
}

} // namespace capturo::bench
