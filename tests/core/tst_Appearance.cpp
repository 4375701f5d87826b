#include "core/Appearance.h"

#include "core/PlatformInfo.h"
#include <QLabel>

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

    void secondaryTextIsReadable_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("placeholder");

        // Fusion's light palette: half-transparent text as placeholder, 3.5:1 on its window.
        QTest::newRow("light") << QColor(0xfb, 0xfb, 0xfb) << QColor(Qt::black)
                               << QColor(0, 0, 0, 128);
        QTest::newRow("light grey placeholder")
            << QColor(0xfb, 0xfb, 0xfb) << QColor(0x20, 0x20, 0x20) << QColor(0x87, 0x87, 0x87);
        QTest::newRow("dark") << QColor(0x2a, 0x2a, 0x2a) << QColor(0xf0, 0xf0, 0xf0)
                              << QColor(0xf0, 0xf0, 0xf0, 128);
        QTest::newRow("readable already")
            << QColor(Qt::white) << QColor(Qt::black) << QColor(0x59, 0x59, 0x59);
    }

    void secondaryTextIsReadable()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(QColor, placeholder);
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::PlaceholderText, placeholder);

        const QColor secondary = secondaryTextColor(palette);
        QVERIFY2(contrastRatio(secondary, window) >= 4.5, qPrintable(secondary.name()));
        // Still quieter than the normal text.
        QVERIFY(contrastRatio(secondary, window) < contrastRatio(text, window));

        // What a label with that style draws.
        QLabel label(QStringLiteral("██████"));
        label.setPalette(palette);
        label.setAutoFillBackground(true);
        setSecondaryTextStyle(&label);
        label.resize(label.sizeHint());
        const QImage drawn = label.grab().toImage();
        // The strongest ink on the label is the text colour where the glyphs are solid.
        double strongest = 1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                strongest = std::max(strongest, contrastRatio(drawn.pixelColor(x, y), window));
        QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest)));
        QVERIFY(strongest < contrastRatio(text, window));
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
