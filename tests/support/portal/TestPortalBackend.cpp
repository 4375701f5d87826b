#include "TestPortalBackend.h"

#include "ImplRequest.h"
#include "ImplSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");

} // namespace

TestPortalBackend::TestPortalBackend(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_frontends(QString(), bus, QDBusServiceWatcher::WatchForUnregistration)
{
    connect(&m_frontends, &QDBusServiceWatcher::serviceUnregistered, this,
            &TestPortalBackend::frontendGone);
}

void TestPortalBackend::exportRequest(const QDBusObjectPath &handle, const QDBusMessage &call,
                                      int record)
{
    call.setDelayedReply(true);
    m_frontends.addWatchedService(call.service());
    auto *object = new ImplRequest(this, handle.path(), this);
    // The frontend closes requests through this object when the app goes away or gives up.
    m_bus.registerObject(handle.path(), object, QDBusConnection::ExportAllSlots);
    m_pending.insert(handle.path(), Pending{call, object, record});
}

void TestPortalBackend::finish(const QString &handle, uint response, const QVariantMap &results)
{
    const auto it = m_pending.find(handle);
    if (it == m_pending.end())
        return;
    const Pending pending = *it;
    m_pending.erase(it);
    m_bus.unregisterObject(handle);
    pending.object->deleteLater();
    m_bus.send(pending.call.createReply(QVariantList{QVariant::fromValue(response), results}));
}

void TestPortalBackend::screenshot(const QDBusObjectPath &handle, const QString &appId,
                                   const QString &parentWindow, const QVariantMap &options,
                                   const QDBusMessage &call)
{
    const QJsonObject record{
        {QStringLiteral("handle"), handle.path()},
        {QStringLiteral("app_id"), appId},
        {QStringLiteral("parent_window"), parentWindow},
        {QStringLiteral("interactive"), options.value(QStringLiteral("interactive")).toBool()},
        {QStringLiteral("modal"), options.value(QStringLiteral("modal"), true).toBool()},
        {QStringLiteral("permission_store_checked"),
         options.value(QStringLiteral("permission_store_checked")).toBool()},
        {QStringLiteral("closed"), false},
        {QStringLiteral("response"), QJsonValue()},
        {QStringLiteral("uri"), QString()},
    };
    m_screenshots.append(record);
    exportRequest(handle, call, int(m_screenshots.size()) - 1);
    Q_EMIT screenshotRequested(handle.path());
    if (!m_hold)
        answerScreenshot(handle.path());
}

void TestPortalBackend::answerScreenshot(const QString &handle)
{
    const int index = m_pending.value(handle).record;
    QJsonObject record = m_screenshots.at(index).toObject();
    QVariantMap results;
    if (m_response == 0) {
        const QString uri = writeImage();
        results.insert(QStringLiteral("uri"), uri);
        record.insert(QStringLiteral("uri"), uri);
    }
    record.insert(QStringLiteral("response"), int(m_response));
    m_screenshots.replace(index, record);
    finish(handle, m_response, results);
}

QString TestPortalBackend::writeImage()
{
    const QString folder = QDir::temp().filePath(QStringLiteral("capturo-test-portal"));
    QDir().mkpath(folder);
    // Like -wlr, which always writes /tmp/out.png, when the test asks for one path.
    const QString name = m_reusePath ? QStringLiteral("screenshot.png")
                                     : QStringLiteral("screenshot-%1.png").arg(++m_images);
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_png) != m_png.size())
        qWarning("Could not write %s", qPrintable(file.fileName()));
    return QUrl::fromLocalFile(file.fileName()).toString();
}

void TestPortalBackend::answerScreenshots(uint response, const QByteArray &png, bool reusePath)
{
    m_response = response;
    m_png = png;
    m_reusePath = reusePath;
    m_hold = false;
}

void TestPortalBackend::holdScreenshots()
{
    m_hold = true;
}

void TestPortalBackend::closeRequest(const QString &handle)
{
    const int index = m_pending.value(handle).record;
    if (index >= 0) {
        QJsonObject record = m_screenshots.at(index).toObject();
        record.insert(QStringLiteral("closed"), true);
        m_screenshots.replace(index, record);
    }
    finish(handle, 2, {});
    Q_EMIT requestClosed(handle);
}

void TestPortalBackend::createSession(const QDBusObjectPath &handle, const QDBusObjectPath &session,
                                      const QString &appId, const BoundShortcutList &offered,
                                      const QDBusMessage &call)
{
    exportRequest(handle, call, -1);
    auto *object = new ImplSession(this, session.path(), this);
    m_bus.registerObject(session.path(), object,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                             QDBusConnection::ExportAllProperties);
    const BoundShortcutList registered = m_bindAtCreation ? offered : BoundShortcutList();
    m_sessions.insert(session.path(),
                      Session{call.service(), appId, registered, offered, 0, object, false});
    // 1.16 reads "shortcuts" from this answer and complains when it is missing.
    finish(handle.path(), 0,
           {{QStringLiteral("shortcuts"), QVariant::fromValue(reported(registered))}});
    if (m_bindAtCreation)
        Q_EMIT shortcutsBound(session.path());
}

void TestPortalBackend::closeSession(const QString &handle)
{
    const auto it = m_sessions.find(handle);
    if (it == m_sessions.end() || it->closed)
        return;
    it->closed = true;
    m_bus.unregisterObject(handle);
    it->object->deleteLater();
    it->object = nullptr;
    Q_EMIT sessionClosed(handle);
}

void TestPortalBackend::frontendGone(const QString &frontend)
{
    // As a desktop's back end does: whatever a frontend that left the bus had open ends with it.
    m_frontends.removeWatchedService(frontend);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->call.service() != frontend) {
            ++it;
            continue;
        }
        if (it->record >= 0) {
            QJsonObject record = m_screenshots.at(it->record).toObject();
            record.insert(QStringLiteral("closed"), true);
            m_screenshots.replace(it->record, record);
        }
        m_bus.unregisterObject(it.key());
        it->object->deleteLater();
        it = m_pending.erase(it);
    }
    QStringList gone;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        if (it->frontend == frontend && !it->closed)
            gone.append(it.key());
    }
    for (const QString &session : gone)
        closeSession(session);
}

BoundShortcutList TestPortalBackend::reported(const BoundShortcutList &shortcuts) const
{
    // What the desktop shows for a shortcut is its own text, never the app's preferred trigger
    // as such: an app that repeats its own wish instead of the answer is caught.
    BoundShortcutList result;
    for (const BoundShortcut &shortcut : shortcuts) {
        const QString preferred =
            shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
        const QString trigger = m_assignedTriggers.value(
            shortcut.id, preferred.isEmpty() ? QStringLiteral("Not assigned")
                                             : QStringLiteral("Desktop: %1").arg(preferred));
        result.append(BoundShortcut{shortcut.id,
                                    {{QStringLiteral("description"),
                                      shortcut.properties.value(QStringLiteral("description"))},
                                     {QStringLiteral("trigger_description"), trigger}}});
    }
    return result;
}

void TestPortalBackend::bindShortcuts(const QDBusObjectPath &handle, const QDBusObjectPath &session,
                                      const BoundShortcutList &shortcuts, const QDBusMessage &call)
{
    exportRequest(handle, call, -1);
    const auto it = m_sessions.find(session.path());
    if (it == m_sessions.end() || it->closed) {
        finish(handle.path(), 2, {});
        return;
    }
    ++it->binds;
    if (!m_bindAtCreation)
        it->shortcuts = shortcuts;
    finish(handle.path(), 0,
           {{QStringLiteral("shortcuts"), QVariant::fromValue(reported(it->shortcuts))}});
    if (!m_bindAtCreation)
        Q_EMIT shortcutsBound(session.path());
}

void TestPortalBackend::listShortcuts(const QDBusObjectPath &handle, const QDBusObjectPath &session,
                                      const QDBusMessage &call)
{
    exportRequest(handle, call, -1);
    const auto it = m_sessions.find(session.path());
    if (it == m_sessions.end() || it->closed) {
        finish(handle.path(), 2, {});
        return;
    }
    finish(handle.path(), 0,
           {{QStringLiteral("shortcuts"), QVariant::fromValue(reported(it->shortcuts))}});
}

QJsonArray TestPortalBackend::sessions() const
{
    QJsonArray list;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        QJsonArray shortcuts;
        const BoundShortcutList shown = reported(it->shortcuts);
        for (qsizetype i = 0; i < it->shortcuts.size(); ++i) {
            const QVariantMap &asked = it->shortcuts.at(i).properties;
            shortcuts.append(QJsonObject{
                {QStringLiteral("id"), it->shortcuts.at(i).id},
                {QStringLiteral("description"),
                 asked.value(QStringLiteral("description")).toString()},
                {QStringLiteral("preferred_trigger"),
                 asked.value(QStringLiteral("preferred_trigger")).toString()},
                {QStringLiteral("trigger_description"),
                 shown.at(i).properties.value(QStringLiteral("trigger_description")).toString()},
            });
        }
        QJsonArray offered;
        for (const BoundShortcut &shortcut : it->offered) {
            offered.append(QJsonObject{
                {QStringLiteral("id"), shortcut.id},
                {QStringLiteral("description"),
                 shortcut.properties.value(QStringLiteral("description")).toString()},
                {QStringLiteral("preferred_trigger"),
                 shortcut.properties.value(QStringLiteral("preferred_trigger")).toString()},
            });
        }
        list.append(QJsonObject{{QStringLiteral("handle"), it.key()},
                                {QStringLiteral("app_id"), it->appId},
                                {QStringLiteral("closed"), it->closed},
                                {QStringLiteral("shortcuts"), shortcuts},
                                {QStringLiteral("offered"), offered},
                                {QStringLiteral("binds"), it->binds}});
    }
    return list;
}

void TestPortalBackend::activate(const QDBusObjectPath &session, const QString &shortcutId)
{
    // A key press and its release, as a desktop reports them.
    const qulonglong now = qulonglong(QDateTime::currentMSecsSinceEpoch());
    for (const char *member : {"Activated", "Deactivated"}) {
        QDBusMessage signal = QDBusMessage::createSignal(desktopPath, shortcutsInterface,
                                                         QString::fromLatin1(member));
        signal << QVariant::fromValue(session) << shortcutId << now << QVariantMap();
        m_bus.send(signal);
    }
}

void TestPortalBackend::assignTrigger(const QString &shortcutId, const QString &description)
{
    m_assignedTriggers.insert(shortcutId, description);
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        if (it->closed || std::none_of(it->shortcuts.cbegin(), it->shortcuts.cend(),
                                       [&](const BoundShortcut &s) { return s.id == shortcutId; }))
            continue;
        QDBusMessage signal = QDBusMessage::createSignal(desktopPath, shortcutsInterface,
                                                         QStringLiteral("ShortcutsChanged"));
        signal << QVariant::fromValue(QDBusObjectPath(it.key()))
               << QVariant::fromValue(reported(it->shortcuts));
        m_bus.send(signal);
    }
}
