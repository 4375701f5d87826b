#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

class TestPortalBackend;

// org.freedesktop.impl.portal.Screenshot in version 2, the first in which the frontend
// consults its permission store before it asks the back end.
class ScreenshotAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Screenshot")
    Q_PROPERTY(uint version READ version CONSTANT)

public:
    explicit ScreenshotAdaptor(TestPortalBackend *backend);

    [[nodiscard]] uint version() const { return 2; }

public Q_SLOTS:
    void Screenshot(const QDBusObjectPath &handle, const QString &app_id,
                    const QString &parent_window, const QVariantMap &options,
                    const QDBusMessage &message);

private:
    TestPortalBackend *m_backend;
};
