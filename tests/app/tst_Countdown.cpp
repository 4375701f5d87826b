// A delayed capture counts down: a notice for every second left, each naming the seconds left.
// Without a notification service or a tray the notices are logged; the log lines are the events
// the test waits on.
#include "app/Application.h"
#include "core/Command.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTranslator>

using namespace capturo;

namespace {

struct Notice
{
    QString title;
    qint64 atMs = 0;
};

QList<Notice> notices;
QElapsedTimer sinceRequest;
QtMessageHandler previousHandler = nullptr;

void collectNotices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("Capturing in ")))
        notices.append({message.section(QStringLiteral(" - "), 0, 0), sinceRequest.elapsed()});
    previousHandler(type, context, message);
}

} // namespace

class CountdownTest : public QObject
{
    Q_OBJECT

    QTranslator m_english;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_english.load(QStringLiteral(ENGLISH_CATALOGUE)), ENGLISH_CATALOGUE);
        QCoreApplication::installTranslator(&m_english);
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrane"));
        QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
        QSettings().setValue(QStringLiteral("onboarding/done"), true);
        previousHandler = qInstallMessageHandler(collectNotices);
    }

    void countsDownEachSecond()
    {
        Application application;
        Command command;
        command.kind = Command::Capture;
        command.mode = CaptureMode::Screen;
        command.action = OutputAction::Copy;
        command.delayMs = 3000;
        sinceRequest.start();
        application.handleCommand(command);

        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 3, 10000);
        QStringList titles;
        for (const Notice &notice : std::as_const(notices))
            titles.append(notice.title);
        QCOMPARE(titles, (QStringList{QStringLiteral("Capturing in 3 seconds"),
                                      QStringLiteral("Capturing in 2 seconds"),
                                      QStringLiteral("Capturing in 1 second")}));
        // One a second: the first at once, each later one when its second has begun, never
        // before (a busy machine may only make them later).
        for (qsizetype i = 1; i < notices.size(); ++i)
            QVERIFY2(
                notices.at(i).atMs >= i * 1000,
                qPrintable(QStringLiteral("notice %1 after %2 ms").arg(i).arg(notices.at(i).atMs)));
        // The capture still happens, after the last second.
        QTRY_VERIFY_WITH_TIMEOUT(!application.isCapturing(), 10000);
        QVERIFY(sinceRequest.elapsed() >= 3000);
        QCOMPARE(notices.size(), 3);
    }
};

QTEST_MAIN(CountdownTest)
#include "tst_Countdown.moc"
