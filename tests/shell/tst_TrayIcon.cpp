#include "settings/AppSettings.h"
#include "shell/TrayIcon.h"

#include <QMenu>

using namespace capturo;

class TrayIconTest : public QObject
{
    Q_OBJECT

private:
    static QStringList entries(const TrayIcon &tray)
    {
        QStringList texts;
        for (QAction *action : tray.menu()->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

private Q_SLOTS:
    void menuEntriesBecomeCommands()
    {
        TrayIcon tray;
        QCOMPARE(tray.systemTrayIcon()->toolTip(), QStringLiteral("Capturo"));
        QCOMPARE(tray.menu(), tray.systemTrayIcon()->contextMenu());
        QCOMPARE(entries(tray),
                 (QStringList{"Region", "Current screen", "All screens", "Window", "Last region",
                              "-", "Open Image in Editor…", "Upload History", "-", "Open Capturo",
                              "Settings…", "Check for Updates…", "-", "Quit Capturo"}));

        QSignalSpy spy(&tray, &TrayIcon::commandRequested);
        const QList<QAction *> actions = tray.menu()->actions();
        const QList<std::pair<int, Command::Kind>> expected{
            {0, Command::Capture},       {4, Command::Capture}, {6, Command::Edit},
            {7, Command::History},       {9, Command::Show},    {10, Command::Settings},
            {11, Command::CheckUpdates}, {13, Command::Quit}};
        for (const auto &[index, kind] : expected) {
            actions.at(index)->trigger();
            QCOMPARE(spy.last().at(0).value<Command>().kind, kind);
        }
        QCOMPARE(spy.at(1).at(0).value<Command>().mode, CaptureMode::LastRegion);
        const Command edit = spy.at(2).at(0).value<Command>();
        QVERIFY(edit.path.isEmpty());
        QCOMPARE(edit.action, OutputAction::Default);
    }

    void clicksOnTheIcon()
    {
        TrayIcon tray;
        QSignalSpy spy(&tray, &TrayIcon::commandRequested);
        Q_EMIT tray.systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        Q_EMIT tray.systemTrayIcon()->activated(QSystemTrayIcon::DoubleClick);
        Q_EMIT tray.systemTrayIcon()->activated(QSystemTrayIcon::Context);
        Q_EMIT tray.systemTrayIcon()->activated(QSystemTrayIcon::MiddleClick);
        QCOMPARE(spy.size(), 2);
        Command region;
        region.kind = Command::Capture;
        QCOMPARE(spy.at(0).at(0).value<Command>(), region);
        QCOMPARE(spy.at(1).at(0).value<Command>().kind, Command::Show);
    }

    // Each capture entry shows the key that starts it, and no key that does not work.
    void captureEntriesShowTheirKeys()
    {
        TrayIcon tray;
        QMenu *menu = tray.menu();
        menu->ensurePolished();
        const int plainWidth = menu->sizeHint().width();

        const AppSettings settings;
        const QMap<CaptureMode, QString> failures{
            {CaptureMode::Window, QStringLiteral("Another app already uses Alt+Print.")}};
        tray.setHotkeys(settings.hotkeys, failures);
        const QList<QAction *> actions = menu->actions();
        for (int i = 0; i < 5; ++i) {
            const CaptureMode mode = allCaptureModes[i];
            QCOMPARE(actions.at(i)->text(), captureModeLabel(mode));
            QCOMPARE(actions.at(i)->shortcut(),
                     mode == CaptureMode::Window ? QKeySequence() : settings.hotkeys.value(mode));
            QVERIFY(actions.at(i)->isShortcutVisibleInContextMenu());
            // A hint, not a shortcut the menu would act on by itself.
            QCOMPARE(actions.at(i)->shortcutContext(), Qt::WidgetShortcut);
        }
        // The keys take room of their own beside the entries.
        QVERIFY(menu->sizeHint().width() > plainWidth);
        if (const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
            !folder.isEmpty()) {
            menu->popup(QPoint(0, 0));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            menu->grab().save(folder +
                              QStringLiteral("/tray-menu-%1x.png").arg(menu->devicePixelRatioF()));
            menu->hide();
        }

        // A key that works again shows again; a mode without a key shows none.
        QMap<CaptureMode, QKeySequence> changed = settings.hotkeys;
        changed.insert(CaptureMode::Region, QKeySequence());
        tray.setHotkeys(changed);
        QCOMPARE(actions.at(0)->shortcut(), QKeySequence());
        QCOMPARE(actions.at(3)->shortcut(), settings.hotkeys.value(CaptureMode::Window));
    }

    void flatpakHasNoUpdateEntry()
    {
        qputenv("FLATPAK_ID", "example.ostrane.Capturo");
        TrayIcon tray;
        qunsetenv("FLATPAK_ID");
        QVERIFY(!entries(tray).contains(QStringLiteral("Check for Updates…")));
    }
};

QTEST_MAIN(TrayIconTest)
#include "tst_TrayIcon.moc"
