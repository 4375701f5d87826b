// Global shortcuts through the real portal frontend, with the test back end as the desktop: what
// the program asks for, what it reports back, and which presses reach it.
#include "hotkeys/HotkeyManager.h"
#include "support/TestPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>

using namespace capturo;
using capturo::test::TestPortal;

namespace {

using Table = QMap<CaptureMode, QKeySequence>;

const Table defaultTable{
    {CaptureMode::Region, QKeySequence(Qt::Key_Print)},
    {CaptureMode::Screen, QKeySequence(Qt::SHIFT | Qt::Key_Print)},
    {CaptureMode::AllScreens, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Print)},
    {CaptureMode::Window, QKeySequence(Qt::ALT | Qt::Key_Print)},
    {CaptureMode::LastRegion, QKeySequence()},
};

// Another program's shortcut session, on a connection of its own: the frontend tells every
// program about every session's presses.
class OtherProgram : public QObject
{
    Q_OBJECT

public:
    OtherProgram()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("other program")))
    {}
    ~OtherProgram() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("other program"));
    }

    // The session's handle once the frontend made it; empty otherwise.
    QString openSession()
    {
        const QString token = QStringLiteral("other_request");
        QString sender = m_bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        m_bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), request,
                      QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                      this, SLOT(onResponse(uint, QVariantMap)));
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                           QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                           QStringLiteral("CreateSession"));
        call << QVariantMap{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("session_handle_token"), QStringLiteral("other")}};
        if (m_bus.call(call).type() != QDBusMessage::ReplyMessage ||
            !QTest::qWaitFor([this] { return m_answered; }, 10000))
            return {};
        return m_session;
    }

private Q_SLOTS:
    void onResponse(uint code, const QVariantMap &results)
    {
        m_answered = true;
        if (code == 0)
            m_session = results.value(QStringLiteral("session_handle")).toString();
    }

private:
    QDBusConnection m_bus;
    bool m_answered = false;
    QString m_session;
};

// The one open session the test desktop has for the program under test.
std::optional<TestPortal::Session> programSession(TestPortal &portal)
{
    std::optional<TestPortal::Session> found;
    for (const TestPortal::Session &session : portal.sessions()) {
        if (session.closed)
            continue;
        if (found) {
            qWarning("More than one open session");
            return std::nullopt;
        }
        found = session;
    }
    return found;
}

} // namespace

class PortalHotkeyManagerTest : public QObject
{
    Q_OBJECT

private:
    TestPortal m_portal;

    // Binds the table and waits until the manager has the desktop's answer (at once when
    // there is nothing to ask).
    static bool bind(HotkeyManager &manager, const Table &table)
    {
        QSignalSpy status(&manager, &HotkeyManager::statusChanged);
        manager.setHotkeys(table);
        return !status.isEmpty() || status.wait(10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_portal.problem().isEmpty(), qPrintable(m_portal.problem()));
        qRegisterMetaType<CaptureMode>();
    }

    void cleanup() { QVERIFY(m_portal.bindAtCreation(false)); }

    void sessionPicksThePortal()
    {
        QCOMPARE(hotkeyBackendName(), QStringLiteral("portal"));
        const std::unique_ptr<HotkeyManager> manager = createHotkeyManager();
        QCOMPARE(manager->backendName(), QStringLiteral("portal"));
        QVERIFY(manager->desktopManagesShortcuts());
    }

    void bindsEveryModeAndReportsTheDesktopsKeys_data()
    {
        QTest::addColumn<bool>("atCreation");
        // As the portal documents it (and the sway stand-in does).
        QTest::newRow("bound when asked") << false;
        // As Plasma does: its BindShortcuts only opens its shortcut settings.
        QTest::newRow("bound with the session") << true;
    }

    void bindsEveryModeAndReportsTheDesktopsKeys()
    {
        QFETCH(bool, atCreation);
        QVERIFY(m_portal.bindAtCreation(atCreation));
        const std::unique_ptr<HotkeyManager> manager = createHotkeyManager();
        QVERIFY(bind(*manager, defaultTable));
        QCOMPARE(manager->failures(), (QMap<CaptureMode, QString>()));

        const std::optional<TestPortal::Session> session = programSession(m_portal);
        QVERIFY(session);
        QCOMPARE(session->appId, QString());
        // Ids the desktop can remember across starts, keys in the shortcuts specification's
        // form; a mode without a key is not offered. Both desktops get the same offer.
        const QMap<QString, QString> expected{
            {QStringLiteral("region"), QStringLiteral("Print")},
            {QStringLiteral("screen"), QStringLiteral("SHIFT+Print")},
            {QStringLiteral("all-screens"), QStringLiteral("CTRL+SHIFT+Print")},
            {QStringLiteral("window"), QStringLiteral("ALT+Print")},
        };
        for (const QList<TestPortal::Shortcut> &offer : {session->shortcuts, session->offered}) {
            QMap<QString, QString> preferred;
            QSet<QString> descriptions;
            for (const TestPortal::Shortcut &shortcut : offer) {
                preferred.insert(shortcut.id, shortcut.preferredTrigger);
                descriptions.insert(shortcut.description);
            }
            QCOMPARE(preferred, expected);
            // Each says which capture it starts, so the user can tell them apart in the desktop.
            QCOMPARE(descriptions.size(), expected.size());
            QVERIFY(!descriptions.contains(QString()));
        }
        // A desktop that took them with the session is not asked again: on Plasma that would
        // put its shortcut settings in front of the user at every start.
        QCOMPARE(session->binds, atCreation ? 0 : 1);

        // The keys shown to the user are the desktop's, which need not be the ones asked for.
        QMap<CaptureMode, QString> reported;
        for (const TestPortal::Shortcut &shortcut : session->shortcuts)
            reported.insert(*captureModeFromName(shortcut.id), shortcut.triggerDescription);
        QCOMPARE(manager->desktopTriggers(), reported);

        // The desktop binds one to another key later and says so.
        QSignalSpy status(manager.get(), &HotkeyManager::statusChanged);
        QVERIFY(m_portal.assignTrigger(QStringLiteral("window"), QStringLiteral("Super+F9")));
        QVERIFY(status.wait(5000));
        reported.insert(CaptureMode::Window, QStringLiteral("Super+F9"));
        QCOMPARE(manager->desktopTriggers(), reported);
    }

    // The desktop keeps the user's own keys for the shortcuts under the session's name (Plasma:
    // the app id and the token), so a later start must come back under the same name.
    void sessionKeepsItsNameAcrossStarts()
    {
        QVERIFY(m_portal.bindAtCreation(true));
        QString first;
        {
            const std::unique_ptr<HotkeyManager> manager = createHotkeyManager();
            QVERIFY(bind(*manager, defaultTable));
            const std::optional<TestPortal::Session> session = programSession(m_portal);
            QVERIFY(session);
            first = session->handle;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!programSession(m_portal), 5000);
        const std::unique_ptr<HotkeyManager> manager = createHotkeyManager();
        QVERIFY(bind(*manager, defaultTable));
        const std::optional<TestPortal::Session> session = programSession(m_portal);
        QVERIFY(session);
        // The bus name before the token is the process's own and differs between starts.
        QCOMPARE(session->handle.section(QLatin1Char('/'), -1),
                 first.section(QLatin1Char('/'), -1));
        QVERIFY(manager->failures().isEmpty());
    }

    void onlyItsOwnPressesStartCaptures()
    {
        const std::unique_ptr<HotkeyManager> manager = createHotkeyManager();
        QVERIFY(bind(*manager, defaultTable));
        const std::optional<TestPortal::Session> session = programSession(m_portal);
        QVERIFY(session);
        OtherProgram other;
        const QString otherSession = other.openSession();
        QVERIFY(!otherSession.isEmpty());

        // The other program's press comes first; had it counted, it would be the first
        // activation seen.
        QSignalSpy activated(manager.get(), &HotkeyManager::activated);
        QVERIFY(m_portal.activate(otherSession, QStringLiteral("region")));
        QVERIFY(m_portal.activate(session->handle, QStringLiteral("screen")));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().value<CaptureMode>(), CaptureMode::Screen);
    }

    void withdrawnShortcutsStayQuiet()
    {
        const std::unique_ptr<HotkeyManager> manager = createHotkeyManager();
        QVERIFY(bind(*manager, defaultTable));
        const std::optional<TestPortal::Session> session = programSession(m_portal);
        QVERIFY(session);
        // As while the settings dialog is open: nothing is bound, and the desktop knows.
        QSignalSpy closed(&m_portal, &TestPortal::sessionClosed);
        QVERIFY(bind(*manager, {}));
        QVERIFY(!closed.isEmpty() || closed.wait(5000));
        QCOMPARE(closed.first().first().toString(), session->handle);

        // A press while nothing is bound starts nothing; bound again (under the same name, so
        // the desktop finds the user's keys), presses count again.
        QSignalSpy activated(manager.get(), &HotkeyManager::activated);
        QVERIFY(m_portal.activate(session->handle, QStringLiteral("region")));
        QVERIFY(bind(*manager, defaultTable));
        const std::optional<TestPortal::Session> again = programSession(m_portal);
        QVERIFY(again);
        QCOMPARE(again->handle, session->handle);
        QVERIFY(m_portal.activate(again->handle, QStringLiteral("window")));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().value<CaptureMode>(), CaptureMode::Window);
    }

    // Last: it ends the portal frontend (the bus starts it again on the next call).
    void shortcutsOutliveThePortalRestarting()
    {
        const std::unique_ptr<HotkeyManager> manager = createHotkeyManager();
        QVERIFY(bind(*manager, defaultTable));
        const std::optional<TestPortal::Session> before = programSession(m_portal);
        QVERIFY(before);
        // The frontend goes, as in a crash or an update, and takes the session with it.
        QSignalSpy bound(&m_portal, &TestPortal::shortcutsBound);
        QVERIFY(TestPortal::killFrontend());
        // The program binds its shortcuts again, in a new session, and presses reach it.
        QVERIFY(bound.wait(10000));
        const std::optional<TestPortal::Session> after = programSession(m_portal);
        QVERIFY(after);
        QCOMPARE(after->shortcuts.size(), before->shortcuts.size());
        QSignalSpy activated(manager.get(), &HotkeyManager::activated);
        QVERIFY(m_portal.activate(after->handle, QStringLiteral("region")));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.first().first().value<CaptureMode>(), CaptureMode::Region);
        QVERIFY(manager->failures().isEmpty());
    }
};

QTEST_MAIN(PortalHotkeyManagerTest)
#include "tst_PortalHotkeyManager.moc"
