// The real program on a headless Plasma desktop (KWin, KDE's portal back end): captures through
// KDE's Screenshot portal compared with the portal's own pictures, a region dragged with the
// seat's pointer, the global shortcuts that KWin's shortcut service keeps, and no wallet asked
// for by a capture that uploads nothing.
#include "support/DesktopDriver.h"
#include "support/FaultServer.h"
#include "support/KeychainWatch.h"
#include "support/PlasmaSession.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/WaylandSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QPainter>
#include <QRandomGenerator>

using namespace capturo;

namespace {

const QString overlay = QStringLiteral("^Capturo capture$");
const QString mainWindow = QStringLiteral("^Capturo$");
// The shortcut group KDE's portal makes for the program: named after the session's token.
const QString shortcutGroup = QStringLiteral("capturo_shortcuts");
// What KDE's wallet shows when a program reads it on an account without a wallet.
const QString walletWizard = QStringLiteral("^KDE Wallet Service$");
// KDE's wallet answers as itself and as the Secret Service.
const QStringList walletServices{QStringLiteral("org.kde.kwalletd5"),
                                 QStringLiteral("org.freedesktop.secrets")};
constexpr int escapeKey = 1;

// Four colours, one a quadrant, on a window that fills the screen: a capture that puts a part
// of the screen in the wrong place shows the wrong colours.
class Pattern : public QWidget
{
public:
    static constexpr QRgb colours[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00};

    Pattern() { setWindowTitle(QStringLiteral("Capturo test pattern")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int w = width() / 2;
        const int h = height() / 2;
        painter.fillRect(0, 0, w, h, QColor(colours[0]));
        painter.fillRect(w, 0, width() - w, h, QColor(colours[1]));
        painter.fillRect(0, h, w, height() - h, QColor(colours[2]));
        painter.fillRect(w, h, width() - w, height() - h, QColor(colours[3]));
    }
};

// Takes a portal request's answer.
class ResponseHandler : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(uint, const QVariantMap &)>;
    ResponseHandler(QObject *parent, Callback callback)
        : QObject(parent)
        , m_callback(std::move(callback))
    {}

public Q_SLOTS:
    void onResponse(uint code, const QVariantMap &results) { m_callback(code, results); }

private:
    Callback m_callback;
};

} // namespace

class PlasmaEndToEndTest : public QObject
{
    Q_OBJECT

private:
    Pattern m_pattern;
    test::FaultServer m_store;
    QProcess m_instance;
    QString m_shots;
    QImage m_reference;

    // The desktop as KDE's Screenshot portal shows it, asked for without a dialog.
    QImage portalScreenshot()
    {
        const QString token =
            QStringLiteral("capturo_test_%1").arg(QRandomGenerator::global()->generate());
        QString sender = QDBusConnection::sessionBus().baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        QString uri;
        bool answered = false;
        QObject receiver;
        auto *handler = new ResponseHandler(&receiver, [&](uint code, const QVariantMap &results) {
            answered = true;
            if (code == 0)
                uri = results.value(QStringLiteral("uri")).toString();
        });
        QDBusConnection::sessionBus().connect(
            QStringLiteral("org.freedesktop.portal.Desktop"), request,
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), handler,
            SLOT(onResponse(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
        call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qWarning("The Screenshot portal refused the call: %s",
                     qPrintable(reply.errorMessage()));
            return {};
        }
        if (!QTest::qWaitFor([&] { return answered; }, 20000) || uri.isEmpty()) {
            qWarning("The Screenshot portal gave no picture");
            return {};
        }
        return QImage(QUrl(uri).toLocalFile()).convertToFormat(QImage::Format_RGB32);
    }

    [[nodiscard]] bool startInstance()
    {
        m_instance.start(test::capturoBinary(), {QStringLiteral("--background")});
        return test::waitForPlasmaWindow(mainWindow, 20000);
    }

    void quitInstance()
    {
        if (m_instance.state() == QProcess::NotRunning)
            return;
        test::runCapturo({QStringLiteral("quit")});
        if (!m_instance.waitForFinished(10000)) {
            m_instance.kill();
            m_instance.waitForFinished();
        }
    }

    // The name of the program's shortcut group, once KWin's shortcut service has it.
    QString programGroup()
    {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                const QStringList groups =
                    test::shortcutComponents().filter(shortcutGroup, Qt::CaseInsensitive);
                if (groups.size() == 1)
                    found = groups.first();
                return !found.isEmpty() || QTest::currentTestFailed();
            },
            15000);
        return found;
    }

    static bool hasWindow(const QString &pattern) { return windowCount(pattern) > 0; }

    static int windowCount(const QString &pattern)
    {
        const QRegularExpression expression(pattern);
        const QList<test::PlasmaWindow> windows = test::plasmaWindows();
        return int(
            std::count_if(windows.cbegin(), windows.cend(), [&](const test::PlasmaWindow &w) {
                return expression.match(w.caption).hasMatch();
            }));
    }

    static qsizetype logCount(const QString &text)
    {
        QFile log(test::capturoLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count(text) : 0;
    }

    QImage newShot(const QStringList &before) const
    {
        const QString name = test::waitForNewPng(m_shots, before);
        return name.isEmpty()
                   ? QImage()
                   : QImage(QDir(m_shots).filePath(name)).convertToFormat(QImage::Format_RGB32);
    }

    static QString firstDifference(const QImage &shot, const QImage &reference)
    {
        if (shot.size() != reference.size())
            return QStringLiteral("%1×%2 instead of %3×%4")
                .arg(shot.width())
                .arg(shot.height())
                .arg(reference.width())
                .arg(reference.height());
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixel(x, y) != reference.pixel(x, y))
                    return QStringLiteral("at (%1, %2): %3 instead of %4")
                        .arg(x)
                        .arg(y)
                        .arg(QColor(shot.pixel(x, y)).name(), QColor(reference.pixel(x, y)).name());
            }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("dbus-monitor");
        QVERIFY2(qEnvironmentVariable("XDG_CURRENT_DESKTOP") == QLatin1String("KDE"),
                 "not in a Plasma session (run-test.sh --display=plasma)");
        m_shots = test::saveShotsLocally();
        // Storage to upload to: any answer will do, as what counts is the wallet being asked.
        QVERIFY(m_store.listen());
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                           QStringLiteral("Capturo"));
        settings.setValue(QStringLiteral("storage/endpoint"), m_store.url().toString());
        settings.setValue(QStringLiteral("storage/region"), QStringLiteral("us-east-1"));
        settings.setValue(QStringLiteral("storage/bucket"), QStringLiteral("shots"));
        settings.setValue(QStringLiteral("storage/accessKeyId"), QStringLiteral("AKIDEXAMPLE"));
        settings.sync();
        // The pointer rests in a corner, where KDE draws it into every shot alike.
        QVERIFY(test::waylandMove(QPointF(1900, 1060)));
        m_pattern.showFullScreen();
        QVERIFY(test::waitForPlasmaWindow(QStringLiteral("^Capturo test pattern$")));
        // KDE's own picture of the screen, before any of the program's windows shows.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                m_reference = portalScreenshot();
                return !m_reference.isNull() &&
                       m_reference.pixel(480, 270) == Pattern::colours[0] &&
                       m_reference.pixel(1440, 810) == Pattern::colours[3];
            }(),
            20000);
    }

    void cleanupTestCase() { quitInstance(); }

    // First: the program starts here with a capture, before any window of its own shows.
    void fullScreenIsThePortalsPicture()
    {
        test::KeychainWatch wallet(walletServices);
        QVERIFY2(wallet.problem().isEmpty(), qPrintable(wallet.problem()));
        const QStringList before = test::pngFiles(m_shots);
        m_instance.start(test::capturoBinary(),
                         {QStringLiteral("capture"), QStringLiteral("screen"),
                          QStringLiteral("--action"), QStringLiteral("save")});
        const QImage shot = newShot(before);
        QVERIFY(!shot.isNull());
        const QString difference = firstDifference(shot, m_reference);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Started and captured without a word to the wallet: no wizard to create one.
        QCOMPARE(wallet.calls(), QStringList());
        QVERIFY(!hasWindow(walletWizard));
        // Without a tray the program shows its main window once the capture is done.
        QVERIFY(test::waitForPlasmaWindow(mainWindow, 20000));
    }

    void regionDraggedWithThePointer()
    {
        const QStringList before = test::pngFiles(m_shots);
        QCOMPARE(test::runCapturo({QStringLiteral("capture"), QStringLiteral("region"),
                                   QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        QVERIFY(test::waitForPlasmaWindow(overlay));
        // Across the middle, where the four colours meet.
        const QRect region(860, 480, 240, 150);
        QVERIFY(test::waylandDrag(region.topLeft(), region.bottomRight()));
        QVERIFY(test::waylandDoubleClick(QRectF(region).center()));
        const QImage shot = newShot(before);
        const QString difference = firstDifference(shot, m_reference.copy(region));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(test::waitForPlasmaWindowGone(overlay));
    }

    void shortcutOpensTheOverlayAndKeepsItsKeysAcrossStarts()
    {
        const QString group = programGroup();
        QVERIFY2(!group.isEmpty(), "the program's shortcut group never appeared");
        QVERIFY(test::invokeShortcut(group, QStringLiteral("region")));
        QVERIFY(test::waitForPlasmaWindow(overlay));
        // A right click with nothing selected leaves the capture.
        QVERIFY(test::waylandRightClick(QPointF(960, 540)));
        QVERIFY(test::waitForPlasmaWindowGone(overlay));

        // The user gives the shortcut a key of their own in the desktop's settings.
        QVERIFY(
            test::assignShortcutKeys(group, QStringLiteral("region"), {QStringLiteral("Meta+F9")}));
        QCOMPARE(test::shortcutKeys(group, QStringLiteral("region")),
                 QStringList{QStringLiteral("Meta+F9")});

        quitInstance();
        QVERIFY(startInstance());
        // The same group, with the user's key, and the shortcut reaches the new process.
        QCOMPARE(programGroup(), group);
        QCOMPARE(test::shortcutKeys(group, QStringLiteral("region")),
                 QStringList{QStringLiteral("Meta+F9")});
        QVERIFY(test::invokeShortcut(group, QStringLiteral("region")));
        QVERIFY(test::waitForPlasmaWindow(overlay));
        QVERIFY(test::waylandRightClick(QPointF(960, 540)));
        QVERIFY(test::waitForPlasmaWindowGone(overlay));
    }

    // An upload needs the keys: the wallet is asked, and (holding none) the upload fails
    // saying so. Near the end: KDE's wallet may then offer, a while later, to make a wallet.
    void anUploadAsksTheWallet()
    {
        test::KeychainWatch wallet(walletServices);
        QVERIFY2(wallet.problem().isEmpty(), qPrintable(wallet.problem()));
        const int failures = int(logCount(QStringLiteral("Upload failed")));
        QCOMPARE(test::runCapturo({QStringLiteral("capture"), QStringLiteral("screen"),
                                   QStringLiteral("--action"), QStringLiteral("upload")}),
                 0);
        QVERIFY(test::waitForLog(QStringLiteral("Upload failed"), failures, 30000));
        QVERIFY(!wallet.calls().isEmpty());
    }

    // Last: the report's keychain check may leave KDE's wallet wizard open after it gave up.
    // A wizard that shows (this check's, or the upload's) is cancelled as the user would.
    void diagnosticsNameThePortal()
    {
        // The report checks the keychain, which here is a wallet not yet made: its wizard is
        // cancelled as the user would.
        QProcess diagnose;
        diagnose.start(test::capturoBinary(), {QStringLiteral("--diagnose")});
        QVERIFY(QTest::qWaitFor(
            [&] { return diagnose.state() == QProcess::NotRunning || hasWindow(walletWizard); },
            30000));
        if (diagnose.state() != QProcess::NotRunning)
            QVERIFY(test::waylandKey(escapeKey));
        QVERIFY(diagnose.waitForFinished(30000));
        QCOMPARE(diagnose.exitCode(), 0);
        const QByteArray report = diagnose.readAllStandardOutput();
        QVERIFY2(report.contains("Capture: portal\n"), report.constData());
        QVERIFY2(report.contains("Hotkeys: portal\n"), report.constData());
    }
};

QTEST_MAIN(PlasmaEndToEndTest)
#include "tst_PlasmaEndToEnd.moc"
