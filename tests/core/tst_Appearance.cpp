#include "core/Appearance.h"
#include "core/PlatformInfo.h"

using namespace capturo;

class AppearanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statusColoursFollowThePalette_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("expected");
        const QColor light(240, 240, 240);
        const QColor dark(30, 30, 30);
        const QColor threshold = QColor::fromHsl(0, 0, 128);
        QTest::newRow("light success") << light << 0 << QColor(21, 128, 61);
        QTest::newRow("light warning") << light << 1 << QColor(180, 83, 9);
        QTest::newRow("light error") << light << 2 << QColor(185, 28, 28);
        QTest::newRow("dark success") << dark << 0 << QColor(87, 227, 137);
        QTest::newRow("dark warning") << dark << 1 << QColor(248, 195, 92);
        QTest::newRow("dark error") << dark << 2 << QColor(255, 123, 123);
        QTest::newRow("lightness 128 counts as light") << threshold << 2 << QColor(185, 28, 28);
        QTest::newRow("unknown kind") << light << 3 << QColor();
    }

    void statusColoursFollowThePalette()
    {
        QFETCH(QColor, window);
        QFETCH(int, kind);
        QFETCH(QColor, expected);
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, window);
        QApplication::setPalette(palette);
        QCOMPARE(statusColor(kind), expected);

        QLabel label;
        setStatusStyle(&label, kind);
        QCOMPARE(label.styleSheet(), QStringLiteral("color: %1;").arg(expected.name()));
        clearStatusStyle(&label);
        QVERIFY(label.styleSheet().isEmpty());
    }

    void iconHasEverySizeFromTheTwoDrawings()
    {
        const QIcon icon = applicationIcon();
        QList<int> sizes;
        for (const QSize &size : icon.availableSizes())
            sizes << size.width();
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{16, 20, 22, 24, 32, 40, 48, 64, 96, 128, 256, 512}));
        // The drawing must really be there, not a transparent square.
        const QImage image = icon.pixmap(64, 64).toImage();
        QVERIFY(qAlpha(image.pixel(32, 32)) == 255);
    }

    void appearanceDescribesStyleThemeAndScheme()
    {
        qunsetenv("QT_QPA_PLATFORMTHEME");
        const QString text = appearanceDescription();
        QVERIFY2(text.startsWith(QStringLiteral("style ") + QApplication::style()->name() +
                                 QStringLiteral(", platform theme automatic, colour scheme ")),
                 qPrintable(text));
        qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
        QVERIFY(appearanceDescription().contains(QStringLiteral("platform theme gtk3,")));
        setOwnFusionStyleInstalled(true);
        QVERIFY(appearanceDescription().startsWith(
            QStringLiteral("style Fusion with Capturo's palette, ")));
        setOwnFusionStyleInstalled(false);
    }

    void platformDescriptions()
    {
        // The offscreen platform is neither X11 nor Wayland.
        QCOMPARE(displaySystemName(DisplaySystem::X11), QStringLiteral("X11"));
        QCOMPARE(displaySystemName(DisplaySystem::Wayland), QStringLiteral("Wayland"));
        QCOMPARE(displaySystemName(DisplaySystem(9)), QStringLiteral("Unknown"));
        QCOMPARE(commandName(), QStringLiteral("capturo"));
        QCOMPARE(packagingKind(), PackagingKind::Native);
        qputenv("FLATPAK_ID", "example.ostrane.Capturo");
        QCOMPARE(packagingKind(), PackagingKind::Flatpak);
        qunsetenv("FLATPAK_ID");
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        QCOMPARE(currentDesktop(), QStringLiteral("KDE"));
    }
};

QTEST_MAIN(AppearanceTest)
#include "tst_Appearance.moc"
