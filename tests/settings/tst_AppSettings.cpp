#include "core/ProductConstants.h"
#include "settings/AppSettings.h"
#include "settings/ImageFormat.h"

#include "support/TestEnvironment.h"

using namespace capturo;

namespace {

// A fresh ini file for every call, so that no test sees another's values.
QString freshIniPath()
{
    static int counter = 0;
    const QString dir = QDir(test::testRoot()).filePath(QStringLiteral("settings"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("store-%1.ini").arg(++counter));
    QFile::remove(path);
    return path;
}

// The store a user might have written by hand (or an older version of the program).
QString iniWithText(const QByteArray &text)
{
    const QString path = freshIniPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text);
    return path;
}

// One field of the settings by a short name, in a form QCOMPARE can show.
QVariant field(const AppSettings &s, const QString &name)
{
    if (name == u"saveToDisk")
        return s.saveToDisk;
    if (name == u"copyImageToClipboard")
        return s.copyImageToClipboard;
    if (name == u"checkForUpdates")
        return s.checkForUpdates;
    if (name == u"saveDirectory")
        return s.saveDirectory;
    if (name == u"fileNameTemplate")
        return s.fileNameTemplate;
    if (name == u"imageFormat")
        return imageFormatName(s.imageFormat);
    if (name == u"jpegQuality")
        return s.jpegQuality;
    if (name == u"textLanguage")
        return s.textLanguage;
    if (name == u"color")
        return s.annotateStyle.color;
    if (name == u"size")
        return s.annotateStyle.size;
    if (name == u"lastRegion")
        return s.lastRegion;
    if (name == u"addressing")
        return s.storage.addressing;
    if (name == u"endpoint")
        return s.storage.endpoint;
    if (name == u"folderId")
        return s.tetherly.folderId;
    if (name.startsWith(u"hotkey/")) {
        const auto mode = captureModeFromName(name.mid(7));
        return s.hotkeys.value(*mode).toString(QKeySequence::PortableText);
    }
    if (name.startsWith(u"action/")) {
        const auto mode = captureModeFromName(name.mid(7));
        return s.hotkeyActions.contains(*mode) ? outputActionName(s.hotkeyActions.value(*mode))
                                               : QStringLiteral("(none)");
    }
    qFatal("unknown field %s", qPrintable(name));
}

AppSettings everythingChanged()
{
    AppSettings s;
    s.saveToDisk = false;
    s.copyImageToClipboard = true;
    s.uploadAfterCapture = false;
    s.showNotifications = false;
    s.saveDirectory = QStringLiteral("/data/Bilder, Ü/shots");
    s.fileNameTemplate = QStringLiteral("shot %Y-%m 100%% \"x\"");
    s.imageFormat = ImageFormat::WebP;
    s.jpegQuality = 42;
    s.openEditor = true;
    s.textLanguage = QStringLiteral("chi_sim+eng");
    s.annotateStyle.color = QColor(10, 11, 12);
    s.annotateStyle.size = 3;
    s.lastRegion = QRect(-1920, -40, 800, 600);
    s.hotkeys[CaptureMode::Region] = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R);
    s.hotkeys[CaptureMode::Window] = QKeySequence();
    s.hotkeys[CaptureMode::LastRegion] = QKeySequence(QStringLiteral("Ctrl+K, Ctrl+,"));
    s.hotkeyActions.insert(CaptureMode::Region, OutputAction::Upload);
    s.hotkeyActions.insert(CaptureMode::Screen, OutputAction::Edit);
    s.storage.endpoint = QStringLiteral("https://s3.example.test:9000");
    s.storage.region = QStringLiteral("eu-central-1");
    s.storage.bucket = QStringLiteral("shots");
    s.storage.accessKeyId = QStringLiteral("AKIDEXAMPLE");
    s.storage.publicBaseUrl = QStringLiteral("https://cdn.example.test/shots");
    s.storage.pathTemplate = QStringLiteral("team/%Y/");
    s.storage.addressing = QStringLiteral("virtual-host");
    s.storage.canDelete = false;
    s.storage.manageUrl = QStringLiteral("https://manage.example.test/?a=1&b=2");
    s.tetherly.enabled = false;
    s.tetherly.apiBaseUrl = QStringLiteral("https://links.example.test/api");
    s.tetherly.domain = QStringLiteral("ln.example.test");
    s.tetherly.folderId = (qint64(1) << 40) + 3;
    s.tetherly.manageUrl = QStringLiteral("https://links.example.test/folders/3");
    s.checkForUpdates = false;
    s.skippedVersion = QStringLiteral("0.2.0");
    s.onboardingDone = true;
    return s;
}

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyStoreGivesDefaults()
    {
        QSettings store(freshIniPath(), QSettings::IniFormat);
        const AppSettings s = AppSettings::load(store);

        QCOMPARE(s, AppSettings());
        QVERIFY(s.saveToDisk);
        QVERIFY(!s.copyImageToClipboard);
        QVERIFY(s.uploadAfterCapture);
        QVERIFY(s.showNotifications);
        QCOMPARE(s.saveDirectory, QDir::homePath() + QStringLiteral("/Pictures/Capturo"));
        QCOMPARE(s.fileNameTemplate, QStringLiteral("Capturo_%Y-%m-%d_%H-%M-%S"));
        QCOMPARE(s.imageFormat, ImageFormat::Png);
        QCOMPARE(s.jpegQuality, 90);
        QVERIFY(!s.openEditor);
        QCOMPARE(s.textLanguage, QStringLiteral("eng"));
        QCOMPARE(s.annotateStyle.color, QColor(239, 68, 68));
        QCOMPARE(s.annotateStyle.color.alpha(), 255);
        QCOMPARE(s.annotateStyle.size, 1);
        QVERIFY(s.lastRegion.isNull());

        const QList<std::pair<CaptureMode, QString>> hotkeys = {
            {CaptureMode::Region, QStringLiteral("Print")},
            {CaptureMode::Screen, QStringLiteral("Shift+Print")},
            {CaptureMode::AllScreens, QStringLiteral("Ctrl+Shift+Print")},
            {CaptureMode::Window, QStringLiteral("Alt+Print")},
            {CaptureMode::LastRegion, QStringLiteral("Ctrl+Print")},
        };
        QCOMPARE(s.hotkeys.size(), hotkeys.size());
        for (const auto &[mode, text] : hotkeys)
            QCOMPARE(s.hotkeys.value(mode).toString(QKeySequence::PortableText), text);
        QVERIFY(s.hotkeyActions.isEmpty());

        QCOMPARE(QUrl(s.storage.endpoint).scheme(), QStringLiteral("https"));
        QCOMPARE(s.storage.endpoint, QString::fromLatin1(product::defaultStorageEndpoint));
        QCOMPARE(s.storage.region, QStringLiteral("us-east-1"));
        QVERIFY(s.storage.bucket.isEmpty());
        QVERIFY(s.storage.accessKeyId.isEmpty());
        QVERIFY(s.storage.publicBaseUrl.isEmpty());
        QCOMPARE(s.storage.pathTemplate, QStringLiteral("%Y/%m/"));
        QCOMPARE(s.storage.addressing, QStringLiteral("path"));
        QVERIFY(s.storage.canDelete);
        QVERIFY(s.storage.manageUrl.isEmpty());

        QVERIFY(s.tetherly.enabled);
        const QUrl api(s.tetherly.apiBaseUrl);
        QCOMPARE(api.scheme(), QStringLiteral("https"));
        QCOMPARE(api.path(), QStringLiteral("/api"));
        QVERIFY(s.tetherly.domain.isEmpty());
        QCOMPARE(s.tetherly.folderId, qint64(0));
        QVERIFY(s.tetherly.manageUrl.isEmpty());

        QVERIFY(s.checkForUpdates);
        QVERIFY(s.skippedVersion.isEmpty());
        QVERIFY(!s.onboardingDone);
    }

    void loadRules_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");

        const QVariant defaultDirectory(
            QString(QDir::homePath() + QStringLiteral("/Pictures/Capturo")));

        QTest::newRow("quality 0 -> 1")
            << QByteArray("[capture]\njpegQuality=0\n") << "jpegQuality" << QVariant(1);
        QTest::newRow("quality 250 -> 100")
            << QByteArray("[capture]\njpegQuality=250\n") << "jpegQuality" << QVariant(100);
        QTest::newRow("quality huge -> 100")
            << QByteArray("[capture]\njpegQuality=99999999999\n") << "jpegQuality" << QVariant(100);
        QTest::newRow("quality text -> default")
            << QByteArray("[capture]\njpegQuality=high\n") << "jpegQuality" << QVariant(90);
        QTest::newRow("quality with blanks")
            << QByteArray("[capture]\njpegQuality=\" 55 \"\n") << "jpegQuality" << QVariant(55);
        QTest::newRow("size 9 -> 4") << QByteArray("[annotate]\nsize=9\n") << "size" << QVariant(4);
        QTest::newRow("size -3 -> 0")
            << QByteArray("[annotate]\nsize=-3\n") << "size" << QVariant(0);
        QTest::newRow("colour by hex") << QByteArray("[annotate]\ncolor=#00ff80\n") << "color"
                                       << QVariant(QColor(0, 255, 128));
        QTest::newRow("colour by name")
            << QByteArray("[annotate]\ncolor=navy\n") << "color" << QVariant(QColor(0, 0, 128));
        // The store keeps six hex digits, so anything finer would be lost at the next save.
        QTest::newRow("colour with alpha -> opaque") << QByteArray("[annotate]\ncolor=#80ff0000\n")
                                                     << "color" << QVariant(QColor(255, 0, 0));
        QTest::newRow("colour with 16-bit channels -> 8-bit")
            << QByteArray("[annotate]\ncolor=#ffff12340000\n") << "color"
            << QVariant(QColor(255, 18, 0));
        QTest::newRow("colour invalid -> default")
            << QByteArray("[annotate]\ncolor=#12345\n") << "color" << QVariant(QColor(239, 68, 68));
        QTest::newRow("format JPEG in capitals")
            << QByteArray("[capture]\nimageFormat=\"  JPEG \"\n") << "imageFormat"
            << QVariant(QStringLiteral("jpg"));
        QTest::newRow("format webp") << QByteArray("[capture]\nimageFormat=webp\n") << "imageFormat"
                                     << QVariant(QStringLiteral("webp"));
        QTest::newRow("format unknown -> png") << QByteArray("[capture]\nimageFormat=tiff\n")
                                               << "imageFormat" << QVariant(QStringLiteral("png"));
        QTest::newRow("format as number -> png")
            << QByteArray("[capture]\nimageFormat=1\n") << "imageFormat"
            << QVariant(QStringLiteral("png"));
        QTest::newRow("addressing Virtual-Host -> path")
            << QByteArray("[storage]\naddressing=Virtual-Host\n") << "addressing"
            << QVariant(QStringLiteral("path"));
        QTest::newRow("addressing virtual-host")
            << QByteArray("[storage]\naddressing=virtual-host\n") << "addressing"
            << QVariant(QStringLiteral("virtual-host"));
        QTest::newRow("addressing missing") << QByteArray("[storage]\nbucket=b\n") << "addressing"
                                            << QVariant(QStringLiteral("path"));
        QTest::newRow("endpoint stored empty is kept")
            << QByteArray("[storage]\nendpoint=\n") << "endpoint" << QVariant(QString());
        QTest::newRow("folder id -5 -> 0")
            << QByteArray("[tetherly]\nfolderId=-5\n") << "folderId" << QVariant(qint64(0));
        QTest::newRow("folder id beyond 32 bits")
            << QByteArray("[tetherly]\nfolderId=9007199254740993\n") << "folderId"
            << QVariant(qint64(9007199254740993LL));
        QTest::newRow("folder id text -> 0")
            << QByteArray("[tetherly]\nfolderId=seven\n") << "folderId" << QVariant(qint64(0));
        QTest::newRow("save directory of blanks -> default")
            << QByteArray("[capture]\nsaveDirectory=\"   \"\n") << "saveDirectory"
            << defaultDirectory;
        QTest::newRow("save directory with unquoted comma")
            << QByteArray("[capture]\nsaveDirectory=/srv/a, b\n") << "saveDirectory"
            << QVariant(QStringLiteral("/srv/a, b"));
        QTest::newRow("template empty -> default")
            << QByteArray("[capture]\nfileNameTemplate=\n") << "fileNameTemplate"
            << QVariant(QStringLiteral("Capturo_%Y-%m-%d_%H-%M-%S"));
        QTest::newRow("text language with blanks")
            << QByteArray("[capture]\ntextLanguage=\" deu \"\n") << "textLanguage"
            << QVariant(QStringLiteral("deu"));
        QTest::newRow("text language empty -> English")
            << QByteArray("[capture]\ntextLanguage=\n") << "textLanguage"
            << QVariant(QStringLiteral("eng"));
        QTest::newRow("bool garbage -> default")
            << QByteArray("[capture]\nsaveToDisk=banana\n") << "saveToDisk" << QVariant(true);
        QTest::newRow("bool false")
            << QByteArray("[capture]\nsaveToDisk=false\n") << "saveToDisk" << QVariant(false);
        QTest::newRow("bool 1") << QByteArray("[capture]\ncopyImageToClipboard=1\n")
                                << "copyImageToClipboard" << QVariant(true);
        QTest::newRow("bool TRUE") << QByteArray("[capture]\ncopyImageToClipboard=TRUE\n")
                                   << "copyImageToClipboard" << QVariant(true);
        QTest::newRow("updates off")
            << QByteArray("[updates]\ncheck=false\n") << "checkForUpdates" << QVariant(false);
        QTest::newRow("region normalised")
            << QByteArray("[capture]\nlastRegion=@Rect(100 50 -40 -20)\n") << "lastRegion"
            << QVariant(QRect(60, 30, 40, 20));
        QTest::newRow("region not a rectangle -> null")
            << QByteArray("[capture]\nlastRegion=10 20 30 40\n") << "lastRegion"
            << QVariant(QRect());
        QTest::newRow("window hotkey empty disables")
            << QByteArray("[hotkeys]\nwindow=\n") << "hotkey/window" << QVariant(QString());
        QTest::newRow("window hotkey missing keeps default")
            << QByteArray("[hotkeys]\nregion=F9\n") << "hotkey/window"
            << QVariant(QStringLiteral("Alt+Print"));
        QTest::newRow("region hotkey replaced")
            << QByteArray("[hotkeys]\nregion=Ctrl+Alt+R\n") << "hotkey/region"
            << QVariant(QStringLiteral("Ctrl+Alt+R"));
        QTest::newRow("two-chord hotkey")
            << QByteArray("[hotkeys]\nregion=\"Ctrl+K, Ctrl+C\"\n") << "hotkey/region"
            << QVariant(QStringLiteral("Ctrl+K, Ctrl+C"));
        QTest::newRow("unknown key name keeps default")
            << QByteArray("[hotkeys]\nscreen=Hyper+Banana\n") << "hotkey/screen"
            << QVariant(QStringLiteral("Shift+Print"));
        QTest::newRow("action save-as ignored")
            << QByteArray("[hotkeyActions]\nregion=save-as\n") << "action/region"
            << QVariant(QStringLiteral("(none)"));
        QTest::newRow("action default ignored")
            << QByteArray("[hotkeyActions]\nregion=default\n") << "action/region"
            << QVariant(QStringLiteral("(none)"));
        QTest::newRow("action upload taken")
            << QByteArray("[hotkeyActions]\nregion=upload\n") << "action/region"
            << QVariant(QStringLiteral("upload"));
        QTest::newRow("action name in capitals with blanks")
            << QByteArray("[hotkeyActions]\nwindow=\" Copy \"\n") << "action/window"
            << QVariant(QStringLiteral("copy"));
        QTest::newRow("action unknown ignored")
            << QByteArray("[hotkeyActions]\nscreen=print\n") << "action/screen"
            << QVariant(QStringLiteral("(none)"));
    }

    void loadRules()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);

        QSettings store(iniWithText(ini), QSettings::IniFormat);
        QCOMPARE(store.status(), QSettings::NoError);
        QCOMPARE(::field(AppSettings::load(store), field), expected);
    }

    void damagedValuesFallBackOneByOne()
    {
        QSettings store(iniWithText("[capture]\n"
                                    "saveToDisk=@Invalid()\n"
                                    "jpegQuality=@Rect(1 2 3 4)\n"
                                    "imageFormat=jpeg\n"
                                    "lastRegion=@Size(3 4)\n"
                                    "[annotate]\ncolor=@ByteArray(#0000ff)\nsize=2\n"),
                        QSettings::IniFormat);
        const AppSettings s = AppSettings::load(store);
        QVERIFY(s.saveToDisk);
        QCOMPARE(s.jpegQuality, 90);
        QVERIFY(s.lastRegion.isNull());
        QCOMPARE(s.imageFormat, ImageFormat::Jpeg);
        QCOMPARE(s.annotateStyle.color, QColor(Qt::blue));
        QCOMPARE(s.annotateStyle.size, 2);
    }

    void roundTripThroughIniFile()
    {
        const AppSettings saved = everythingChanged();
        const QString path = freshIniPath();
        {
            QSettings store(path, QSettings::IniFormat);
            saved.save(store);
            QCOMPARE(store.status(), QSettings::NoError);
        }
        QVERIFY(QFileInfo::exists(path));

        QSettings store(path, QSettings::IniFormat);
        QCOMPARE(AppSettings::load(store), saved);

        // The stored forms other programs and older versions rely on.
        QCOMPARE(store.value(QStringLiteral("schemaVersion")).toInt(), 1);
        QCOMPARE(store.value(QStringLiteral("capture/imageFormat")).toString(),
                 QStringLiteral("webp"));
        QCOMPARE(store.value(QStringLiteral("annotate/color")).toString(),
                 QStringLiteral("#0a0b0c"));
        QCOMPARE(store.value(QStringLiteral("hotkeys/window")).toString(), QString());
        QCOMPARE(store.value(QStringLiteral("hotkeys/region")).toString(),
                 QStringLiteral("Ctrl+Alt+R"));
        QCOMPARE(store.value(QStringLiteral("hotkeyActions/region")).toString(),
                 QStringLiteral("upload"));
        QCOMPARE(store.value(QStringLiteral("capture/lastRegion")).toRect(),
                 QRect(-1920, -40, 800, 600));
        QCOMPARE(store.value(QStringLiteral("tetherly/folderId")).toLongLong(),
                 (qint64(1) << 40) + 3);
        QCOMPARE(store.value(QStringLiteral("capture/textLanguage")).toString(),
                 QStringLiteral("chi_sim+eng"));

        // Signals carry the value through QVariant.
        QCOMPARE(QVariant::fromValue(saved).value<AppSettings>(), saved);
    }

    void roundTripThroughNativeStore()
    {
        const AppSettings saved = everythingChanged();
        QString fileName;
        {
            QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                            QString::fromLatin1(product::organisationName),
                            QString::fromLatin1(product::applicationName));
            store.clear();
            saved.save(store);
            QCOMPARE(store.status(), QSettings::NoError);
            fileName = store.fileName();
        }
        QVERIFY2(fileName.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + u'/'),
                 qPrintable(fileName));
        QVERIFY(QFileInfo::exists(fileName));

        QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                        QString::fromLatin1(product::organisationName),
                        QString::fromLatin1(product::applicationName));
        QCOMPARE(AppSettings::load(store), saved);
    }

    void formatReadBackIsSavedAsCanonicalName()
    {
        const QString path = iniWithText("[capture]\nimageFormat=\" JPEG \"\n");
        {
            QSettings store(path, QSettings::IniFormat);
            AppSettings::load(store).save(store);
        }
        QSettings store(path, QSettings::IniFormat);
        QCOMPARE(store.value(QStringLiteral("capture/imageFormat")).toString(),
                 QStringLiteral("jpg"));
    }

    void hotkeyActionsBackToDefaultLeaveNoKey()
    {
        const QString path = freshIniPath();
        AppSettings s;
        s.hotkeyActions.insert(CaptureMode::Region, OutputAction::Upload);
        s.hotkeyActions.insert(CaptureMode::Window, OutputAction::Copy);
        s.hotkeyActions.insert(CaptureMode::Screen, OutputAction::Default);
        {
            QSettings store(path, QSettings::IniFormat);
            s.save(store);
            store.beginGroup(QStringLiteral("hotkeyActions"));
            QCOMPARE(store.childKeys(),
                     QStringList({QStringLiteral("region"), QStringLiteral("window")}));
        }

        s.hotkeyActions[CaptureMode::Region] = OutputAction::Default;
        s.hotkeyActions.remove(CaptureMode::Window);
        s.hotkeyActions.insert(CaptureMode::LastRegion, OutputAction::Save);
        {
            QSettings store(path, QSettings::IniFormat);
            s.save(store);
        }
        QSettings store(path, QSettings::IniFormat);
        store.beginGroup(QStringLiteral("hotkeyActions"));
        QCOMPARE(store.childKeys(), QStringList({QStringLiteral("last-region")}));
        store.endGroup();
        const QMap<CaptureMode, OutputAction> expected{
            {CaptureMode::LastRegion, OutputAction::Save}};
        QCOMPARE(AppSettings::load(store).hotkeyActions, expected);
    }

    void onboardingRule_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("expected");

        QTest::newRow("empty store") << QByteArray() << false;
        QTest::newRow("older installation without the key")
            << QByteArray("[General]\nschemaVersion=1\n[capture]\nsaveToDisk=true\n") << true;
        QTest::newRow("not done") << QByteArray("[General]\nschemaVersion=1\n"
                                                "[onboarding]\ndone=false\n")
                                  << false;
        QTest::newRow("done without schema version")
            << QByteArray("[onboarding]\ndone=true\n") << true;
        QTest::newRow("damaged value falls back to the schema rule")
            << QByteArray("[General]\nschemaVersion=1\n[onboarding]\ndone=maybe\n") << true;
        QTest::newRow("only other keys") << QByteArray("[capture]\nsaveToDisk=false\n") << false;
    }

    void onboardingRule()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, expected);
        QSettings store(iniWithText(ini), QSettings::IniFormat);
        QCOMPARE(AppSettings::load(store).onboardingDone, expected);
    }

    void imageFormatNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ImageFormat>("fallback");
        QTest::addColumn<ImageFormat>("expected");

        QTest::newRow("png") << "png" << ImageFormat::WebP << ImageFormat::Png;
        QTest::newRow("jpg") << "jpg" << ImageFormat::Png << ImageFormat::Jpeg;
        QTest::newRow("jpeg") << "jpeg" << ImageFormat::Png << ImageFormat::Jpeg;
        QTest::newRow("capitals and blanks") << " WebP\t" << ImageFormat::Png << ImageFormat::WebP;
        QTest::newRow("suffix with dot is unknown")
            << ".png" << ImageFormat::Jpeg << ImageFormat::Jpeg;
        QTest::newRow("empty") << "" << ImageFormat::WebP << ImageFormat::WebP;
        QTest::newRow("gif") << "gif" << ImageFormat::Jpeg << ImageFormat::Jpeg;
    }

    void imageFormatNames()
    {
        QFETCH(QString, text);
        QFETCH(ImageFormat, fallback);
        QFETCH(ImageFormat, expected);
        QCOMPARE(imageFormatFromName(text, fallback), expected);
        // Every name written reads back as the same format.
        QCOMPARE(imageFormatFromName(imageFormatName(expected), fallback), expected);
    }

    void outOfRangeFormatIsNamedPng()
    {
        QCOMPARE(imageFormatName(static_cast<ImageFormat>(7)), QStringLiteral("png"));
    }
};

QTEST_MAIN(TestAppSettings)
#include "tst_AppSettings.moc"
