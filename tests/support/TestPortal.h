#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

// The test desktop's portal back end (support/portal), which the Wayland session registers with
// the real portal frontend for Screenshot (CAPTURO_TEST_PORTAL_SCREENSHOT=test) and
// GlobalShortcuts: the test decides what it answers and reads what it was asked. A call that
// cannot reach it fails the running test with the bus's own words.
namespace capturo::test {

class TestPortal : public QObject
{
    Q_OBJECT

public:
    struct ScreenshotRequest
    {
        QString handle;
        QString appId;
        QString parentWindow;
        bool interactive = false;
        bool modal = true;
        bool permissionStoreChecked = false;
        bool closed = false; // the frontend closed it before it was answered
        int response = -1;   // -1 while unanswered
        QString uri;         // the file handed out with response 0
    };
    struct Shortcut
    {
        QString id;
        QString description;
        QString preferredTrigger;   // as the app asked
        QString triggerDescription; // as the desktop reports it, never the same text
    };
    struct Session
    {
        QString handle;
        QString appId;
        bool closed = false;
        QList<Shortcut> shortcuts; // what the desktop registered
        QList<Shortcut> offered;   // what came with CreateSession (no trigger description)
        int binds = 0;             // BindShortcuts calls on it
    };
    enum class Permission
    {
        Unset,
        Yes,
        No
    };

    explicit TestPortal(QObject *parent = nullptr);

    // Empty when the back end is on the bus; otherwise what is missing.
    [[nodiscard]] QString problem() const;

    // Every later screenshot request gets `response`; with 0 the image is handed out in a new
    // file each time, or always in the same file with reusePath (as -wlr does).
    [[nodiscard]] bool answerScreenshots(uint response, const QImage &image = {},
                                         bool reusePath = false);
    // Later screenshot requests stay unanswered.
    [[nodiscard]] bool holdScreenshots();
    // Later sessions register the shortcuts that come with CreateSession and BindShortcuts
    // only reports them, as Plasma does; otherwise BindShortcuts registers them.
    [[nodiscard]] bool bindAtCreation(bool atCreation);
    [[nodiscard]] QList<ScreenshotRequest> screenshotRequests();
    [[nodiscard]] QList<Session> sessions();
    // The user presses and releases the shortcut; the back end reports it for that session
    // handle, whether or not the session is one of its own.
    [[nodiscard]] bool activate(const QString &session, const QString &shortcutId);
    // The desktop binds the shortcut to a trigger it describes so, and says so to the sessions
    // that have it.
    [[nodiscard]] bool assignTrigger(const QString &shortcutId, const QString &description);

    // The frontend's permission store entry that decides whether apps outside a sandbox may
    // take screenshots without asking (table and id "screenshot", app id "").
    [[nodiscard]] static bool setScreenshotPermission(Permission permission);
    // Ends the portal frontend at once, as a crash would, and waits until it has left the bus.
    [[nodiscard]] static bool killFrontend();

Q_SIGNALS:
    void screenshotRequested(const QString &handle);
    void shortcutsBound(const QString &session);
    void requestClosed(const QString &handle);
    void sessionClosed(const QString &session);

private:
    [[nodiscard]] bool call(const QString &method, const QVariantList &arguments,
                            QVariantList *results = nullptr);
};

} // namespace capturo::test
