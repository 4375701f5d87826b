#include "support/TestPortal.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>

namespace capturo::test {

namespace {

const QString service = QStringLiteral("example.ostrane.CapturoTestPortal");
const QString controlPath = QStringLiteral("/example/ostrane/CapturoTestPortal");
const QString controlInterface = QStringLiteral("example.ostrane.CapturoTestPortal.Control");
const QString frontend = QStringLiteral("org.freedesktop.portal.Desktop");
constexpr int callTimeoutMs = 5000;

void failTest(const QString &message)
{
    if (!QTest::currentTestFailed())
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

bool send(const QDBusMessage &message, QVariantList *results = nullptr)
{
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        failTest(QStringLiteral("%1.%2 on %3 failed: %4 %5")
                     .arg(message.interface(), message.member(), message.service(),
                          reply.errorName(), reply.errorMessage()));
        return false;
    }
    if (results)
        *results = reply.arguments();
    return true;
}

QJsonArray jsonArray(const QVariantList &results)
{
    return results.isEmpty() ? QJsonArray()
                             : QJsonDocument::fromJson(results.first().toString().toUtf8()).array();
}

bool hasOwner(const QString &name)
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(name).value();
}

// The unique name that owns a well-known one now; empty when nobody does.
QString owner(const QString &name)
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus ? bus->serviceOwner(name).value() : QString();
}

} // namespace

TestPortal::TestPortal(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(service, controlPath, controlInterface, QStringLiteral("ScreenshotRequested"), this,
                SIGNAL(screenshotRequested(QString)));
    bus.connect(service, controlPath, controlInterface, QStringLiteral("ShortcutsBound"), this,
                SIGNAL(shortcutsBound(QString)));
    bus.connect(service, controlPath, controlInterface, QStringLiteral("RequestClosed"), this,
                SIGNAL(requestClosed(QString)));
    bus.connect(service, controlPath, controlInterface, QStringLiteral("SessionClosed"), this,
                SIGNAL(sessionClosed(QString)));
}

QString TestPortal::problem() const
{
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("no session bus (the test must run with DISPLAY wayland)");
    if (!hasOwner(service))
        return QStringLiteral("the test portal %1 is not on the session bus").arg(service);
    return {};
}

bool TestPortal::call(const QString &method, const QVariantList &arguments, QVariantList *results)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, controlPath, controlInterface, method);
    message.setArguments(arguments);
    return send(message, results);
}

bool TestPortal::answerScreenshots(uint response, const QImage &image, bool reusePath)
{
    QByteArray png;
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return call(QStringLiteral("AnswerScreenshots"), {response, png, reusePath});
}

bool TestPortal::holdScreenshots()
{
    return call(QStringLiteral("HoldScreenshots"), {});
}

bool TestPortal::bindAtCreation(bool atCreation)
{
    return call(QStringLiteral("BindAtCreation"), {atCreation});
}

QList<TestPortal::ScreenshotRequest> TestPortal::screenshotRequests()
{
    QVariantList results;
    if (!call(QStringLiteral("ScreenshotRequests"), {}, &results))
        return {};
    QList<ScreenshotRequest> requests;
    for (const QJsonValue &value : jsonArray(results)) {
        const QJsonObject o = value.toObject();
        requests.append(ScreenshotRequest{
            o.value(QStringLiteral("handle")).toString(),
            o.value(QStringLiteral("app_id")).toString(),
            o.value(QStringLiteral("parent_window")).toString(),
            o.value(QStringLiteral("interactive")).toBool(),
            o.value(QStringLiteral("modal")).toBool(),
            o.value(QStringLiteral("permission_store_checked")).toBool(),
            o.value(QStringLiteral("closed")).toBool(),
            o.value(QStringLiteral("response")).toInt(-1),
            o.value(QStringLiteral("uri")).toString(),
        });
    }
    return requests;
}

QList<TestPortal::Session> TestPortal::sessions()
{
    QVariantList results;
    if (!call(QStringLiteral("Sessions"), {}, &results))
        return {};
    QList<Session> sessions;
    for (const QJsonValue &value : jsonArray(results)) {
        const QJsonObject o = value.toObject();
        Session session{o.value(QStringLiteral("handle")).toString(),
                        o.value(QStringLiteral("app_id")).toString(),
                        o.value(QStringLiteral("closed")).toBool(),
                        {},
                        {},
                        o.value(QStringLiteral("binds")).toInt()};
        const auto shortcutList = [](const QJsonValue &list) {
            QList<Shortcut> shortcuts;
            for (const QJsonValue &entry : list.toArray()) {
                const QJsonObject s = entry.toObject();
                shortcuts.append(Shortcut{
                    s.value(QStringLiteral("id")).toString(),
                    s.value(QStringLiteral("description")).toString(),
                    s.value(QStringLiteral("preferred_trigger")).toString(),
                    s.value(QStringLiteral("trigger_description")).toString(),
                });
            }
            return shortcuts;
        };
        session.shortcuts = shortcutList(o.value(QStringLiteral("shortcuts")));
        session.offered = shortcutList(o.value(QStringLiteral("offered")));
        sessions.append(session);
    }
    return sessions;
}

bool TestPortal::activate(const QString &session, const QString &shortcutId)
{
    return call(QStringLiteral("Activate"),
                {QVariant::fromValue(QDBusObjectPath(session)), shortcutId});
}

bool TestPortal::assignTrigger(const QString &shortcutId, const QString &description)
{
    return call(QStringLiteral("AssignTrigger"), {shortcutId, description});
}

bool TestPortal::setScreenshotPermission(Permission permission)
{
    const QString store = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
    const QString path = QStringLiteral("/org/freedesktop/impl/portal/PermissionStore");
    const QString table = QStringLiteral("screenshot");
    QDBusMessage message;
    if (permission == Permission::Unset) {
        // Deleting an entry that is not there is an error; setting it first makes it exist.
        if (!setScreenshotPermission(Permission::No))
            return false;
        message =
            QDBusMessage::createMethodCall(store, path, store, QStringLiteral("DeletePermission"));
        message.setArguments({table, table, QString()});
    } else {
        message =
            QDBusMessage::createMethodCall(store, path, store, QStringLiteral("SetPermission"));
        message.setArguments({table, true, table, QString(),
                              QStringList{permission == Permission::Yes ? QStringLiteral("yes")
                                                                        : QStringLiteral("no")}});
    }
    return send(message);
}

bool TestPortal::killFrontend()
{
    bool ok = false;
    const qint64 pid = qEnvironmentVariable("CAPTURO_TEST_PORTAL_PID").toLongLong(&ok);
    if (!ok || pid <= 0) {
        failTest(QStringLiteral("CAPTURO_TEST_PORTAL_PID names no portal frontend"));
        return false;
    }
    const QString before = owner(frontend);
    if (::kill(pid_t(pid), SIGKILL) != 0) {
        failTest(QStringLiteral("The portal frontend (pid %1) could not be ended: %2")
                     .arg(pid)
                     .arg(QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    // A program that uses the portal may have the bus start a new one at once.
    if (!QTest::qWaitFor([&] { return owner(frontend) != before; }, 5000)) {
        failTest(
            QStringLiteral("%1 is still on the bus after its process was ended").arg(frontend));
        return false;
    }
    return true;
}

} // namespace capturo::test
