#include "settings/StartAtLogin.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>
#include <QTest>

// The autostart entry the program writes names its icon; a desktop must find that icon in the
// hicolor theme of an install, at the small size of a panel and the large one of a menu.
class AutostartIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryIconIsInstalled();
};

void AutostartIcon::entryIconIsInstalled()
{
    QString error;
    QVERIFY2(capturo::setStartAtLogin(true, &error), qPrintable(error));
    QFile entry(capturo::startAtLoginEntryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QString name;
    for (const QByteArray &line : entry.readAll().split('\n')) {
        if (line.startsWith("Icon="))
            name = QString::fromUtf8(line.mid(5));
    }
    QVERIFY2(!name.isEmpty(), "the autostart entry names no icon");

    const QString installed = QStringLiteral(STAGE_DIR "/usr/share/icons");
    QVERIFY2(QFile::exists(installed + QStringLiteral("/hicolor/scalable/apps/") + name +
                           QStringLiteral(".svg")),
             qPrintable(name));
    // Only the theme's description comes from the system, so the icon itself can only be
    // found in the install.
    QTemporaryDir theme;
    QVERIFY(theme.isValid());
    QVERIFY(QDir().mkpath(theme.filePath(QStringLiteral("hicolor"))));
    QVERIFY2(QFile::copy(QStringLiteral("/usr/share/icons/hicolor/index.theme"),
                         theme.filePath(QStringLiteral("hicolor/index.theme"))),
             "the hicolor theme (hicolor-icon-theme) is not installed");
    QIcon::setThemeSearchPaths({theme.path(), installed});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QIcon icon = QIcon::fromTheme(name);
    QVERIFY2(!icon.isNull(), qPrintable(name));
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(256, 256)),
             qPrintable(QStringLiteral("%1 sizes").arg(sizes.size())));
    QCOMPARE(icon.pixmap(48, 48).size(), QSize(48, 48));
}

QTEST_MAIN(AutostartIcon)
#include "tst_AutostartIcon.moc"
