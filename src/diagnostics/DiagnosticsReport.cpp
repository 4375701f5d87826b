#include "diagnostics/DiagnosticsReport.h"

#include "capture/ScreenGrabber.h"
#include "core/Appearance.h"
#include "core/Logging.h"
#include "core/PlatformInfo.h"
#include "core/ProductConstants.h"
#include "hotkeys/HotkeyManager.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <cmath>

namespace capturo {

QString keychainStatus()
{
    // The keychain library of this generation has no availability query, so ask it for an
    // entry that never exists: "not found" proves the keychain answers.
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(product::keychainService));
    job->setAutoDelete(false);
    job->setKey(QStringLiteral("capturo/diagnostics-probe"));
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // The library has its own time-out; this only guards against a bus that never answers.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    QString status;
    if (!finished)
        status = QStringLiteral("no answer from the system keychain");
    else if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        status = QStringLiteral("available");
    else
        status = job->errorString();
    job->deleteLater();
    return status;
}

QString diagnosticsReport()
{
    QString report;
    QTextStream out(&report);
    out << "Capturo " << product::applicationVersion << " (Qt " << qVersion() << ", built with "
        << QT_VERSION_STR << ")\n";
    out << "OS: " << QSysInfo::prettyProductName() << " (" << QSysInfo::kernelType() << ' '
        << QSysInfo::kernelVersion() << ", " << QSysInfo::currentCpuArchitecture() << ")\n";
    out << "Session: " << displaySystemName() << '\n';
    out << "Packaging: " << packagingName(packagingKind()) << '\n';
    out << "Log: " << logFilePath() << '\n';
    out << "Qt platform plugin: " << QGuiApplication::platformName() << '\n';
    const QString desktop = currentDesktop();
    if (!desktop.isEmpty())
        out << "Desktop: " << desktop << '\n';
    const QList<QScreen *> screens = QGuiApplication::screens();
    out << "Screens: " << screens.size() << '\n';
    for (QScreen *screen : screens) {
        const QRect geometry = screen->geometry();
        out << "  " << screen->name() << ": " << geometry.width() << 'x' << geometry.height()
            << " at " << geometry.x() << ',' << geometry.y() << ", scale "
            << screen->devicePixelRatio() << ", " << qint64(std::round(screen->refreshRate()))
            << " Hz";
        if (screen == QGuiApplication::primaryScreen())
            out << " (primary)";
        out << '\n';
    }
    out << "Appearance: " << appearanceDescription() << '\n';
    out << "Keychain: " << keychainStatus() << '\n';
    out << "System tray: "
        << (QSystemTrayIcon::isSystemTrayAvailable() ? "available" : "not available") << '\n';
    out << "Capture: " << screenGrabberBackendName() << '\n';
    out << "Hotkeys: " << hotkeyBackendName() << '\n';
    out << "Settings: " << QSettings().fileName() << '\n';
    out.flush();
    return report;
}

} // namespace capturo
