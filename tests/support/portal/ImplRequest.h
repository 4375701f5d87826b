#pragma once

#include <QObject>

class TestPortalBackend;

// The back end's side of one request, at the handle the frontend chose.
class ImplRequest : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Request")

public:
    ImplRequest(TestPortalBackend *backend, const QString &handle, QObject *parent);

public Q_SLOTS:
    void Close();

private:
    TestPortalBackend *m_backend;
    QString m_handle;
};
