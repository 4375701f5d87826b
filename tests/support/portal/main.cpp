// A desktop portal back end for tests: answers the frontend's Screenshot and GlobalShortcuts
// calls as the running test tells it, on the session bus of a test's Wayland session.
#include "ControlAdaptor.h"
#include "GlobalShortcutsAdaptor.h"
#include "ScreenshotAdaptor.h"
#include "TestPortalBackend.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<BoundShortcut>();
    qDBusRegisterMetaType<BoundShortcutList>();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCritical("No session bus: %s", qPrintable(bus.lastError().message()));
        return 1;
    }
    TestPortalBackend backend(bus);
    new ScreenshotAdaptor(&backend);
    new GlobalShortcutsAdaptor(&backend);
    QObject control;
    new ControlAdaptor(&backend, &control);

    // The name comes last: whoever sees it may call at once.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &backend,
                            QDBusConnection::ExportAdaptors) ||
        !bus.registerObject(QStringLiteral("/example/ostrane/CapturoTestPortal"), &control,
                            QDBusConnection::ExportAdaptors) ||
        !bus.registerService(QStringLiteral("example.ostrane.CapturoTestPortal"))) {
        qCritical("Could not offer the test portal: %s", qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}
