#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

class TestPortalBackend;

// The test's handle on the test desktop (support/TestPortal.h is its client): what the next
// screenshots answer, which shortcut the user presses, and what was asked so far (as JSON).
class ControlAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "example.ostrane.CapturoTestPortal.Control")

public:
    ControlAdaptor(TestPortalBackend *backend, QObject *parent);

public Q_SLOTS:
    // Every later screenshot request is answered with this response code; with 0 the image
    // (PNG bytes) is written to a new file, or to one file every time when reusePath is set.
    void AnswerScreenshots(uint response, const QByteArray &png, bool reusePath);
    // Later screenshot requests get no answer at all.
    void HoldScreenshots();
    // Shortcuts are registered from CreateSession, as Plasma does, or from BindShortcuts.
    void BindAtCreation(bool atCreation);
    QString ScreenshotRequests() const;
    QString Sessions() const;
    // A press and release of the shortcut, reported for the session (known to it or not).
    void Activate(const QDBusObjectPath &session, const QString &id);
    // The desktop binds the shortcut to another trigger and tells the sessions that have it.
    void AssignTrigger(const QString &id, const QString &description);

Q_SIGNALS:
    void ScreenshotRequested(const QString &handle);
    void ShortcutsBound(const QString &session);
    void RequestClosed(const QString &handle);
    void SessionClosed(const QString &session);

private:
    TestPortalBackend *m_backend;
};
