#include "ImplRequest.h"

#include "TestPortalBackend.h"

ImplRequest::ImplRequest(TestPortalBackend *backend, const QString &handle, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_handle(handle)
{}

void ImplRequest::Close()
{
    m_backend->closeRequest(m_handle);
}
