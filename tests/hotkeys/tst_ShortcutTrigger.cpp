#include "hotkeys/ShortcutTrigger.h"

#include <QTest>

#include <xkbcommon/xkbcommon.h>

using namespace capturo;

class ShortcutTriggerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The trigger is read back the way a desktop reads it: modifiers by name, the key through
    // xkbcommon's own name lookup.
    void trigger_data()
    {
        QTest::addColumn<QKeySequence>("sequence");
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<uint>("keysym");
        QTest::newRow("Print") << QKeySequence(Qt::Key_Print) << QStringList{}
                               << uint(XKB_KEY_Print);
        QTest::newRow("Ctrl+Shift+A") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)
                                      << QStringList{"CTRL", "SHIFT"} << uint(XKB_KEY_a);
        QTest::newRow("Meta+F12") << QKeySequence(Qt::META | Qt::Key_F12) << QStringList{"LOGO"}
                                  << uint(XKB_KEY_F12);
        QTest::newRow("Alt+Print")
            << QKeySequence(Qt::ALT | Qt::Key_Print) << QStringList{"ALT"} << uint(XKB_KEY_Print);
        QTest::newRow("Ctrl+Space")
            << QKeySequence(Qt::CTRL | Qt::Key_Space) << QStringList{"CTRL"} << uint(XKB_KEY_space);
        QTest::newRow("Ctrl+PgUp") << QKeySequence(Qt::CTRL | Qt::Key_PageUp) << QStringList{"CTRL"}
                                   << uint(XKB_KEY_Page_Up);
        QTest::newRow("Shift+1 digit")
            << QKeySequence(Qt::SHIFT | Qt::Key_1) << QStringList{"SHIFT"} << uint(XKB_KEY_1);
        QTest::newRow("Ctrl+Alt+Slash") << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Slash)
                                        << QStringList{"CTRL", "ALT"} << uint(XKB_KEY_slash);
        QTest::newRow("only the first combination counts")
            << QKeySequence(QStringLiteral("Ctrl+K, P")) << QStringList{"CTRL"} << uint(XKB_KEY_k);
    }

    void trigger()
    {
        QFETCH(QKeySequence, sequence);
        QFETCH(QStringList, modifiers);
        QFETCH(uint, keysym);
        const QString text = shortcutTrigger(sequence);
        QStringList parts = text.split(QLatin1Char('+'));
        QVERIFY2(!parts.isEmpty() && !parts.last().isEmpty(), qPrintable(text));
        const QByteArray keyName = parts.takeLast().toLatin1();
        QCOMPARE(xkb_keysym_from_name(keyName.constData(), XKB_KEYSYM_NO_FLAGS), keysym);
        parts.sort();
        modifiers.sort();
        QCOMPARE(parts, modifiers);
    }

    void noTrigger()
    {
        QVERIFY(shortcutTrigger(QKeySequence()).isEmpty());
        QVERIFY(shortcutTrigger(QKeySequence(Qt::Key_unknown)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ShortcutTriggerTest)
#include "tst_ShortcutTrigger.moc"
