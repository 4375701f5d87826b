#include "diagnostics/DiagnosticsReport.h"

#include "capture/ScreenGrabber.h"
#include "core/Appearance.h"
#include "core/Logging.h"
#include "core/PlatformInfo.h"
#include "core/ProductConstants.h"
#include "hotkeys/HotkeyManager.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <cmath>

namespace capturo {

void checkKeychain(QObject *context, std::function<void(const QString &)> done, int timeoutMs)
{
    // The keychain library of this generation has no availability query, so ask it for an
    // entry that never exists: "not found" proves the keychain answers.
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(product::keychainService));
    job->setAutoDelete(true);
    job->setKey(QStringLiteral("capturo/diagnostics-probe"));
    auto answered = std::make_shared<bool>(false);
    auto answer = [context = QPointer<QObject>(context), answered,
                   done = std::move(done)](const QString &status) {
        if (*answered || !context)
            return;
        *answered = true;
        done(status);
    };
    QObject::connect(job, &QKeychain::Job::finished, context, [answer](QKeychain::Job *finished) {
        if (finished->error() == QKeychain::NoError ||
            finished->error() == QKeychain::EntryNotFound) {
            answer(QStringLiteral("available"));
        } else {
            answer(finished->errorString());
        }
    });
    // The library has its own time-out; this only guards against a bus that never answers.
    QTimer::singleShot(timeoutMs, context,
                       [answer] { answer(QStringLiteral("no answer from the system keychain")); });
    job->start();
}

QString keychainStatus()
{
    QObject context;
    QEventLoop loop;
    QString status;
    checkKeychain(&context, [&](const QString &answer) {
        status = answer;
        loop.quit();
    });
    loop.exec();
    return status;
}

QString diagnosticsReport()
{
    return diagnosticsReport(keychainStatus());
}

QString diagnosticsReport(const QString &keychainLine)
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
    out << "Keychain: " << keychainLine << '\n';
    out << "System tray: "
        << (QSystemTrayIcon::isSystemTrayAvailable() ? "available" : "not available") << '\n';
    out << "Capture: " << screenGrabberBackendName() << '\n';
    out << "Hotkeys: " << hotkeyBackendName() << '\n';
    out << "Settings: " << QSettings().fileName() << '\n';
    out.flush();
    return report;
}

} // namespace capturo
