#pragma once

#include "BoundShortcut.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>

class TestPortalBackend;

// org.freedesktop.impl.portal.GlobalShortcuts as the 1.16 frontend (version 1) calls it. The
// signals are sent by the back end as plain messages.
class GlobalShortcutsAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version CONSTANT)

public:
    explicit GlobalShortcutsAdaptor(TestPortalBackend *backend);

    [[nodiscard]] uint version() const { return 1; }

public Q_SLOTS:
    void CreateSession(const QDBusObjectPath &handle, const QDBusObjectPath &session_handle,
                       const QString &app_id, const QVariantMap &options,
                       const QDBusMessage &message);
    void BindShortcuts(const QDBusObjectPath &handle, const QDBusObjectPath &session_handle,
                       const BoundShortcutList &shortcuts, const QString &parent_window,
                       const QVariantMap &options, const QDBusMessage &message);
    void ListShortcuts(const QDBusObjectPath &handle, const QDBusObjectPath &session_handle,
                       const QDBusMessage &message);

private:
    TestPortalBackend *m_backend;
};
