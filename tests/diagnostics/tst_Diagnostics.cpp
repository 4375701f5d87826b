#include "core/Logging.h"
#include "diagnostics/DiagnosticsDialog.h"
#include "diagnostics/DiagnosticsReport.h"

using namespace capturo;

class DiagnosticsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportListsEveryLineInOrder()
    {
        const QString report = diagnosticsReport();
        QVERIFY(report.endsWith(QLatin1Char('\n')));
        const QStringList lines = report.chopped(1).split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0),
                 QStringLiteral("Capturo 0.1.7 (Qt %1, built with %2)")
                     .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("OS: ")));
        QCOMPARE(lines.at(2), QStringLiteral("Session: X11"));
        QCOMPARE(lines.at(3), QStringLiteral("Packaging: native"));
        QCOMPARE(lines.at(4), QStringLiteral("Log: ") + logFilePath());
        QCOMPARE(lines.at(5), QStringLiteral("Qt platform plugin: xcb"));

        // Two monitors on one wide X screen: a count line, then one indented line each.
        QCOMPARE(lines.at(6), QStringLiteral("Screens: 2"));
        const QRegularExpression screenLine(
            QStringLiteral(R"(^  \S+: 1280x800 at (0|1280),0, scale 1, \d+ Hz( \(primary\))?$)"));
        int primaries = 0;
        for (int i = 7; i <= 8; ++i) {
            QVERIFY2(screenLine.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
            primaries += lines.at(i).endsWith(QStringLiteral(" (primary)")) ? 1 : 0;
        }
        QCOMPARE(primaries, 1);

        QVERIFY(lines.at(9).startsWith(QStringLiteral("Appearance: style ")));
        // No Secret Service in this test: the keychain's own reason is reported.
        QVERIFY(lines.at(10).startsWith(QStringLiteral("Keychain: ")));
        QVERIFY(lines.at(10) != QStringLiteral("Keychain: available"));
        QVERIFY(lines.at(11) == QStringLiteral("System tray: not available"));
        QCOMPARE(lines.at(12), QStringLiteral("Capture: X11 (shared memory)"));
        QCOMPARE(lines.at(13), QStringLiteral("Hotkeys: X11"));
        QCOMPARE(lines.at(14), QStringLiteral("Settings: ") + QSettings().fileName());
        QCOMPARE(lines.size(), 15);
    }

    void desktopLineOnlyWhenKnown()
    {
        qputenv("XDG_CURRENT_DESKTOP", "openbox");
        QVERIFY(diagnosticsReport().contains(QStringLiteral("\nDesktop: openbox\nScreens: ")));
        qunsetenv("XDG_CURRENT_DESKTOP");
        QVERIFY(!diagnosticsReport().contains(QStringLiteral("Desktop:")));
    }

    void dialogCopiesTheReportAsBuilt()
    {
        DiagnosticsDialog dialog;
        QSignalSpy completed(&dialog, &DiagnosticsDialog::reportCompleted);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Capturo Diagnostics"));
        auto *text = dialog.findChild<QPlainTextEdit *>(QStringLiteral("reportText"));
        QVERIFY(text && text->isReadOnly());
        QCOMPARE(text->lineWrapMode(), QPlainTextEdit::NoWrap);
        // The dialog opens without waiting for the keychain, which answers later.
        QVERIFY(text->toPlainText().contains(QStringLiteral("\nKeychain: checking\u2026\n")));
        const QString opened = text->toPlainText();

        // The report is a snapshot: a change afterwards does not reach the open dialog.
        qputenv("XDG_CURRENT_DESKTOP", "changed-meanwhile");
        QVERIFY(completed.wait(35000));
        QCOMPARE(completed.size(), 1);
        QCOMPARE(text->toPlainText(), dialog.report());
        const QStringList before = opened.split(QLatin1Char('\n'));
        const QStringList after = dialog.report().split(QLatin1Char('\n'));
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < before.size(); ++i) {
            if (before.at(i).startsWith(QStringLiteral("Keychain: ")))
                QVERIFY2(!after.at(i).contains(QStringLiteral("checking")),
                         qPrintable(after.at(i)));
            else
                QCOMPARE(after.at(i), before.at(i));
        }

        auto *copy = dialog.findChild<QPushButton *>(QStringLiteral("copyButton"));
        QVERIFY(copy);
        copy->click();
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), dialog.report());
        QVERIFY(QGuiApplication::clipboard()->text().endsWith(QLatin1Char('\n')));
        QVERIFY(!dialog.report().contains(QStringLiteral("changed-meanwhile")));
        qunsetenv("XDG_CURRENT_DESKTOP");

        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    void aKeychainCheckAnswersExactlyOnce()
    {
        // A check that gives up before the keychain answers still answers once, and the job it
        // started finishes later without a second answer (or a freed job in use).
        QObject context;
        QStringList answers;
        checkKeychain(
            &context, [&answers](const QString &status) { answers.append(status); }, 0);
        QString later;
        checkKeychain(&context, [&later](const QString &status) { later = status; });
        QTRY_VERIFY_WITH_TIMEOUT(!later.isEmpty(), 35000);
        QTRY_VERIFY(!answers.isEmpty());
        QCOMPARE(answers.size(), 1);
        QVERIFY(!answers.constFirst().isEmpty());

        // A context that is gone gets no call at all.
        bool called = false;
        auto gone = std::make_unique<QObject>();
        checkKeychain(
            gone.get(), [&called](const QString &) { called = true; }, 0);
        gone.reset();
        later.clear();
        checkKeychain(&context, [&later](const QString &status) { later = status; });
        QTRY_VERIFY_WITH_TIMEOUT(!later.isEmpty(), 35000);
        QVERIFY(!called);
    }
};

int main(int argc, char *argv[])
{
    // Split the one wide X screen into two monitors before Qt reads the screen layout.
    QProcess::execute(QStringLiteral("xrandr"),
                      {QStringLiteral("--setmonitor"), QStringLiteral("LEFT"),
                       QStringLiteral("1280/338x800/211+0+0"), QStringLiteral("screen")});
    QProcess::execute(QStringLiteral("xrandr"),
                      {QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"),
                       QStringLiteral("1280/338x800/211+1280+0"), QStringLiteral("none")});
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrane"));
    QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
    QApplication app(argc, argv);
    DiagnosticsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Diagnostics.moc"
