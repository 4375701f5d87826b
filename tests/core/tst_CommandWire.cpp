#include "core/CommandWire.h"

#include <optional>

using capturo::CaptureMode;
using capturo::Command;
using capturo::OutputAction;

namespace capturo {
char *toString(const Command &command)
{
    const QString text =
        QStringLiteral("Command(kind=%1 mode=%2 delayMs=%3 path=\"%4\" action=%5 token=\"%6\")")
            .arg(int(command.kind))
            .arg(int(command.mode))
            .arg(command.delayMs)
            .arg(command.path, QString::number(int(command.action)), command.activationToken);
    return qstrdup(text.toUtf8().constData());
}
} // namespace capturo

using OptionalCommand = std::optional<Command>;
Q_DECLARE_METATYPE(OptionalCommand)

namespace {

Command make(Command::Kind kind, const QString &path = QString(), const QString &token = QString())
{
    Command command;
    command.kind = kind;
    command.path = path;
    command.activationToken = token;
    return command;
}

Command capture(CaptureMode mode, int delayMs, OutputAction action = OutputAction::Default,
                const QString &token = QString())
{
    Command command = make(Command::Capture, QString(), token);
    command.mode = mode;
    command.delayMs = delayMs;
    command.action = action;
    return command;
}

} // namespace

class TestCommandWire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodesOnlyWhatTheKindNeeds_data();
    void encodesOnlyWhatTheKindNeeds();
    void roundTrips_data();
    void roundTrips();
    void decodes_data();
    void decodes();
    void names();
    void labels();
};

void TestCommandWire::encodesOnlyWhatTheKindNeeds_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("capture window")
        << capture(CaptureMode::Window, 3000)
        << QByteArray(R"({"delayMs":3000,"kind":"capture","mode":"window"})");
    QTest::newRow("capture with action and token")
        << capture(CaptureMode::AllScreens, 0, OutputAction::Upload, QStringLiteral("tok-1"))
        << QByteArray(
               R"({"action":"upload","activationToken":"tok-1","delayMs":0,"kind":"capture","mode":"all-screens"})");
    QTest::newRow("show") << make(Command::Show) << QByteArray(R"({"kind":"show"})");
    Command noisyShow = make(Command::Show, QStringLiteral("/ignored.png"));
    noisyShow.delayMs = 500;
    noisyShow.mode = CaptureMode::Window;
    noisyShow.action = OutputAction::Copy;
    QTest::newRow("show drops capture fields and path")
        << noisyShow << QByteArray(R"({"kind":"show"})");
    QTest::newRow("check-updates")
        << make(Command::CheckUpdates) << QByteArray(R"({"kind":"check-updates"})");
    QTest::newRow("edit with path") << make(Command::Edit, QStringLiteral("/tmp/a \"b\".png"))
                                    << QByteArray(R"({"kind":"edit","path":"/tmp/a \"b\".png"})");
    QTest::newRow("edit without path") << make(Command::Edit) << QByteArray(R"({"kind":"edit"})");
    QTest::newRow("import with token")
        << make(Command::Import, QStringLiteral("/home/u/x.capturo"), QStringLiteral("t"))
        << QByteArray(R"({"activationToken":"t","kind":"import","path":"/home/u/x.capturo"})");
}

void TestCommandWire::encodesOnlyWhatTheKindNeeds()
{
    QFETCH(Command, command);
    QFETCH(QByteArray, wire);

    QCOMPARE(capturo::encodeCommand(command), wire);
}

void TestCommandWire::roundTrips_data()
{
    QTest::addColumn<Command>("command");

    QTest::newRow("show") << make(Command::Show);
    QTest::newRow("background with token")
        << make(Command::Background, QString(), QStringLiteral("x11-token_ü\"\n"));
    QTest::newRow("settings") << make(Command::Settings);
    QTest::newRow("quit") << make(Command::Quit);
    QTest::newRow("history") << make(Command::History);
    QTest::newRow("check-updates") << make(Command::CheckUpdates);
    QTest::newRow("edit") << make(Command::Edit, QStringLiteral("/home/ü/Bilder/шот 1.png"));
    QTest::newRow("edit asking") << make(Command::Edit);
    QTest::newRow("import") << make(Command::Import, QStringLiteral("C:/odd\\path.capturo"));
    for (const CaptureMode mode : capturo::allCaptureModes) {
        for (const OutputAction action :
             {OutputAction::Default, OutputAction::Copy, OutputAction::Save, OutputAction::SaveAs,
              OutputAction::Edit, OutputAction::Upload, OutputAction::Text, OutputAction::Pin}) {
            const QByteArray name = "capture " + capturo::captureModeName(mode).toUtf8() + ' ' +
                                    capturo::outputActionName(action).toUtf8();
            QTest::newRow(name.constData()) << capture(mode, 60000, action, QStringLiteral("tk"));
        }
    }
}

void TestCommandWire::roundTrips()
{
    QFETCH(Command, command);

    const QByteArray wire = capturo::encodeCommand(command);
    // One message is one line on the channel.
    QVERIFY(!wire.contains('\n'));
    const std::optional<Command> decoded = capturo::decodeCommand(wire);
    QVERIFY(decoded);
    QCOMPARE(*decoded, command);
}

void TestCommandWire::decodes_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<OptionalCommand>("expected");

    const OptionalCommand rejected;
    const auto row = [](const char *name, const char *wire, const OptionalCommand &expected) {
        QTest::newRow(name) << QByteArray(wire) << expected;
    };

    // Rejections.
    row("empty", "", rejected);
    row("not JSON", "show", rejected);
    row("truncated", R"({"kind":"show")", rejected);
    row("array", R"(["show"])", rejected);
    row("string document", R"("show")", rejected);
    row("no kind", R"({"mode":"region"})", rejected);
    row("kind in capitals", R"({"kind":"Capture","mode":"region"})", rejected);
    row("kind with blank", R"({"kind":"show "})", rejected);
    row("kind not a string", R"({"kind":0})", rejected);
    row("unknown kind", R"({"kind":"format-disk"})", rejected);
    row("capture without mode", R"({"kind":"capture","delayMs":5})", rejected);
    row("capture with unknown mode", R"({"kind":"capture","mode":"everything"})", rejected);
    row("capture with numeric mode", R"({"kind":"capture","mode":1})", rejected);
    row("unknown action", R"({"kind":"capture","mode":"region","action":"print"})", rejected);
    row("numeric action", R"({"kind":"capture","mode":"region","action":5})", rejected);
    row("null action", R"({"kind":"capture","mode":"region","action":null})", rejected);

    // Clamps and defaults.
    row("delay above the limit", R"({"kind":"capture","mode":"window","delayMs":60001})",
        capture(CaptureMode::Window, 60000));
    row("huge delay", R"({"kind":"capture","mode":"window","delayMs":1e300})",
        capture(CaptureMode::Window, 60000));
    row("negative delay", R"({"kind":"capture","mode":"window","delayMs":-5})",
        capture(CaptureMode::Window, 0));
    row("fractional delay", R"({"kind":"capture","mode":"window","delayMs":1500.9})",
        capture(CaptureMode::Window, 1500));
    row("delay as text", R"({"kind":"capture","mode":"window","delayMs":"3000"})",
        capture(CaptureMode::Window, 0));
    row("no delay", R"({"kind":"capture","mode":"region"})", capture(CaptureMode::Region, 0));
    row("mode in capitals", R"({"kind":"capture","mode":"LAST-REGION"})",
        capture(CaptureMode::LastRegion, 0));
    row("save-as accepted", R"({"kind":"capture","mode":"region","action":"save-as"})",
        capture(CaptureMode::Region, 0, OutputAction::SaveAs));
    row("action trimmed", R"({"kind":"capture","mode":"region","action":" Upload "})",
        capture(CaptureMode::Region, 0, OutputAction::Upload));
    row("text", R"({"kind":"capture","mode":"region","action":"text"})",
        capture(CaptureMode::Region, 0, OutputAction::Text));
    row("pin", R"({"kind":"capture","mode":"last-region","action":"pin"})",
        capture(CaptureMode::LastRegion, 0, OutputAction::Pin));
    row("check-updates", R"({"kind":"check-updates"})", make(Command::CheckUpdates));
    row("edit without path", R"({"kind":"edit"})", make(Command::Edit));
    row("edit with numeric path", R"({"kind":"edit","path":7})", make(Command::Edit));
    row("path ignored for show", R"({"kind":"show","path":"/x.png"})", make(Command::Show));
    row("capture fields ignored for quit", R"({"kind":"quit","mode":"bogus","delayMs":9})",
        make(Command::Quit));
    row("token for any kind", R"({"kind":"history","activationToken":"abc"})",
        make(Command::History, QString(), QStringLiteral("abc")));
    row("unknown members ignored", R"({"kind":"settings","extra":{"deep":[1,2]}})",
        make(Command::Settings));
    row("surrounding white space", " {\"kind\":\"settings\"}\n\t", make(Command::Settings));
}

void TestCommandWire::decodes()
{
    QFETCH(QByteArray, wire);
    QFETCH(OptionalCommand, expected);

    const std::optional<Command> decoded = capturo::decodeCommand(wire);
    QCOMPARE(decoded.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*decoded, *expected);
}

void TestCommandWire::names()
{
    const QStringList kinds{"show", "background", "capture",       "settings", "quit",
                            "edit", "history",    "check-updates", "import"};
    for (int i = 0; i < kinds.size(); ++i) {
        QCOMPARE(capturo::commandKindName(Command::Kind(i)), kinds.at(i));
        QCOMPARE(capturo::commandKindFromName(kinds.at(i)), std::optional(Command::Kind(i)));
    }

    const QStringList modes{"region", "screen", "all-screens", "window", "last-region"};
    for (int i = 0; i < modes.size(); ++i) {
        QCOMPARE(capturo::captureModeName(CaptureMode(i)), modes.at(i));
        QCOMPARE(capturo::captureModeFromName(modes.at(i).toUpper()),
                 std::optional(CaptureMode(i)));
    }
    // Only action names are trimmed; mode names must match as they are.
    QCOMPARE(capturo::captureModeFromName(QStringLiteral(" region")), std::nullopt);
    QCOMPARE(capturo::captureModeFromName(QString()), std::nullopt);

    // The values are the store's and the wire's: new actions only ever go at the end.
    const QStringList actions{"default", "copy",   "save", "save-as",
                              "edit",    "upload", "text", "pin"};
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(capturo::outputActionName(OutputAction(i)), actions.at(i));
        QCOMPARE(capturo::outputActionFromName(QLatin1Char('\t') + actions.at(i).toUpper() + u' '),
                 std::optional(OutputAction(i)));
    }
    QCOMPARE(capturo::outputActionName(OutputAction(42)), QStringLiteral("default"));
    QCOMPARE(capturo::outputActionFromName(QStringLiteral("save as")), std::nullopt);
}

void TestCommandWire::labels()
{
    const QStringList modeLabels{"Region", "Current screen", "All screens", "Window",
                                 "Last region"};
    for (int i = 0; i < modeLabels.size(); ++i)
        QCOMPARE(capturo::captureModeLabel(CaptureMode(i)), modeLabels.at(i));
    QCOMPARE(capturo::captureModeLabel(CaptureMode(-1)), QStringLiteral("Last region"));
    QCOMPARE(capturo::captureModeLabel(CaptureMode(5)), QStringLiteral("Last region"));

    const QStringList actionLabels{"After-capture actions",
                                   "Copy image",
                                   "Save to folder",
                                   QStringLiteral("Save as…"),
                                   "Open in editor",
                                   "Upload and copy link",
                                   "Copy text",
                                   "Pin to the screen"};
    for (int i = 0; i < actionLabels.size(); ++i)
        QCOMPARE(capturo::outputActionLabel(OutputAction(i)), actionLabels.at(i));
    QCOMPARE(capturo::outputActionLabel(OutputAction(8)), QStringLiteral("After-capture actions"));
}

QTEST_GUILESS_MAIN(TestCommandWire)
#include "tst_CommandWire.moc"
