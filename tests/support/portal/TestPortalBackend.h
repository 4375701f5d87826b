#pragma once

#include "BoundShortcut.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>

class ImplRequest;
class ImplSession;

// What the test desktop does when the portal frontend asks it for screenshots and global
// shortcuts, and what it was asked: the adaptors hand every call here, and the control
// interface lets the test decide the answers and read the record.
class TestPortalBackend : public QObject
{
    Q_OBJECT

public:
    explicit TestPortalBackend(const QDBusConnection &bus, QObject *parent = nullptr);

    // Calls from the frontend; each is answered later through its message.
    void screenshot(const QDBusObjectPath &handle, const QString &appId,
                    const QString &parentWindow, const QVariantMap &options,
                    const QDBusMessage &call);
    void createSession(const QDBusObjectPath &handle, const QDBusObjectPath &session,
                       const QString &appId, const BoundShortcutList &offered,
                       const QDBusMessage &call);
    void bindShortcuts(const QDBusObjectPath &handle, const QDBusObjectPath &session,
                       const BoundShortcutList &shortcuts, const QDBusMessage &call);
    void listShortcuts(const QDBusObjectPath &handle, const QDBusObjectPath &session,
                       const QDBusMessage &call);
    void closeRequest(const QString &handle);
    void closeSession(const QString &handle);

    // The test's side.
    void answerScreenshots(uint response, const QByteArray &png, bool reusePath);
    void holdScreenshots();
    // As Plasma: register the shortcuts that come with CreateSession, and let BindShortcuts
    // only report them; otherwise BindShortcuts registers, as the portal documents.
    void bindAtCreation(bool atCreation) { m_bindAtCreation = atCreation; }
    [[nodiscard]] QJsonArray screenshotRequests() const { return m_screenshots; }
    [[nodiscard]] QJsonArray sessions() const;
    void activate(const QDBusObjectPath &session, const QString &shortcutId);
    void assignTrigger(const QString &shortcutId, const QString &description);

Q_SIGNALS:
    void screenshotRequested(const QString &handle);
    void shortcutsBound(const QString &session);
    void requestClosed(const QString &handle);
    void sessionClosed(const QString &handle);

private:
    struct Session
    {
        QString frontend; // the unique bus name of the frontend that made it
        QString appId;
        BoundShortcutList shortcuts; // as the app asked for them
        BoundShortcutList offered;   // what came with CreateSession
        int binds = 0;               // BindShortcuts calls
        ImplSession *object = nullptr;
        bool closed = false;
    };
    struct Pending
    {
        QDBusMessage call;
        ImplRequest *object = nullptr;
        int record = -1; // index into m_screenshots, -1 for shortcut requests
    };

    void exportRequest(const QDBusObjectPath &handle, const QDBusMessage &call, int record);
    void frontendGone(const QString &frontend);
    void finish(const QString &handle, uint response, const QVariantMap &results);
    void answerScreenshot(const QString &handle);
    [[nodiscard]] BoundShortcutList reported(const BoundShortcutList &shortcuts) const;
    [[nodiscard]] QString writeImage();

    QDBusConnection m_bus;
    QDBusServiceWatcher m_frontends;
    uint m_response = 2;
    QByteArray m_png;
    bool m_reusePath = false;
    bool m_hold = false;
    bool m_bindAtCreation = false;
    int m_images = 0;
    QJsonArray m_screenshots;
    QMap<QString, Session> m_sessions;
    QHash<QString, Pending> m_pending;
    QHash<QString, QString> m_assignedTriggers;
};
