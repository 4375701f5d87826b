#include "ControlAdaptor.h"

#include "TestPortalBackend.h"

#include <QJsonDocument>

ControlAdaptor::ControlAdaptor(TestPortalBackend *backend, QObject *parent)
    : QDBusAbstractAdaptor(parent)
    , m_backend(backend)
{
    connect(backend, &TestPortalBackend::screenshotRequested, this,
            &ControlAdaptor::ScreenshotRequested);
    connect(backend, &TestPortalBackend::shortcutsBound, this, &ControlAdaptor::ShortcutsBound);
    connect(backend, &TestPortalBackend::requestClosed, this, &ControlAdaptor::RequestClosed);
    connect(backend, &TestPortalBackend::sessionClosed, this, &ControlAdaptor::SessionClosed);
}

void ControlAdaptor::AnswerScreenshots(uint response, const QByteArray &png, bool reusePath)
{
    m_backend->answerScreenshots(response, png, reusePath);
}

void ControlAdaptor::HoldScreenshots()
{
    m_backend->holdScreenshots();
}

void ControlAdaptor::BindAtCreation(bool atCreation)
{
    m_backend->bindAtCreation(atCreation);
}

QString ControlAdaptor::ScreenshotRequests() const
{
    return QString::fromUtf8(
        QJsonDocument(m_backend->screenshotRequests()).toJson(QJsonDocument::Compact));
}

QString ControlAdaptor::Sessions() const
{
    return QString::fromUtf8(QJsonDocument(m_backend->sessions()).toJson(QJsonDocument::Compact));
}

void ControlAdaptor::Activate(const QDBusObjectPath &session, const QString &id)
{
    m_backend->activate(session, id);
}

void ControlAdaptor::AssignTrigger(const QString &id, const QString &description)
{
    m_backend->assignTrigger(id, description);
}
