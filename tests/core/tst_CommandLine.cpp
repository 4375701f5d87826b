#include "core/CommandLine.h"

#include <cstdio>

using capturo::CaptureMode;
using capturo::Command;
using capturo::OutputAction;
using capturo::ParseResult;

namespace capturo {
char *toString(const Command &command)
{
    const QString text = QStringLiteral("Command(kind=%1 mode=%2 delayMs=%3 path=\"%4\" action=%5)")
                             .arg(int(command.kind))
                             .arg(int(command.mode))
                             .arg(command.delayMs)
                             .arg(command.path)
                             .arg(int(command.action));
    return qstrdup(text.toUtf8().constData());
}
} // namespace capturo

namespace {

Command make(Command::Kind kind)
{
    Command command;
    command.kind = kind;
    return command;
}

Command capture(CaptureMode mode, int delayMs = 0, OutputAction action = OutputAction::Default)
{
    Command command = make(Command::Capture);
    command.mode = mode;
    command.delayMs = delayMs;
    command.action = action;
    return command;
}

Command withPath(Command::Kind kind, const QString &path)
{
    Command command = make(kind);
    command.path = path;
    return command;
}

QString absolute(const QString &path)
{
    return QDir::current().absoluteFilePath(path);
}

const QString missingMode =
    QStringLiteral("Missing capture mode. Use region, screen, all-screens, window or last-region.");
const QString badDelay = QStringLiteral("The delay must be a number of seconds from 0 to 60.");
const QString delayOnlyForCapture = QStringLiteral("--delay only applies to the capture command.");
const QString actionOnlyForCapture =
    QStringLiteral("--action only applies to the capture command.");

QString unknownAction(const QString &value)
{
    return QStringLiteral(
               "Unknown action \"%1\". Use default, upload, save, copy, edit, text or pin.")
        .arg(value);
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void decisions_data();
    void decisions();
    void helpDescribesEveryCommandAndOption();
    void consoleTextEndsWithOneLineFeed_data();
    void consoleTextEndsWithOneLineFeed();
};

void TestCommandLine::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.7"));
}

void TestCommandLine::decisions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Command>("command");

    const auto run = [](const char *name, const QStringList &arguments, const Command &command) {
        QTest::newRow(name) << arguments << int(ParseResult::Run) << 0 << QString() << command;
    };
    const auto error = [](const char *name, const QStringList &arguments, const QString &message) {
        QTest::newRow(name) << arguments << int(ParseResult::Exit) << 1 << message << Command();
    };

    // Parse errors, help, version and diagnose win over everything after them.
    error("unknown option", {"--bogus"}, QStringLiteral("Unknown option 'bogus'."));
    error("missing option value", {"capture", "region", "--delay"},
          QStringLiteral("Missing value after '--delay'."));
    error("parse error before diagnose", {"--diagnose", "--bogus"},
          QStringLiteral("Unknown option 'bogus'."));
    QTest::newRow("version") << QStringList{"--version"} << int(ParseResult::Exit) << 0
                             << QStringLiteral("Capturo 0.1.7") << Command();
    QTest::newRow("version short") << QStringList{"-v", "capture"} << int(ParseResult::Exit) << 0
                                   << QStringLiteral("Capturo 0.1.7") << Command();
    QTest::newRow("diagnose ignores the rest")
        << QStringList{"--diagnose", "capture", "nonsense"} << int(ParseResult::Diagnose) << 0
        << QString() << Command();
    QTest::newRow("version before diagnose")
        << QStringList{"--diagnose", "--version"} << int(ParseResult::Exit) << 0
        << QStringLiteral("Capturo 0.1.7") << Command();

    // Plain words.
    run("no arguments", {}, make(Command::Show));
    run("background", {"--background"}, make(Command::Background));
    run("show background", {"show", "--background"}, make(Command::Background));
    run("show in capitals", {"SHOW"}, make(Command::Show));
    run("settings", {"settings"}, make(Command::Settings));
    run("background ignored with settings", {"settings", "--background"}, make(Command::Settings));
    run("history", {"History"}, make(Command::History));
    run("quit", {"quit"}, make(Command::Quit));
    error("check-updates has no command word", {"check-updates"},
          QStringLiteral("Unknown command \"check-updates\". Run \"capturo --help\" for usage."));
    error("unknown word lower-cased", {"BOGUS"},
          QStringLiteral("Unknown command \"bogus\". Run \"capturo --help\" for usage."));
    error("unknown word reported before extra arguments", {"bogus", "more", "args"},
          QStringLiteral("Unknown command \"bogus\". Run \"capturo --help\" for usage."));
    error("extra argument", {"show", "extra"}, QStringLiteral("Unexpected argument \"extra\"."));
    error("extra argument after quit", {"quit", "now", "please"},
          QStringLiteral("Unexpected argument \"now\"."));

    // Files.
    run("edit without file", {"edit"}, withPath(Command::Edit, QString()));
    run("edit relative file", {"edit", "shot.png"},
        withPath(Command::Edit, absolute(QStringLiteral("shot.png"))));
    run("edit absolute file", {"EDIT", "/pictures/a b.png"},
        withPath(Command::Edit, QStringLiteral("/pictures/a b.png")));
    error("edit with two files", {"edit", "a.png", "b.png"},
          QStringLiteral("Unexpected argument \"b.png\"."));
    run("import without file", {"import"}, withPath(Command::Import, QString()));
    run("import file", {"import", "team.capturo"},
        withPath(Command::Import, absolute(QStringLiteral("team.capturo"))));
    run("lone setup file", {"Team.CAPTURO"},
        withPath(Command::Import, absolute(QStringLiteral("Team.CAPTURO"))));
    run("lone absolute setup file", {"/downloads/team.capturo"},
        withPath(Command::Import, QStringLiteral("/downloads/team.capturo")));
    error("setup file with an extra argument", {"team.capturo", "extra"},
          QStringLiteral("Unexpected argument \"extra\"."));
    error(
        "setup file must end in the extension", {"team.capturo.png"},
        QStringLiteral("Unknown command \"team.capturo.png\". Run \"capturo --help\" for usage."));

    // Capture: modes.
    run("capture region in capitals", {"capture", "REGION"}, capture(CaptureMode::Region));
    run("capture screen", {"capture", "screen"}, capture(CaptureMode::Screen));
    run("capture all screens", {"capture", "all-screens"}, capture(CaptureMode::AllScreens));
    run("capture window", {"Capture", "Window"}, capture(CaptureMode::Window));
    run("capture last region", {"capture", "last-region"}, capture(CaptureMode::LastRegion));
    run("background ignored with capture", {"capture", "region", "--background"},
        capture(CaptureMode::Region));
    error("capture without mode", {"capture"}, missingMode);
    error("capture without mode, with a delay", {"capture", "--delay", "5"}, missingMode);
    error("unknown mode as typed", {"capture", "Everything"},
          QStringLiteral("Unknown capture mode \"Everything\". Use region, screen, all-screens, "
                         "window or last-region."));
    error("unknown mode before extra argument", {"capture", "bogus", "extra"},
          QStringLiteral("Unknown capture mode \"bogus\". Use region, screen, all-screens, "
                         "window or last-region."));
    error("capture with extra argument", {"capture", "region", "extra"},
          QStringLiteral("Unexpected argument \"extra\"."));

    // Capture: delays.
    run("delay 60", {"capture", "region", "--delay", "60"}, capture(CaptureMode::Region, 60000));
    run("delay 0", {"capture", "region", "-d", "0"}, capture(CaptureMode::Region, 0));
    run("delay truncated", {"capture", "region", "--delay=0.0015"},
        capture(CaptureMode::Region, 1));
    run("delay with whole milliseconds", {"capture", "region", "--delay", "1.001"},
        capture(CaptureMode::Region, 1001));
    run("delay 2.5", {"capture", "screen", "-d", "2.5"}, capture(CaptureMode::Screen, 2500));
    error("delay too long", {"capture", "region", "--delay", "60.5"}, badDelay);
    error("negative delay", {"capture", "region", "--delay", "-1"}, badDelay);
    error("delay not a number", {"capture", "region", "--delay", "abc"}, badDelay);
    error("delay with unit", {"capture", "region", "--delay", "5s"}, badDelay);
    error("delay nan", {"capture", "region", "--delay", "nan"}, badDelay);
    error("delay infinite", {"capture", "region", "--delay", "inf"}, badDelay);
    error("empty delay", {"capture", "region", "--delay="}, badDelay);
    error("bad delay before extra argument", {"capture", "region", "-d", "99", "extra"}, badDelay);

    // Capture: actions.
    run("action upload with blanks", {"capture", "region", "--action", "  UPLOAD "},
        capture(CaptureMode::Region, 0, OutputAction::Upload));
    run("action default", {"capture", "region", "-a", "default"}, capture(CaptureMode::Region));
    run("action copy", {"capture", "window", "-a", "copy"},
        capture(CaptureMode::Window, 0, OutputAction::Copy));
    run("action save", {"capture", "region", "--action=save"},
        capture(CaptureMode::Region, 0, OutputAction::Save));
    run("action edit with delay", {"capture", "region", "--action", "edit", "--delay", "3"},
        capture(CaptureMode::Region, 3000, OutputAction::Edit));
    run("action text", {"capture", "region", "--action", "Text"},
        capture(CaptureMode::Region, 0, OutputAction::Text));
    run("action pin", {"capture", "window", "-a", "pin"},
        capture(CaptureMode::Window, 0, OutputAction::Pin));
    error("action save-as refused", {"capture", "region", "--action", "save-as"},
          unknownAction(QStringLiteral("save-as")));
    error("unknown action as typed", {"capture", "region", "--action", " Print "},
          unknownAction(QStringLiteral(" Print ")));
    error("delay checked before action", {"capture", "region", "-d", "x", "-a", "x"}, badDelay);

    // Options that only belong to capture.
    error("history with delay", {"history", "--delay", "5"}, delayOnlyForCapture);
    error("default word with delay", {"--delay", "5"}, delayOnlyForCapture);
    error("edit with action", {"edit", "--action", "copy"}, actionOnlyForCapture);
    error("delay reported before action", {"settings", "-a", "copy", "-d", "1"},
          delayOnlyForCapture);
    error("extra argument reported before option misuse", {"history", "x", "--delay", "1"},
          QStringLiteral("Unexpected argument \"x\"."));
}

void TestCommandLine::decisions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, outcome);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(Command, command);

    arguments.prepend(QStringLiteral("/usr/bin/capturo"));
    const ParseResult result = capturo::parseCommandLine(arguments);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.message, message);
    if (result.outcome == ParseResult::Exit)
        QCOMPARE(result.exitCode, exitCode);
    if (result.outcome == ParseResult::Run) {
        QCOMPARE(result.command, command);
        QVERIFY(result.command.activationToken.isEmpty());
    }
}

void TestCommandLine::helpDescribesEveryCommandAndOption()
{
    const auto parse = [](const QString &line) {
        return capturo::parseCommandLine(line.split(QLatin1Char(' ')));
    };
    const auto accepted = [&](const QString &line) {
        return parse(line).outcome == ParseResult::Run;
    };
    // Whatever the parser takes is what a user must be able to find in the help.
    QStringList commands;
    for (int kind = 0; !commandKindName(Command::Kind(kind)).isEmpty(); ++kind) {
        const QString word = commandKindName(Command::Kind(kind));
        const bool needsMode = Command::Kind(kind) == Command::Capture;
        if (accepted(QStringLiteral("capturo ") + word + (needsMode ? u" region"_qs : QString())))
            commands.append(word);
    }
    QStringList modes;
    for (const CaptureMode mode : capturo::allCaptureModes) {
        if (accepted(QStringLiteral("capturo capture ") + captureModeName(mode)))
            modes.append(captureModeName(mode));
    }
    QStringList actions;
    for (const OutputAction action :
         {OutputAction::Default, OutputAction::Copy, OutputAction::Save, OutputAction::SaveAs,
          OutputAction::Edit, OutputAction::Upload, OutputAction::Text, OutputAction::Pin}) {
        const QString name = outputActionName(action);
        if (accepted(QStringLiteral("capturo capture region --action ") + name))
            actions.append(name);
    }
    QVERIFY(commands.contains(QStringLiteral("capture")) && commands.size() >= 6);
    QCOMPARE(modes.size(), int(std::size(capturo::allCaptureModes)));
    QVERIFY(actions.size() >= 4);

    for (const char *option : {"--help", "-h", "--help-all", "--diagnose --help"}) {
        const ParseResult result = parse(QStringLiteral("capturo ") + QLatin1String(option));
        QCOMPARE(int(result.outcome), int(ParseResult::Exit));
        QCOMPARE(result.exitCode, 0);
        const QString help = result.message;
        // Qt wraps long option descriptions to the terminal width.
        const QString flat = help.simplified();
        for (const QString &command : std::as_const(commands)) {
            const QRegularExpression listed(QStringLiteral("^  %1\\b").arg(command),
                                            QRegularExpression::MultilineOption);
            QVERIFY2(help.contains(listed), qPrintable(command + u" is not listed:\n"_qs + help));
        }
        for (const QString &mode : std::as_const(modes))
            QVERIFY2(flat.contains(mode), qPrintable(mode));
        for (const QString &action : std::as_const(actions)) {
            if (action != QLatin1String("default") || flat.contains(u"default"_qs))
                QVERIFY2(flat.contains(action), qPrintable(action + u" is not documented"_qs));
        }
        // Every option the parser knows is described; ours in a fixed order.
        for (const char *name : {"--version", "--help"})
            QVERIFY2(flat.contains(QLatin1String(name)), name);
        qsizetype previous = -1;
        for (const char *name :
             {"-d, --delay <seconds>", "-a, --action <action>", "--background", "--diagnose"}) {
            const qsizetype at = flat.indexOf(QLatin1String(name));
            QVERIFY2(at > previous, name);
            previous = at;
        }
        QVERIFY(accepted(QStringLiteral("capturo capture region --delay 2")));
        QVERIFY(accepted(QStringLiteral("capturo --background")));
    }
}

void TestCommandLine::consoleTextEndsWithOneLineFeed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("adds a line feed")
        << QStringLiteral("Capturo 0.1.7") << QByteArray("Capturo 0.1.7\n");
    QTest::newRow("keeps the last line feed") << QStringLiteral("a\nb\n") << QByteArray("a\nb\n");
    QTest::newRow("empty text") << QString() << QByteArray("\n");
    QTest::newRow("non-ASCII") << QStringLiteral("Save as… ü")
                               << (QStringLiteral("Save as… ü").toLocal8Bit() + '\n');
}

void TestCommandLine::consoleTextEndsWithOneLineFeed()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);

    FILE *stream = std::tmpfile();
    QVERIFY(stream);
    capturo::writeConsoleText(text, stream);
    // Read through a second descriptor: the text must be on its way without an fclose.
    QFile file;
    QVERIFY(file.open(fileno(stream), QIODevice::ReadOnly, QFileDevice::DontCloseHandle));
    QVERIFY(file.seek(0));
    const QByteArray written = file.readAll();
    file.close();
    std::fclose(stream);
    QCOMPARE(written, expected);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_CommandLine.moc"
