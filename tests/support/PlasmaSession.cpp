#include "support/PlasmaSession.h"

#include "support/TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QRegularExpression>
#include <QTest>

namespace capturo::test {

namespace {

const QString kwin = QStringLiteral("org.kde.KWin");
const QString shortcutService = QStringLiteral("org.kde.kglobalaccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

void failTest(const QString &message)
{
    if (!QTest::currentTestFailed())
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

// One D-Bus call; the reply, or an empty list with the test failed.
QVariantList call(const QString &service, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        failTest(QStringLiteral("%1 %2.%3 failed: %4")
                     .arg(service, interface, method, reply.errorMessage()));
        return {};
    }
    return reply.arguments();
}

QRect rectOf(const QJsonObject &o)
{
    return QRect(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                 o.value(QStringLiteral("width")).toInt(),
                 o.value(QStringLiteral("height")).toInt());
}

QStringList actionId(const QString &component, const QString &shortcut)
{
    return {component, shortcut, QString(), QString()};
}

} // namespace

QList<PlasmaWindow> plasmaWindows()
{
    // A KWin script prints the list into KWin's log, under a mark of this call's own.
    static int serial = 0;
    const QString mark = QStringLiteral("capturo-windows-%1").arg(++serial);
    const QString log = qEnvironmentVariable("CAPTURO_TEST_KWIN_LOG");
    if (log.isEmpty()) {
        failTest(QStringLiteral("Not in a Plasma session (CAPTURO_TEST_KWIN_LOG is not set)"));
        return {};
    }
    const QString script = testRoot() + QLatin1Char('/') + mark + QStringLiteral(".js");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) {
        failTest(QStringLiteral("Cannot write %1").arg(script));
        return {};
    }
    file.write(QStringLiteral(
                   "var list = [];\n"
                   "var clients = workspace.clientList();\n"
                   "for (var i = 0; i < clients.length; ++i) {\n"
                   "    var c = clients[i];\n"
                   "    var g = c.frameGeometry;\n"
                   "    list.push({caption: c.caption, resourceClass: String(c.resourceClass),\n"
                   "               x: g.x, y: g.y, width: g.width, height: g.height,\n"
                   "               fullScreen: c.fullScreen, active: c.active});\n"
                   "}\n"
                   "print('%1 ' + JSON.stringify(list));\n")
                   .arg(mark)
                   .toUtf8());
    file.close();
    const QVariantList loaded =
        call(kwin, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
             QStringLiteral("loadScript"), {script, mark});
    if (loaded.isEmpty())
        return {};
    const int id = loaded.first().toInt();
    if (id < 0) {
        failTest(QStringLiteral("KWin did not load the script %1").arg(script));
        return {};
    }
    call(kwin, QStringLiteral("/%1").arg(id), QStringLiteral("org.kde.kwin.Script"),
         QStringLiteral("run"));
    QByteArray line;
    const QByteArray prefix = "js: " + mark.toUtf8() + ' ';
    (void)QTest::qWaitFor(
        [&] {
            QFile output(log);
            if (!output.open(QIODevice::ReadOnly))
                return false;
            const QByteArray all = output.readAll();
            const qsizetype at = all.indexOf(prefix);
            if (at < 0)
                return false;
            const qsizetype end = all.indexOf('\n', at);
            if (end < 0)
                return false;
            line = all.mid(at + prefix.size(), end - at - prefix.size());
            return true;
        },
        10000);
    call(kwin, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
         QStringLiteral("unloadScript"), {mark});
    QFile::remove(script);
    if (line.isEmpty()) {
        failTest(QStringLiteral("KWin's script printed no window list into %1").arg(log));
        return {};
    }
    QList<PlasmaWindow> windows;
    for (const QJsonValue &value : QJsonDocument::fromJson(line).array()) {
        const QJsonObject o = value.toObject();
        windows.append(PlasmaWindow{o.value(QStringLiteral("caption")).toString(),
                                    o.value(QStringLiteral("resourceClass")).toString(), rectOf(o),
                                    o.value(QStringLiteral("fullScreen")).toBool(),
                                    o.value(QStringLiteral("active")).toBool()});
    }
    return windows;
}

namespace {

bool anyMatches(const QRegularExpression &pattern)
{
    const QList<PlasmaWindow> windows = plasmaWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [&](const PlasmaWindow &w) {
        return pattern.match(w.caption).hasMatch() || pattern.match(w.resourceClass).hasMatch();
    });
}

} // namespace

bool waitForPlasmaWindow(const QString &pattern, int timeoutMs)
{
    const QRegularExpression expression(pattern);
    if (QTest::qWaitFor([&] { return QTest::currentTestFailed() || anyMatches(expression); },
                        timeoutMs) &&
        !QTest::currentTestFailed())
        return true;
    failTest(
        QStringLiteral("No window matching %1 showed within %2 ms").arg(pattern).arg(timeoutMs));
    return false;
}

bool waitForPlasmaWindowGone(const QString &pattern, int timeoutMs)
{
    const QRegularExpression expression(pattern);
    if (QTest::qWaitFor([&] { return QTest::currentTestFailed() || !anyMatches(expression); },
                        timeoutMs) &&
        !QTest::currentTestFailed())
        return true;
    failTest(QStringLiteral("A window matching %1 stayed for %2 ms").arg(pattern).arg(timeoutMs));
    return false;
}

QStringList shortcutComponents()
{
    const QVariantList reply =
        call(shortcutService, QStringLiteral("/kglobalaccel"),
             QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("allComponents"));
    if (reply.isEmpty())
        return {};
    QList<QDBusObjectPath> paths;
    reply.first().value<QDBusArgument>() >> paths;
    QStringList names;
    for (const QDBusObjectPath &path : std::as_const(paths)) {
        const QVariantList name =
            call(shortcutService, path.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {componentInterface, QStringLiteral("uniqueName")});
        if (name.isEmpty())
            return {};
        names.append(name.first().value<QDBusVariant>().variant().toString());
    }
    return names;
}

QStringList shortcutKeys(const QString &component, const QString &shortcut)
{
    const QVariantList reply = call(shortcutService, QStringLiteral("/kglobalaccel"),
                                    QStringLiteral("org.kde.KGlobalAccel"),
                                    QStringLiteral("shortcut"), {actionId(component, shortcut)});
    if (reply.isEmpty())
        return {};
    QList<int> keys;
    reply.first().value<QDBusArgument>() >> keys;
    QStringList texts;
    for (const int key : std::as_const(keys)) {
        if (key != 0)
            texts.append(QKeySequence(key).toString(QKeySequence::PortableText));
    }
    return texts;
}

bool assignShortcutKeys(const QString &component, const QString &shortcut, const QStringList &keys)
{
    QList<int> codes;
    for (const QString &key : keys)
        codes.append(QKeySequence::fromString(key, QKeySequence::PortableText)[0].toCombined());
    return !call(shortcutService, QStringLiteral("/kglobalaccel"),
                 QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("setForeignShortcut"),
                 {actionId(component, shortcut), QVariant::fromValue(codes)})
                .isEmpty() ||
           !QTest::currentTestFailed();
}

bool invokeShortcut(const QString &component, const QString &shortcut)
{
    QString path = component;
    // The service's object path for a group: its name with what a path cannot hold replaced.
    static const QRegularExpression notInPath(QStringLiteral("[^A-Za-z0-9_]"));
    path.replace(notInPath, QStringLiteral("_"));
    call(shortcutService, QStringLiteral("/component/") + path, componentInterface,
         QStringLiteral("invokeShortcut"), {shortcut});
    return !QTest::currentTestFailed();
}

} // namespace capturo::test
