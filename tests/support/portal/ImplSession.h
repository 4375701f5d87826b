#pragma once

#include <QObject>

class TestPortalBackend;

// The back end's side of one global shortcuts session; the frontend closes it when the app
// closes the session or leaves the bus.
class ImplSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
    Q_PROPERTY(uint version READ version CONSTANT)

public:
    ImplSession(TestPortalBackend *backend, const QString &handle, QObject *parent);

    [[nodiscard]] uint version() const { return 1; }

public Q_SLOTS:
    void Close();

Q_SIGNALS:
    void Closed();

private:
    TestPortalBackend *m_backend;
    QString m_handle;
};
