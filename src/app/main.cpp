#include "app/Application.h"
#include "core/Appearance.h"
#include "core/CommandLine.h"
#include "core/CommandWire.h"
#include "core/Logging.h"
#include "core/ProductConstants.h"
#include "core/SingleInstance.h"
#include "diagnostics/DiagnosticsReport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

using namespace capturo;

namespace {

// Qt plugins shipped beside a relocatable install live in ../plugins; the path must be known
// before the application object loads the platform plugin.
void addBundledPluginPath()
{
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (executable.isEmpty())
        return;
    const qsizetype slash = executable.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    QCoreApplication::addLibraryPath(executable.left(slash) + QStringLiteral("/../plugins"));
}

} // namespace

int main(int argc, char *argv[])
{
    addBundledPluginPath();
    QCoreApplication::setOrganizationName(QLatin1String(product::organisationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(product::organisationDomain));
    QCoreApplication::setApplicationName(QLatin1String(product::applicationName));
    QCoreApplication::setApplicationVersion(QLatin1String(product::applicationVersion));
    QGuiApplication::setDesktopFileName(QLatin1String(product::applicationId));
    startFileLogging();

    QApplication app(argc, argv);
    QApplication::setWindowIcon(applicationIcon());

    const ParseResult parsed = parseCommandLine(QCoreApplication::arguments());
    switch (parsed.outcome) {
    case ParseResult::Diagnose:
        writeConsoleText(diagnosticsReport(), stdout);
        return 0;
    case ParseResult::Exit:
        writeConsoleText(parsed.message, parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    case ParseResult::Run:
        break;
    }

    auto instance = std::make_unique<SingleInstance>(instanceServerName());
    if (instance->listen()) {
        if (parsed.command.kind == Command::Quit)
            return 0;
        auto controller = std::make_unique<Application>();
        QObject::connect(instance.get(), &SingleInstance::messageReceived, controller.get(),
                         [application = controller.get()](const QByteArray &message) {
                             if (const auto command = decodeCommand(message))
                                 application->handleCommand(*command);
                         });
        controller->handleCommand(parsed.command);
        const int exitCode = QApplication::exec();
        controller.reset();
        instance.reset();
        return exitCode;
    }

    Command command = parsed.command;
    command.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!SingleInstance::send(instanceServerName(), encodeCommand(command), 3000)) {
        writeConsoleText(QCoreApplication::translate(
                             "capturo",
                             "Capturo is already running but did not respond. If it is stuck, "
                             "end it and try again."),
                         stderr);
        return 1;
    }
    return 0;
}
