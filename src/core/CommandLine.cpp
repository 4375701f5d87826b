#include "core/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace capturo {

namespace {

const char context[] = "CommandLine";

QString translated(const char *source)
{
    return QCoreApplication::translate(context, source);
}

ParseResult exitWith(const QString &message, int exitCode)
{
    ParseResult result;
    result.outcome = ParseResult::Exit;
    result.message = message;
    result.exitCode = exitCode;
    return result;
}

ParseResult fail(const QString &message)
{
    return exitWith(message, 1);
}

// Converts through whole microseconds, so that "1.001" gives 1001 ms although 1.001 × 1000
// is a hair below 1001 in binary floating point.
int secondsToMilliseconds(double seconds)
{
    return int(std::llround(seconds * 1'000'000.0) / 1000);
}

// Qt names the program in the usage line by the path it was started with, such as
// "/usr/bin/capturo"; the line should show the command a user types.
QString withProgramName(QString help)
{
    if (!QCoreApplication::instance())
        return help;
    const QString path = QCoreApplication::arguments().value(0);
    const QString name = QFileInfo(path).fileName();
    const qsizetype at = path.isEmpty() ? -1 : help.indexOf(path);
    if (at >= 0 && at < help.indexOf(QLatin1Char('\n')) && !name.isEmpty())
        help.replace(at, path.size(), name);
    return help;
}

} // namespace

ParseResult parseCommandLine(const QStringList &arguments, const QString &workingDirectory)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(translated(QT_TRANSLATE_NOOP(
        "CommandLine",
        "Capturo captures, annotates and shares screenshots through Ostrane Stowbox and Tetherly.\n"
        "\n"
        "Commands:\n"
        "  show                 Open the Capturo window (default)\n"
        "  capture <mode>       Take a screenshot. Modes: region, screen, all-screens, window, "
        "last-region\n"
        "                       --action upload|save|copy|edit|text|pin overrides your "
        "after-capture actions\n"
        "  edit [file]          Open an image in the editor (asks for one if no file is given)\n"
        "  history              Open the upload history\n"
        "  import [file]        Set up Capturo from a .capturo file (asks before changing "
        "anything)\n"
        "  settings             Open the settings\n"
        "  quit                 Quit the running instance\n"
        "\n"
        "If Capturo is already running, the command is passed to it. On Wayland desktops, bind\n"
        "\"capturo capture region\" to a keyboard shortcut in your desktop's settings.")));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    const QCommandLineOption delayOption(
        {QStringLiteral("d"), QStringLiteral("delay")},
        translated(QT_TRANSLATE_NOOP("CommandLine",
                                     "Wait <seconds> before capturing, from 0 to 60; fractions "
                                     "such as 1.5 are allowed.")),
        translated(QT_TRANSLATE_NOOP("CommandLine", "seconds")));
    const QCommandLineOption actionOption(
        {QStringLiteral("a"), QStringLiteral("action")},
        translated(QT_TRANSLATE_NOOP(
            "CommandLine", "What confirming the capture does: default (your after-capture "
                           "actions), upload, save, copy, edit, text (copy the text in it) or "
                           "pin (keep it on the screen).")),
        translated(QT_TRANSLATE_NOOP("CommandLine", "action")));
    const QCommandLineOption backgroundOption(
        QStringLiteral("background"),
        translated(QT_TRANSLATE_NOOP("CommandLine",
                                     "Start in the system tray without opening a window.")));
    const QCommandLineOption diagnoseOption(
        QStringLiteral("diagnose"),
        translated(QT_TRANSLATE_NOOP("CommandLine",
                                     "Print information about the display system and exit.")));
    parser.addOption(delayOption);
    parser.addOption(actionOption);
    parser.addOption(backgroundOption);
    parser.addOption(diagnoseOption);

    parser.addPositionalArgument(
        QStringLiteral("command"),
        translated(QT_TRANSLATE_NOOP("CommandLine",
                                     "show, capture, edit, history, import, settings or quit.")),
        QStringLiteral("[command]"));
    parser.addPositionalArgument(
        QStringLiteral("mode"),
        translated(QT_TRANSLATE_NOOP("CommandLine",
                                     "Capture mode, for the capture command; image file, "
                                     "for the edit command.")),
        QStringLiteral("[mode|file]"));

    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Qt adds "--help-all" next to "--help"; both print the same help here.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all")))
        return exitWith(withProgramName(parser.helpText()), 0);
    if (parser.isSet(versionOption)) {
        return exitWith(translated(QT_TRANSLATE_NOOP("CommandLine", "Capturo %1"))
                            .arg(QCoreApplication::applicationVersion()),
                        0);
    }
    if (parser.isSet(diagnoseOption)) {
        ParseResult result;
        result.outcome = ParseResult::Diagnose;
        return result;
    }

    QStringList positional = parser.positionalArguments();
    // Desktops open a setup file by passing its path alone.
    if (!positional.isEmpty() &&
        positional.constFirst().endsWith(QLatin1String(".capturo"), Qt::CaseInsensitive)) {
        positional.prepend(QStringLiteral("import"));
    }

    const QString word =
        positional.isEmpty() ? QStringLiteral("show") : positional.constFirst().toLower();
    const bool takesSecondArgument = word == QLatin1String("capture") ||
                                     word == QLatin1String("edit") ||
                                     word == QLatin1String("import");
    const qsizetype allowed = takesSecondArgument ? 2 : 1;
    const QString second = positional.size() > 1 ? positional.at(1) : QString();

    Command command;
    if (word == QLatin1String("show")) {
        command.kind = parser.isSet(backgroundOption) ? Command::Background : Command::Show;
    } else if (word == QLatin1String("settings")) {
        command.kind = Command::Settings;
    } else if (word == QLatin1String("history")) {
        command.kind = Command::History;
    } else if (word == QLatin1String("quit")) {
        command.kind = Command::Quit;
    } else if (word == QLatin1String("edit") || word == QLatin1String("import")) {
        command.kind = word == QLatin1String("edit") ? Command::Edit : Command::Import;
        // The running instance has its own working directory, so relative paths are
        // resolved here, in the process that was given them.
        if (!second.isEmpty()) {
            command.path = workingDirectory.isEmpty()
                               ? QFileInfo(second).absoluteFilePath()
                               : QFileInfo(QDir(workingDirectory), second).absoluteFilePath();
        }
    } else if (word == QLatin1String("capture")) {
        if (positional.size() < 2) {
            return fail(translated(QT_TRANSLATE_NOOP(
                "CommandLine",
                "Missing capture mode. Use region, screen, all-screens, window or last-region.")));
        }
        const std::optional<CaptureMode> mode = captureModeFromName(second);
        if (!mode)
            return fail(translated(QT_TRANSLATE_NOOP("CommandLine",
                                                     "Unknown capture mode \"%1\". Use region, "
                                                     "screen, all-screens, window or last-region."))
                            .arg(second));
        command.kind = Command::Capture;
        command.mode = *mode;

        if (parser.isSet(delayOption)) {
            bool ok = false;
            const double seconds = parser.value(delayOption).toDouble(&ok);
            // Written so that NaN fails as well.
            if (!ok || !(seconds >= 0.0 && seconds <= 60.0)) {
                return fail(translated(QT_TRANSLATE_NOOP(
                    "CommandLine", "The delay must be a number of seconds from 0 to 60.")));
            }
            command.delayMs = secondsToMilliseconds(seconds);
        }
        if (parser.isSet(actionOption)) {
            const QString value = parser.value(actionOption);
            const std::optional<OutputAction> action = outputActionFromName(value);
            // "Save as" needs a dialog the user did not ask for from a command line.
            if (!action || *action == OutputAction::SaveAs) {
                return fail(
                    translated(QT_TRANSLATE_NOOP(
                                   "CommandLine",
                                   "Unknown action \"%1\". Use default, upload, save, copy, edit, "
                                   "text or pin."))
                        .arg(value));
            }
            command.action = *action;
        }
    } else {
        return fail(translated(QT_TRANSLATE_NOOP(
                                   "CommandLine",
                                   "Unknown command \"%1\". Run \"capturo --help\" for usage."))
                        .arg(word));
    }

    if (positional.size() > allowed) {
        return fail(translated(QT_TRANSLATE_NOOP("CommandLine", "Unexpected argument \"%1\"."))
                        .arg(positional.at(allowed)));
    }
    if (parser.isSet(delayOption) && command.kind != Command::Capture) {
        return fail(translated(
            QT_TRANSLATE_NOOP("CommandLine", "--delay only applies to the capture command.")));
    }
    if (parser.isSet(actionOption) && command.kind != Command::Capture) {
        return fail(translated(
            QT_TRANSLATE_NOOP("CommandLine", "--action only applies to the capture command.")));
    }

    ParseResult result;
    result.outcome = ParseResult::Run;
    result.command = command;
    return result;
}

void writeConsoleText(const QString &text, FILE *stream)
{
    if (!stream)
        return;
    QByteArray bytes = text.toLocal8Bit();
    if (!bytes.endsWith('\n'))
        bytes.append('\n');
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace capturo
