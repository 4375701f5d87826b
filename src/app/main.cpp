#include "app/Application.h"
#include "core/Appearance.h"
#include "core/CommandLine.h"
#include "core/CommandWire.h"
#include "core/LogCategories.h"
#include "core/Logging.h"
#include "core/Memory.h"
#include "core/ProductConstants.h"
#include "core/SingleInstance.h"
#include "diagnostics/DiagnosticsReport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QThreadPool>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace capturo;

namespace {

// How long a quit waits for work still running on workers before it ends the process anyway.
constexpr int quitWaitMs = 3000;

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

// The arguments as the parser will see them, before an application object exists.
QStringList rawArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

bool platformChosenByUser(const QStringList &arguments)
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           arguments.contains(QLatin1String("-platform")) ||
           arguments.contains(QLatin1String("--platform"));
}

bool hasDisplayVariables()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Help, version and command-line errors only print, and the diagnostics report is most needed
// where the display is broken; none of them may die in the platform plugin. Qt's offscreen
// platform stands in when there is no display to connect to; a command that runs keeps Qt's
// own choice, and so does any platform the user picked. Returns whether a stand-in was
// allowed, so that the report can say so when it was used.
bool prepareStandInPlatform(const ParseResult &early, const QStringList &arguments)
{
    if (early.outcome == ParseResult::Run || platformChosenByUser(arguments))
        return false;
    if (early.outcome == ParseResult::Exit && early.exitCode == 0) {
        // Help and version text does not depend on the platform, so no display is touched.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return false;
    }
    if (!hasDisplayVariables()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
    const bool waylandSession = qEnvironmentVariable("XDG_SESSION_TYPE")
                                    .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
    if (early.outcome == ParseResult::Diagnose && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !waylandSession) {
        // Qt picks xcb here by itself; the fallback lets the report describe an X server that
        // does not answer instead of aborting in the plugin.
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
        return true;
    }
    return false;
}

// Written in English like the rest of the report, which is meant for support requests.
QString displayUnavailableLine()
{
    if (!hasDisplayVariables()) {
        return QStringLiteral("Display: unavailable (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                              "the screen above is Qt's offscreen stand-in\n");
    }
    return QStringLiteral("Display: unavailable (DISPLAY=%1 could not be reached); the screen "
                          "above is Qt's offscreen stand-in\n")
        .arg(qEnvironmentVariable("DISPLAY"));
}

// Qt's catalogue translates its own dialogs and messages. The program's catalogue for the
// user's language falls back to the English one, which carries the plural forms that the
// source texts only write as "(s)". Returns the files that were loaded.
QStringList installTranslations()
{
    QStringList loaded;
    const QLocale locale;
    auto *qtBase = new QTranslator(qApp);
    if (qtBase->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(qtBase)) {
        loaded.append(qtBase->filePath());
    } else {
        delete qtBase;
    }

    // The build tree and every installed prefix share this layout, so an uninstalled build
    // and a relocated install find their catalogues alike.
    const QString folder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                        QLatin1String(CAPTURO_TRANSLATIONS_FROM_PROGRAM));
    auto *own = new QTranslator(qApp);
    if ((own->load(locale, QStringLiteral("capturo"), QStringLiteral("_"), folder) ||
         own->load(QStringLiteral("capturo_en"), folder)) &&
        QCoreApplication::installTranslator(own)) {
        loaded.append(own->filePath());
    } else {
        delete own;
    }
    return loaded;
}

// A later start only hands its command to the running instance. Without the GUI application
// object that takes a few milliseconds instead of a display connection, fonts and the icon, so
// a capture asked for from a shell or a desktop shortcut starts that much sooner. Everything
// else goes through the full start below: nothing listening yet, an error to explain in the
// user's language, or a launcher's startup feedback to end, which needs the display.
// Prints the instance's refusal of a handed-over command; false when it took the command.
bool printedRefusal(const QByteArray &answer)
{
    if (!answer.startsWith(handoverRefused))
        return false;
    writeConsoleText(QString::fromUtf8(answer.mid(qsizetype(qstrlen(handoverRefused)))), stderr);
    return true;
}

bool handedOverQuickly(int argc, char *argv[], const ParseResult &early, int *exitCode)
{
    if (early.outcome != ParseResult::Run || qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"))
        return false;
    Command command = early.command;
    command.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    const QByteArray message = encodeCommand(command);
    if (!SingleInstance::fitsTheChannel(message))
        return false;
    const QCoreApplication core(argc, argv);
    QByteArray answer;
    if (!SingleInstance::sendIfListening(instanceServerAddress(), message, 3000, &answer))
        return false;
    *exitCode = printedRefusal(answer) ? 1 : 0;
    return true;
}

// A command from the instance channel, in either form a later start sends: a command the
// sender parsed, or the launcher's arguments, parsed here as the sender would have.
std::optional<Command> receivedCommand(const QByteArray &message)
{
    if (std::optional<Command> command = decodeCommand(message))
        return command;
    const std::optional<HandedOverArguments> handedOver = decodeHandedOverArguments(message);
    if (!handedOver)
        return std::nullopt;
    const ParseResult parsed =
        parseCommandLine(handedOver->arguments, handedOver->workingDirectory);
    if (parsed.outcome != ParseResult::Run)
        return std::nullopt;
    Command command = parsed.command;
    command.activationToken = handedOver->activationToken;
    return command;
}

} // namespace

int main(int argc, char *argv[])
{
    configureHeapForLargeImages();
    addBundledPluginPath();
    QCoreApplication::setOrganizationName(QLatin1String(product::organisationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(product::organisationDomain));
    QCoreApplication::setApplicationName(QLatin1String(product::applicationName));
    QCoreApplication::setApplicationVersion(QLatin1String(product::applicationVersion));
    QGuiApplication::setDesktopFileName(QLatin1String(product::applicationId));
    startFileLogging();

    // Parsed once before the application object exists only to learn whether the command just
    // prints; the parse that counts comes after Qt has taken its own options and the
    // translations are in place.
    const QStringList arguments = rawArguments(argc, argv);
    const ParseResult early = parseCommandLine(arguments);
    if (int exitCode = 0; handedOverQuickly(argc, argv, early, &exitCode))
        return exitCode;
    const bool standInAllowed = prepareStandInPlatform(early, arguments);

    QApplication app(argc, argv);
    QApplication::setWindowIcon(applicationIcon());
    const QStringList translations = installTranslations();
    const bool standingIn =
        standInAllowed && QGuiApplication::platformName() == QLatin1String("offscreen");

    const ParseResult parsed = parseCommandLine(QCoreApplication::arguments());
    switch (parsed.outcome) {
    case ParseResult::Diagnose: {
        QString report = diagnosticsReport();
        if (standingIn)
            report += displayUnavailableLine();
        report += QStringLiteral("Translations: %1\n")
                      .arg(translations.isEmpty() ? QStringLiteral("none")
                                                  : translations.join(QStringLiteral(", ")));
        writeConsoleText(report, stdout);
        return 0;
    }
    case ParseResult::Exit:
        writeConsoleText(parsed.message, parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    case ParseResult::Run:
        break;
    }
    if (standingIn) {
        // Only an option of Qt's made the first parse fail; the command itself needs a desktop.
        writeConsoleText(QCoreApplication::translate(
                             "capturo", "Capturo needs a graphical desktop session, but neither "
                                        "DISPLAY nor WAYLAND_DISPLAY is set."),
                         stderr);
        return 1;
    }

    auto instance = std::make_unique<SingleInstance>(instanceServerAddress());
    if (instance->listen()) {
        beginInstanceLog();
        if (parsed.command.kind == Command::Quit)
            return 0;
        auto controller = std::make_unique<Application>();
        instance->setAnswer([application = controller.get()](const QByteArray &message) {
            const bool arguments = decodeHandedOverArguments(message).has_value();
            const std::optional<Command> command = receivedCommand(message);
            if (!command)
                return arguments ? QByteArray(handoverRunYourself) : QByteArray();
            // Still carried out, so that its message is shown where no terminal is; the answer
            // lets a start from a terminal print it and fail.
            if (QString refusal = application->refusalOf(*command); !refusal.isEmpty()) {
                QByteArray answer(handoverRefused);
                answer += refusal.replace(u'\n', u' ').toUtf8();
                return answer;
            }
            return arguments ? QByteArray(handoverTaken) : QByteArray();
        });
        QObject::connect(instance.get(), &SingleInstance::messageReceived, controller.get(),
                         [application = controller.get()](const QByteArray &message) {
                             if (const auto command = receivedCommand(message))
                                 application->handleCommand(*command);
                         });
        controller->handleCommand(parsed.command);
        const int exitCode = QApplication::exec();
        controller.reset();
        instance.reset();
        // Saves and pending copies on workers end within moments and must not be cut off;
        // a reading of text may sit in a step that cannot be interrupted for many seconds,
        // and a quit must not wait for it.
        if (!QThreadPool::globalInstance()->waitForDone(quitWaitMs)) {
            qCWarning(lcApp) << "Ending with a reading of text still under way";
            std::fflush(nullptr);
            std::_Exit(exitCode);
        }
        return exitCode;
    }

    Command command = parsed.command;
    command.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    const QByteArray message = encodeCommand(command);
    if (!SingleInstance::fitsTheChannel(message)) {
        writeConsoleText(QCoreApplication::translate(
                             "capturo", "This command is too long to hand over to the running "
                                        "Capturo. Use a shorter file name."),
                         stderr);
        return 1;
    }
    QByteArray answer;
    if (!SingleInstance::send(instanceServerAddress(), message, 3000, &answer)) {
        writeConsoleText(QCoreApplication::translate(
                             "capturo",
                             "Capturo is already running but did not respond. If it is stuck, "
                             "end it and try again."),
                         stderr);
        return 1;
    }
    return printedRefusal(answer) ? 1 : 0;
}
