#include "ScreenshotAdaptor.h"

#include "TestPortalBackend.h"

ScreenshotAdaptor::ScreenshotAdaptor(TestPortalBackend *backend)
    : QDBusAbstractAdaptor(backend)
    , m_backend(backend)
{}

void ScreenshotAdaptor::Screenshot(const QDBusObjectPath &handle, const QString &app_id,
                                   const QString &parent_window, const QVariantMap &options,
                                   const QDBusMessage &message)
{
    m_backend->screenshot(handle, app_id, parent_window, options, message);
}
