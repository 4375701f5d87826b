#include "support/GnomeSession.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

namespace capturo::test {

namespace {

const QString remoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString remoteSession = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
// The kernel's code of the primary button.
constexpr int buttonLeft = 0x110;
constexpr quint32 keysymShift = 0xffe1;

void failTest(const QString &message)
{
    if (!QTest::currentTestFailed())
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

// A call that must succeed; its reply, or an error message with the test failed.
QDBusMessage mustCall(const QDBusMessage &message, int timeoutMs = 10000)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        failTest(QStringLiteral("%1.%2 on %3 failed: %4")
                     .arg(message.interface(), message.member(), message.service(),
                          reply.errorMessage()));
    return reply;
}

// The child nodes of an object, as the service introspects it.
QStringList childNodes(const QString &service, const QString &path)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(service, path,
                                       QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                       QStringLiteral("Introspect")),
        QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QStringList nodes;
    QXmlStreamReader xml(reply.arguments().constFirst().toString());
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // The object's own node is the outer one; its children are one level in.
            if (depth == 2 && xml.name() == QLatin1String("node"))
                nodes.append(xml.attributes().value(QStringLiteral("name")).toString());
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return nodes;
}

} // namespace

QString gnomeSessionProblem()
{
    if (qEnvironmentVariableIsEmpty("CAPTURO_TEST_GNOME_ENV"))
        return QStringLiteral("no GNOME desktop: run the test through run-test.sh --display=gnome");
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("the GNOME desktop's session bus cannot be reached: %1")
            .arg(QDBusConnection::sessionBus().lastError().message());
    return {};
}

GnomeInput::GnomeInput()
    : m_bus(QDBusConnection::sessionBus())
{
    const QDBusMessage reply = mustCall(QDBusMessage::createMethodCall(
        remoteDesktop, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), remoteDesktop,
        QStringLiteral("CreateSession")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    m_session = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!call(QStringLiteral("Start"), {})) {
        m_session.clear();
        return;
    }
    // The seat gets its keyboard with the first key of a session, and that key is lost.
    // The pointer starts wherever it was: pushed into the top left corner, it is at (0, 0).
    if (!key(keysymShift) ||
        !call(QStringLiteral("NotifyPointerMotionRelative"), {double(-100000), double(-100000)}))
        m_session.clear();
}

GnomeInput::~GnomeInput()
{
    if (!m_session.isEmpty())
        m_bus.call(QDBusMessage::createMethodCall(remoteDesktop, m_session, remoteSession,
                                                  QStringLiteral("Stop")),
                   QDBus::Block, 5000);
}

bool GnomeInput::call(const QString &method, const QVariantList &arguments)
{
    if (m_session.isEmpty()) {
        failTest(
            QStringLiteral("There is no remote-desktop session to send %1 through").arg(method));
        return false;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(remoteDesktop, m_session, remoteSession, method);
    message.setArguments(arguments);
    return mustCall(message).type() == QDBusMessage::ReplyMessage;
}

bool GnomeInput::key(quint32 keysym)
{
    return call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, true}) &&
           call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, false});
}

bool GnomeInput::moveTo(QPointF to)
{
    // Without a screen-cast stream the remote desktop moves the pointer only relatively; the
    // compositor applies no acceleration to it.
    const QPointF step = to - m_position;
    if (!call(QStringLiteral("NotifyPointerMotionRelative"), {step.x(), step.y()}))
        return false;
    m_position = to;
    return true;
}

bool GnomeInput::button(bool pressed)
{
    return call(QStringLiteral("NotifyPointerButton"), {buttonLeft, pressed});
}

bool GnomeInput::drag(QPointF from, QPointF to)
{
    return moveTo(from) && button(true) && moveTo((from + to) / 2) && moveTo(to) && button(false);
}

bool GnomeInput::click(QPointF at)
{
    return moveTo(at) && button(true) && button(false);
}

bool GnomeInput::doubleClick(QPointF at)
{
    return click(at) && button(true) && button(false);
}

QImage desktopScreenshot()
{
    // What gnome-screenshot does, through the same interface of the shell, but without the
    // white flash that would linger into the next picture. The shell serves that interface
    // only to the desktop's own screenshot tools, known by their bus names: the test takes
    // gnome-screenshot's.
    QDBusConnection bus = QDBusConnection::sessionBus();
    static const bool named = bus.registerService(QStringLiteral("org.gnome.Screenshot"));
    if (!named) {
        failTest(QStringLiteral("The bus name org.gnome.Screenshot cannot be taken: %1")
                     .arg(bus.lastError().message()));
        return {};
    }
    static int taken = 0;
    // The shell writes the picture as the desktop's user, into that user's folder.
    const QString path = QDir(qEnvironmentVariable("CAPTURO_TEST_GNOME_HOME"))
                             .filePath(QStringLiteral("desktop-shot-%1.png").arg(++taken));
    QDBusMessage shoot = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
    shoot.setArguments({false, false, path});
    const QDBusMessage reply = mustCall(shoot);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        !reply.arguments().constFirst().toBool()) {
        failTest(QStringLiteral("The shell took no screenshot"));
        return {};
    }
    QImage image(path);
    QFile::remove(path);
    if (image.isNull())
        failTest(QStringLiteral("The shell left no picture in %1").arg(path));
    return image.convertToFormat(QImage::Format_RGB32);
}

bool shellQuestionOpen()
{
    const QString service = QStringLiteral("org.gnome.Shell.Portal");
    const QString requests = QStringLiteral("/org/freedesktop/portal/desktop/request");
    for (const QString &sender : childNodes(service, requests)) {
        if (!childNodes(service, requests + QLatin1Char('/') + sender).isEmpty())
            return true;
    }
    return false;
}

bool waitForShellQuestion(bool open, int timeoutMs)
{
    if (QTest::qWaitFor([open] { return shellQuestionOpen() == open; }, timeoutMs))
        return true;
    failTest(open ? QStringLiteral("The shell asked no question within %1 ms").arg(timeoutMs)
                  : QStringLiteral("The shell's question stayed open for %1 ms").arg(timeoutMs));
    return false;
}

QString storedScreenshotPermission()
{
    const QString store = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
    QDBusMessage lookup = QDBusMessage::createMethodCall(
        store, QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"), store,
        QStringLiteral("Lookup"));
    lookup.setArguments({QStringLiteral("screenshot"), QStringLiteral("screenshot")});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(lookup, QDBus::Block, 5000);
    // No table yet is an error, and means nothing was stored.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QMap<QString, QStringList> permissions;
    reply.arguments().constFirst().value<QDBusArgument>() >> permissions;
    return permissions.value(QString()).value(0);
}

bool overviewActive()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive")});
    const QDBusMessage reply = mustCall(get);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace capturo::test
