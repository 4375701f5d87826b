#include "GlobalShortcutsAdaptor.h"

#include "TestPortalBackend.h"

GlobalShortcutsAdaptor::GlobalShortcutsAdaptor(TestPortalBackend *backend)
    : QDBusAbstractAdaptor(backend)
    , m_backend(backend)
{}

void GlobalShortcutsAdaptor::CreateSession(const QDBusObjectPath &handle,
                                           const QDBusObjectPath &session_handle,
                                           const QString &app_id, const QVariantMap &options,
                                           const QDBusMessage &message)
{
    BoundShortcutList shortcuts;
    const QVariant offered = options.value(QStringLiteral("shortcuts"));
    if (offered.canConvert<QDBusArgument>())
        offered.value<QDBusArgument>() >> shortcuts;
    m_backend->createSession(handle, session_handle, app_id, shortcuts, message);
}

void GlobalShortcutsAdaptor::BindShortcuts(const QDBusObjectPath &handle,
                                           const QDBusObjectPath &session_handle,
                                           const BoundShortcutList &shortcuts, const QString &,
                                           const QVariantMap &, const QDBusMessage &message)
{
    m_backend->bindShortcuts(handle, session_handle, shortcuts, message);
}

void GlobalShortcutsAdaptor::ListShortcuts(const QDBusObjectPath &handle,
                                           const QDBusObjectPath &session_handle,
                                           const QDBusMessage &message)
{
    m_backend->listShortcuts(handle, session_handle, message);
}
