#include "shell/MainWindow.h"

using namespace capturo;

class MainWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonsBecomeCommands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::newRow("region") << "capture-region" << int(Command::Capture) << 0;
        QTest::newRow("screen") << "capture-screen" << int(Command::Capture) << 1;
        QTest::newRow("all screens") << "capture-all-screens" << int(Command::Capture) << 2;
        QTest::newRow("window") << "capture-window" << int(Command::Capture) << 3;
        QTest::newRow("last region") << "capture-last-region" << int(Command::Capture) << 4;
        QTest::newRow("open image") << "openImage" << int(Command::Edit) << 0;
        QTest::newRow("history") << "history" << int(Command::History) << 0;
        QTest::newRow("settings") << "settings" << int(Command::Settings) << 0;
        QTest::newRow("quit") << "quit" << int(Command::Quit) << 0;
    }

    void buttonsBecomeCommands()
    {
        QFETCH(QString, button);
        QFETCH(int, kind);
        QFETCH(int, mode);
        MainWindow window(false);
        QSignalSpy spy(&window, &MainWindow::commandRequested);
        auto *push = window.findChild<QPushButton *>(button);
        QVERIFY(push);
        push->click();
        QCOMPARE(spy.size(), 1);
        Command expected;
        expected.kind = Command::Kind(kind);
        expected.mode = CaptureMode(mode);
        QCOMPARE(spy.at(0).at(0).value<Command>(), expected);
    }

    void layoutMatchesTheLauncher()
    {
        MainWindow window(false);
        QCOMPARE(window.windowTitle(), QStringLiteral("Capturo"));
        QCOMPARE(window.minimumWidth(), 460);
        auto *grid = window.findChild<QGridLayout *>();
        QVERIFY(grid);
        const QStringList expected{QStringLiteral("Region"),      QStringLiteral("Current screen"),
                                   QStringLiteral("All screens"), QStringLiteral("Window"),
                                   QStringLiteral("Last region"), QStringLiteral("Open Image…")};
        for (int i = 0; i < expected.size(); ++i) {
            auto *button =
                qobject_cast<QPushButton *>(grid->itemAtPosition(i / 3, i % 3)->widget());
            QVERIFY(button);
            QCOMPARE(button->text(), expected.at(i));
            QVERIFY(button->minimumHeight() >= 40);
        }
        auto *status = window.findChild<QLabel *>(QStringLiteral("status"));
        QCOMPARE(status->text(), QStringLiteral("Unknown session · capture via offscreen (Qt)"));
        window.setStatusText(QStringLiteral("Saved as shot.png."));
        QCOMPARE(window.statusText(), QStringLiteral("Saved as shot.png."));
    }

    void closingHidesOnlyWithATray()
    {
        MainWindow withTray(true);
        withTray.show();
        QVERIFY(QTest::qWaitForWindowExposed(&withTray));
        QVERIFY(!withTray.close());
        QVERIFY(!withTray.isVisible());
        withTray.showAndActivate();
        QVERIFY(withTray.isVisible());

        MainWindow withoutTray(false);
        withoutTray.show();
        QVERIFY(withoutTray.close());
        QVERIFY(!withoutTray.isVisible());
    }

    void showAndActivateRestoresAMinimisedWindow()
    {
        MainWindow window(false);
        window.showMinimized();
        QVERIFY(window.windowState() & Qt::WindowMinimized);
        window.showAndActivate();
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
