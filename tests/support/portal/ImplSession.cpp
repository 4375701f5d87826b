#include "ImplSession.h"

#include "TestPortalBackend.h"

ImplSession::ImplSession(TestPortalBackend *backend, const QString &handle, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_handle(handle)
{}

void ImplSession::Close()
{
    m_backend->closeSession(m_handle);
}
