// The welcome on a desktop whose window manager already holds Print and Alt+Print, as Debian's
// openbox does: it shows which keys are taken, offers free ones, names the key that works, and
// that key starts its capture when pressed.
#include "hotkeys/HotkeyManager.h"
#include "settings/AppSettings.h"
#include "shell/OnboardingWizard.h"
#include "support/Requirements.h"

#include <QComboBox>
#include <QLabel>
#include <QNetworkAccessManager>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <memory>

using namespace capturo;

namespace {

// Another program's key grabs, on a connection of its own, in every lock state, as a window
// manager binds its keys.
class OtherProgram
{
public:
    OtherProgram()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }

    ~OtherProgram()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    // False when the server refused any of the grabs.
    bool grab(xcb_keysym_t keysym, std::uint16_t modifiers)
    {
        if (!m_symbols)
            return false;
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        if (!codes)
            return false;
        bool ok = true;
        for (xcb_keycode_t *code = codes; *code; ++code) {
            for (const int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2),
                                    int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
                const auto cookie =
                    xcb_grab_key_checked(m_connection, 1, m_root, std::uint16_t(modifiers | locks),
                                         *code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                    ok = false;
                    std::free(error);
                }
            }
        }
        std::free(codes);
        return ok;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t *m_symbols = nullptr;
};

// The chord in xdotool's words, which types it through XTEST as a keyboard would.
QString xdotoolChord(const QKeySequence &sequence)
{
    const QKeyCombination chord = sequence[0];
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = chord.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("ctrl");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("shift");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("alt");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("super");
    const int key = chord.key();
    if (key == Qt::Key_Print)
        parts << QStringLiteral("Print");
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        parts << QString(QChar(u'a' + (key - Qt::Key_A)));
    else
        parts << QKeySequence(key).toString(QKeySequence::PortableText);
    return parts.join(QLatin1Char('+'));
}

bool press(const QKeySequence &sequence)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), xdotoolChord(sequence)}) == 0;
}

QKeySequence chosen(const QComboBox *box)
{
    return QKeySequence(box->currentData().toString(), QKeySequence::PortableText);
}

} // namespace

class OnboardingHotkeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takenKeysAreReplaced()
    {
        CAPTURO_REQUIRE_PROGRAM("xdotool");
        OtherProgram desktop;
        QVERIFY(desktop.grab(XK_Print, 0));
        QVERIFY(desktop.grab(XK_Print, XCB_MOD_MASK_1));

        std::unique_ptr<HotkeyManager> manager = createHotkeyManager();
        QVERIFY(manager->isAvailable());
        QVERIFY(!manager->desktopManagesShortcuts());
        const AppSettings settings;
        manager->setHotkeys(settings.hotkeys);
        QCOMPARE(manager->failures().keys(),
                 (QList<CaptureMode>{CaptureMode::Region, CaptureMode::Window}));
        const QMap<CaptureMode, QString> failures = manager->failures();

        QNetworkAccessManager network;
        auto *wizard =
            new OnboardingWizard(settings, manager->backendName(), true, &network, nullptr);
        QPointer<OnboardingWizard> guard(wizard);
        AppSettings completed;
        connect(wizard, &OnboardingWizard::completed, this,
                [&completed](const AppSettings &result) { completed = result; });
        wizard->offerFreeHotkeys(manager.get());
        wizard->show();
        QVERIFY(QTest::qWaitForWindowExposed(wizard));

        // Which keys are taken, in the hotkey manager's own words.
        QVERIFY(wizard->takenKeysPanel()->isVisible());
        for (const CaptureMode mode : {CaptureMode::Region, CaptureMode::Window}) {
            auto *why = wizard->takenKeysPanel()->findChild<QLabel *>(QStringLiteral("takenKey-") +
                                                                      captureModeName(mode));
            QVERIFY(why);
            QCOMPARE(why->text(), failures.value(mode));
        }
        QVERIFY(!wizard->freeKeyBox(CaptureMode::Screen));

        QSignalSpy activated(manager.get(), &HotkeyManager::activated);
        const auto pressAndExpect = [&](CaptureMode mode, const QKeySequence &key) {
            const qsizetype before = activated.count();
            QVERIFY2(press(key), qPrintable(xdotoolChord(key)));
            QTRY_COMPARE(activated.count(), before + 1);
            QCOMPARE(activated.last().first().value<CaptureMode>(), mode);
        };
        QKeySequence region;
        QKeySequence window;
        for (const CaptureMode mode : {CaptureMode::Region, CaptureMode::Window}) {
            QComboBox *box = wizard->freeKeyBox(mode);
            QVERIFY(box);
            // At least one free key, and a way to have none.
            QVERIFY(box->count() >= 2);
            const QKeySequence key = chosen(box);
            QVERIFY(!key.isEmpty());
            QVERIFY(key != settings.hotkeys.value(mode));
            (mode == CaptureMode::Region ? region : window) = key;
        }
        const QString intro = wizard->introLabel()->text();
        QVERIFY2(
            intro.contains(QStringLiteral("Press <b>%1</b> to capture a region, <b>%2</b> "
                                          "for a window")
                               .arg(region.toString(QKeySequence::NativeText).toHtmlEscaped(),
                                    window.toString(QKeySequence::NativeText).toHtmlEscaped())),
            qPrintable(intro));
        if (const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
            !folder.isEmpty())
            wizard->grab().save(folder + QStringLiteral("/welcome-hotkeys.png"));
        // The keys the page names are the keys that work.
        pressAndExpect(CaptureMode::Region, region);
        pressAndExpect(CaptureMode::Window, window);

        // Choosing another offered key moves the hotkey there, and the page says so.
        QComboBox *regionBox = wizard->freeKeyBox(CaptureMode::Region);
        regionBox->setCurrentIndex(1);
        const QKeySequence other = chosen(regionBox);
        if (!other.isEmpty()) {
            QVERIFY(wizard->introLabel()->text().contains(
                QStringLiteral("Press <b>%1</b>")
                    .arg(other.toString(QKeySequence::NativeText).toHtmlEscaped())));
            pressAndExpect(CaptureMode::Region, other);
        }

        // What the user saw is what is saved.
        wizard->accept();
        QCOMPARE(completed.hotkeys.value(CaptureMode::Region), other);
        QCOMPARE(completed.hotkeys.value(CaptureMode::Window), window);
        QCOMPARE(completed.hotkeys.value(CaptureMode::Screen),
                 settings.hotkeys.value(CaptureMode::Screen));
        QTRY_VERIFY(guard.isNull());
    }
};

QTEST_MAIN(OnboardingHotkeysTest)
#include "tst_OnboardingHotkeys.moc"
