// The whole program updating itself on a real X server. A running instance, told by
// APPIMAGE/APPDIR that it runs from an AppImage, checks a loopback manifest when asked, shows the
// dialog, downloads and verifies the new file, swaps it in place of the program file and quits; the
// waiting shell then starts the new file in the background. A damaged download leaves the program
// file alone. Set CAPTURO_SCREENSHOT_DIR to keep pictures of the dialog for a look by eye.
#include "core/Appearance.h"
#include "core/CommandWire.h"
#include "core/SingleInstance.h"
#include "support/DesktopDriver.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/UpdateServer.h"
#include "support/WindowPaintWatcher.h"
#include "update/UpdateInfo.h"

#include <QtTest>

using capturo::test::UpdateServer;

namespace {

const std::string dialogTitle = "Capturo Update";

QByteArray sumOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void keepScreenshot(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name);
}

// Pixels of the picture within a small distance of a colour.
int pixelsNear(const QImage &image, const QColor &colour, int tolerance = 24)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace

class UpdateEndToEndTest : public QObject
{
    Q_OBJECT

private:
    UpdateServer m_server;
    QProcess m_instance;
    capturo::test::WindowPaintWatcher m_windows;
    QString m_root;
    QString m_programFile;
    QByteArray m_oldProgram;

    QString downloadFolder() const
    {
        return qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Ostrane/Capturo/updates");
    }

    // The program file the instance believes it runs from: a copy of a small program.
    [[nodiscard]] bool placeOldProgram()
    {
        m_programFile = m_root + QStringLiteral("/Capturo-x86_64.AppImage");
        QFile::remove(m_programFile);
        if (!QFile::copy(QStringLiteral("/bin/true"), m_programFile))
            return false;
        m_oldProgram = readAll(m_programFile);
        return !m_oldProgram.isEmpty();
    }

    void startInstance(const QString &manifestPath)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("APPIMAGE"), m_programFile);
        // The real AppImage runtime mounts the image and names the mount APPDIR; the program
        // under test lies in the build tree (the launcher in bin, the program beside it in
        // libexec), so the build tree is the mount here.
        environment.insert(
            QStringLiteral("APPDIR"),
            QFileInfo(QFileInfo(capturo::test::capturoBinary()).absolutePath()).absolutePath());
        environment.insert(QStringLiteral("CAPTURO_UPDATE_MANIFEST_URL"),
                           m_server.url(manifestPath).toString());
        environment.insert(QStringLiteral("CAPTURO_HOTKEY_BACKEND"), QStringLiteral("none"));
        m_instance.setProcessEnvironment(environment);
        m_instance.setProcessChannelMode(QProcess::ForwardedChannels);
        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
    }

    // Asks the running instance for a manual check over its instance channel, the way the tray
    // menu's entry reaches the controller as a command, and waits for the dialog to be painted.
    [[nodiscard]] std::optional<QRect> openDialog()
    {
        m_windows.forget();
        capturo::Command check;
        check.kind = capturo::Command::CheckUpdates;
        if (!capturo::SingleInstance::send(capturo::instanceServerAddress(),
                                           capturo::encodeCommand(check), 3000)) {
            qWarning("the running instance did not take the command");
            return std::nullopt;
        }
        const auto match = [](const capturo::test::WindowPaintWatcher::Window &window) {
            return !window.overrideRedirect && window.title == dialogTitle;
        };
        if (!m_windows.waitPainted(match, 15000) || !m_windows.waitFocused(dialogTitle, 5000)) {
            qWarning("no update dialog: %s", m_windows.describe().c_str());
            return std::nullopt;
        }
        const QList<QByteArray> ids =
            capturo::test::visibleWindows(QStringLiteral("^Capturo Update$"));
        if (ids.size() != 1) {
            qWarning("%d visible update dialogs", int(ids.size()));
            return std::nullopt;
        }
        return clientArea(ids.first());
    }

    // Where the window's own pixels are on the screen, without the frame around them.
    static std::optional<QRect> clientArea(const QByteArray &window)
    {
        QByteArray out;
        if (capturo::test::runProgram(QStringLiteral("xwininfo"),
                                      {QStringLiteral("-id"), QString::fromLatin1(window)},
                                      &out) != 0)
            return std::nullopt;
        QHash<QByteArray, int> values;
        for (const QByteArray &line : out.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                values.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed().toInt());
        }
        return QRect(values.value("Absolute upper-left X"), values.value("Absolute upper-left Y"),
                     values.value("Width"), values.value("Height"));
    }

    static QImage grab(const QRect &area)
    {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage();
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("xdotool");
        CAPTURO_REQUIRE_PROGRAM("xwininfo");
        QVERIFY2(m_windows.problem().empty(), m_windows.problem().c_str());
        m_root = capturo::test::testRoot();
        QVERIFY(m_server.listen());
        capturo::test::markOnboardingDone();
    }

    void cleanup()
    {
        if (m_instance.state() != QProcess::NotRunning) {
            (void)capturo::test::runCapturo({QStringLiteral("quit")});
            if (!m_instance.waitForFinished(10000))
                m_instance.kill();
        }
    }

    // A download whose checksum is off is reported in the error colour; the program file stays
    // as it was and nothing is left of the download.
    void aDamagedDownloadChangesNothing()
    {
        QVERIFY(placeOldProgram());
        const QByteArray offered = "#!/bin/sh\nexit 0\n";
        const QJsonObject manifest{
            {QStringLiteral("version"), QStringLiteral("0.2.0")},
            {QStringLiteral("page"), QStringLiteral("https://ostrane.example/capturo/0.2.0")},
            {QStringLiteral("files"),
             QJsonObject{
                 {QStringLiteral("linux-x86_64"),
                  QJsonObject{
                      {QStringLiteral("url"),
                       m_server.url(QStringLiteral("/damaged/Capturo.AppImage")).toString()},
                      {QStringLiteral("sha256"), QString::fromLatin1(sumOf(offered + "x"))}}}}}};
        m_server.setRoute(QStringLiteral("/damaged.json"),
                          UpdateServer::Route::json(QJsonDocument(manifest).toJson()));
        m_server.setRoute(QStringLiteral("/damaged/Capturo.AppImage"),
                          UpdateServer::Route::file(offered));

        startInstance(QStringLiteral("/damaged.json"));
        QVERIFY(m_windows.waitPainted("Capturo", 15000));
        const std::optional<QRect> dialog = openDialog();
        QVERIFY(dialog);
        const QColor error = capturo::statusColor(capturo::StatusError);
        const QImage offering = grab(*dialog);
        keepScreenshot(offering, QStringLiteral("update-offered.png"));
        QCOMPARE(pixelsNear(offering, error), 0);

        const int failures = capturo::test::capturoLog().count(QStringLiteral("damaged"));
        QVERIFY(capturo::test::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(capturo::test::waitForLog(
            QStringLiteral("The download is damaged (its checksum does not match). Try again "
                           "later."),
            failures));
        // The text is drawn in the program's error colour.
        QImage failed;
        QVERIFY(QTest::qWaitFor(
            [&] {
                failed = grab(*dialog);
                return pixelsNear(failed, error) >= 20;
            },
            5000));
        keepScreenshot(failed, QStringLiteral("update-damaged.png"));

        QCOMPARE(readAll(m_programFile), m_oldProgram);
        QVERIFY(!QFileInfo::exists(m_programFile + QStringLiteral(".new")));
        QCOMPARE(QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(m_instance.state(), QProcess::Running);
    }

    void installsAndStartsTheNewVersion()
    {
        QVERIFY(placeOldProgram());
        const QString record = m_root + QStringLiteral("/started-with.txt");
        // The new version records how it was started. Padding makes the download last long
        // enough for the progress to show.
        QByteArray offered =
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toLocal8Bit() + "'\nexit 0\n";
        offered += '#' + QByteArray(256 * 1024, 'x') + '\n';
        UpdateServer::Route trickle = UpdateServer::Route::file(offered);
        trickle.chunkSize = 16 * 1024;
        trickle.chunkIntervalMs = 80;
        m_server.setRoute(QStringLiteral("/0.2.0/Capturo-x86_64.AppImage"), trickle);
        const QJsonObject manifest{
            {QStringLiteral("version"), QStringLiteral("v0.2.0")},
            {QStringLiteral("released"), QStringLiteral("2025-06-02")},
            {QStringLiteral("notes"),
             QStringLiteral(
                 "## What's new\n\n- **Faster** region captures\n- Upload history "
                 "search\n\n[Full release notes](https://ostrane.example/capturo/0.2.0)")},
            {QStringLiteral("page"), QStringLiteral("https://ostrane.example/capturo/0.2.0")},
            {QStringLiteral("files"),
             QJsonObject{
                 {QStringLiteral("linux-x86_64"),
                  QJsonObject{
                      {QStringLiteral("url"),
                       m_server.url(QStringLiteral("/0.2.0/Capturo-x86_64.AppImage")).toString()},
                      {QStringLiteral("sha256"), QString::fromLatin1(sumOf(offered))},
                      {QStringLiteral("size"), offered.size()}}}}}};
        m_server.setRoute(QStringLiteral("/latest.json"),
                          UpdateServer::Route::json(QJsonDocument(manifest).toJson()));

        startInstance(QStringLiteral("/latest.json"));
        QVERIFY(m_windows.waitPainted("Capturo", 15000));
        const std::optional<QRect> dialog = openDialog();
        QVERIFY(dialog);
        keepScreenshot(grab(*dialog), QStringLiteral("update-notes.png"));

        QVERIFY(capturo::test::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        // Halfway through, the dialog shows a bar filled in the highlight colour.
        const QString path = QStringLiteral("/0.2.0/Capturo-x86_64.AppImage");
        QVERIFY(
            QTest::qWaitFor([&] { return m_server.bytesSent(path) > offered.size() / 2; }, 15000));
        const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
        QImage downloading;
        QVERIFY(QTest::qWaitFor(
            [&] {
                downloading = grab(*dialog);
                return pixelsNear(downloading, highlight, 40) >= 100;
            },
            5000));
        keepScreenshot(downloading, QStringLiteral("update-downloading.png"));

        QVERIFY(capturo::test::waitForLog(QStringLiteral("Quitting for the update"), 0, 20000));
        QVERIFY(m_instance.waitForFinished(10000));
        QCOMPARE(m_instance.exitCode(), 0);
        QVERIFY(capturo::test::capturoLog().contains(QStringLiteral("Downloaded ")));

        // The waiting shell starts the new file once the old process has gone.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }, 10000));
        QCOMPARE(readAll(record), QByteArray("--background\n"));
        QCOMPARE(readAll(m_programFile), offered);
        QVERIFY(QFileInfo(m_programFile).isExecutable());
        QVERIFY(!QFileInfo::exists(m_programFile + QStringLiteral(".new")));
        QCOMPARE(QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(UpdateEndToEndTest)
#include "tst_UpdateEndToEnd.moc"
