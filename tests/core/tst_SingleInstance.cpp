#include "core/SingleInstance.h"

#include "support/TestEnvironment.h"

#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using capturo::SingleInstance;

namespace {

const QString probePath = QStringLiteral(INSTANCE_PROBE);

// Runs `work` on its own thread, because sending blocks and the receiving side needs this
// thread's event loop.
std::unique_ptr<QThread> startThread(std::function<void()> work)
{
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    thread->start();
    return thread;
}

[[nodiscard]] bool waitForThread(QThread &thread)
{
    return QTest::qWaitFor([&thread] { return thread.isFinished(); }, 20000);
}

class Probe
{
public:
    explicit Probe(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(probePath, arguments);
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }

    // QProcess::waitForFinished reports false for a process that has already ended.
    [[nodiscard]] bool waitForExit(int timeoutMs = 10000)
    {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    }

    // Lines printed so far, read without blocking.
    QStringList lines()
    {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool waitForLine(const QString &line, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!lines().contains(line)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return lines().contains(line);
            m_process.waitForReadyRead(100);
        }
        return true;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The instance's end of the connections it accepts.
class Receiver
{
public:
    explicit Receiver(SingleInstance &instance)
        : m_server(instance.findChild<QLocalServer *>())
        , m_accepted(m_server, &QLocalServer::newConnection)
    {}

    [[nodiscard]] QLocalSocket *connection() const
    {
        return m_server ? m_server->findChild<QLocalSocket *>() : nullptr;
    }

    // True once `count` connections came in and the instance has closed all of them again:
    // by then it has handled every byte they carried.
    [[nodiscard]] bool waitUntilClosed(int count)
    {
        return m_server && QTest::qWaitFor(
                               [this, count] {
                                   return m_accepted.size() >= count &&
                                          m_server->findChildren<QLocalSocket *>().isEmpty();
                               },
                               10000);
    }

private:
    QPointer<QLocalServer> m_server;
    QSignalSpy m_accepted;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverNameFollowsTheHomeFolder();
    void addressPrefersThePrivateRuntimeFolder_data();
    void addressPrefersThePrivateRuntimeFolder();
    void listensAgainAfterRunningOutOfDescriptors();
    void oneInstancePerName();
    void twoStartsRace();
    void senderWaitsForALateListener();
    void senderWithoutListenerGivesUp();
    void quickSenderDoesNotWaitForAListener();
    void refusesAnotherUsersSocket();
    void framing_data();
    void framing();
    void sendRespectsTheBufferLimit_data();
    void sendRespectsTheBufferLimit();
    void recoversFromACrashedInstance_data();
    void recoversFromACrashedInstance();
};

void TestSingleInstance::serverNameFollowsTheHomeFolder()
{
    const QByteArray savedHome = qgetenv("HOME");
    const QString first = QDir(capturo::test::testRoot()).filePath(QStringLiteral("home-a"));
    const QString second = QDir(capturo::test::testRoot()).filePath(QStringLiteral("home-b"));

    qputenv("HOME", first.toUtf8());
    const QString nameA = capturo::instanceServerName();
    const QString nameAgain = capturo::instanceServerName();
    qputenv("HOME", second.toUtf8());
    const QString nameB = capturo::instanceServerName();
    qputenv("HOME", "/home/alice");
    const QString published = capturo::instanceServerName();
    qputenv("HOME", savedHome);

    static const QRegularExpression shape(QStringLiteral("^capturo-[0-9a-f]{16}$"));
    QVERIFY2(shape.match(nameA).hasMatch(), qPrintable(nameA));
    QCOMPARE(nameAgain, nameA);
    QVERIFY(nameA != nameB);
    // Instances started by earlier versions listen under this name; a later start must find them.
    QCOMPARE(published, QStringLiteral("capturo-612b6fc44e3094a3"));
}

void TestSingleInstance::addressPrefersThePrivateRuntimeFolder_data()
{
    QTest::addColumn<QString>("runtimeFolder");
    QTest::addColumn<int>("mode");
    // Who holds the temporary folder's runtime-<user> before the start: nobody, this user with
    // a folder others may write to, or another user.
    QTest::addColumn<QString>("fallbackHeldBy");
    // Where the channel ends up: "runtime", "fallback" or "shared".
    QTest::addColumn<QString>("expected");

    const QString root = capturo::test::testRoot();
    const QString nobody;
    QTest::newRow("private") << QDir(root).filePath(QStringLiteral("run-private")) << 0700 << nobody
                             << QStringLiteral("runtime");
    QTest::newRow("writable by others") << QDir(root).filePath(QStringLiteral("run-shared")) << 0777
                                        << nobody << QStringLiteral("fallback");
    QTest::newRow("missing") << QDir(root).filePath(QStringLiteral("run-missing")) << -1 << nobody
                             << QStringLiteral("fallback");
    QTest::newRow("unset") << QString() << -1 << nobody << QStringLiteral("fallback");
    QTest::newRow("relative") << QStringLiteral("run-relative") << -1 << nobody
                              << QStringLiteral("fallback");
    QTest::newRow("too long for a socket address")
        << QDir(root).filePath(QString(120, QLatin1Char('r'))) << 0700 << nobody
        << QStringLiteral("fallback");
    QTest::newRow("unset, own fallback open to others")
        << QString() << -1 << QStringLiteral("self") << QStringLiteral("fallback");
    QTest::newRow("unset, fallback taken by another user")
        << QString() << -1 << QStringLiteral("other") << QStringLiteral("shared");
}

void TestSingleInstance::addressPrefersThePrivateRuntimeFolder()
{
    QFETCH(QString, runtimeFolder);
    QFETCH(int, mode);
    QFETCH(QString, fallbackHeldBy);
    QFETCH(QString, expected);

    if (mode >= 0) {
        QVERIFY(QDir().mkpath(runtimeFolder));
        QCOMPARE(::chmod(QFile::encodeName(runtimeFolder).constData(), mode_t(mode)), 0);
    }
    const passwd *user = ::getpwuid(geteuid());
    QVERIFY(user);
    const QString fallback =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name));
    QDir(fallback).removeRecursively();
    const auto removeFallback = qScopeGuard([&fallback] { QDir(fallback).removeRecursively(); });
    if (!fallbackHeldBy.isEmpty()) {
        QVERIFY(QDir().mkpath(fallback));
        QCOMPARE(::chmod(QFile::encodeName(fallback).constData(), 0777), 0);
        if (fallbackHeldBy == QLatin1String("other")) {
            if (geteuid() != 0)
                QFAIL("Playing another user's folder needs root to give it away");
            QCOMPARE(::chown(QFile::encodeName(fallback).constData(), 65534, 65534), 0);
        }
    }
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    if (runtimeFolder.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtimeFolder.toUtf8());
    const QString address = capturo::instanceServerAddress();
    qputenv("XDG_RUNTIME_DIR", saved);

    if (expected == QLatin1String("shared")) {
        // The old place in the temporary folder, only when no private folder can be had.
        QCOMPARE(address, capturo::instanceServerName());
        return;
    }
    const QString folder = expected == QLatin1String("runtime") ? runtimeFolder : fallback;
    QCOMPARE(address, QDir(folder).filePath(capturo::instanceServerName()));
    const QFileInfo info(folder);
    QCOMPARE(info.ownerId(), geteuid());
    QCOMPARE(int(info.permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)),
             0);
    // And an instance really listens there.
    SingleInstance instance(address);
    QVERIFY(instance.listen());
    QCOMPARE(QFileInfo(instance.socketPath()).absolutePath(), folder);
    QCOMPARE(QFileInfo(instance.lockFilePath()).absolutePath(), folder);
    QVERIFY(QFileInfo(instance.socketPath()).exists());
}

namespace {

QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings.append(text);
    g_previousHandler(type, context, text);
}

} // namespace

void TestSingleInstance::listensAgainAfterRunningOutOfDescriptors()
{
    SingleInstance instance(QStringLiteral("capturo-test-descriptors"));
    QVERIFY(instance.listen());
    const QByteArray path = QFile::encodeName(instance.socketPath());

    g_warnings.clear();
    g_previousHandler = qInstallMessageHandler(recordWarnings);
    std::vector<int> filler;
    const auto restore = qScopeGuard([&filler] {
        for (int fd : filler)
            ::close(fd);
        qInstallMessageHandler(g_previousHandler);
    });

    // A client connects while the instance has no descriptor left for accept().
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(client >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
         fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
        filler.push_back(fd);
    }
    QCOMPARE(errno, EMFILE);
    QCOMPARE(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // The failed accept() makes QLocalServer close itself.
    QTRY_VERIFY_WITH_TIMEOUT(g_warnings.filter(QStringLiteral("channel closed")).size() == 1, 5000);
    for (int fd : filler)
        ::close(fd);
    filler.clear();
    ::close(client);

    // Later starts reach the instance again.
    QTRY_VERIFY_WITH_TIMEOUT(instance.isListening(), 10000);
    QSignalSpy spy(&instance, &SingleInstance::messageReceived);
    bool sent = false;
    const auto thread = startThread(
        [&] { sent = SingleInstance::send(QString::fromLocal8Bit(path), "after", 3000); });
    QVERIFY(waitForThread(*thread));
    QVERIFY(sent);
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("after"));
}

void TestSingleInstance::oneInstancePerName()
{
    const QString name = QStringLiteral("capturo-test-one");
    auto first = std::make_unique<SingleInstance>(name);
    SingleInstance second(name);

    QVERIFY(first->listen());
    QVERIFY(first->listen());
    QVERIFY(QFile::exists(first->lockFilePath()));
    QVERIFY(!second.listen());
    QVERIFY(!second.isListening());

    // The instance is reachable at the socket path it reports.
    QSignalSpy received(first.get(), &SingleInstance::messageReceived);
    QLocalSocket client;
    client.connectToServer(first->socketPath());
    QVERIFY(client.waitForConnected(5000));
    client.write("hello\n");
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toByteArray(), QByteArray("hello"));

    first.reset();
    QVERIFY(!QFileInfo::exists(second.socketPath()));
    QVERIFY(!QFile::exists(second.lockFilePath()));
    QVERIFY(second.listen());
}

void TestSingleInstance::twoStartsRace()
{
    // A few rounds, because which side wins depends on scheduling.
    for (int round = 0; round < 4; ++round) {
        Probe a({QStringLiteral("race"), QStringLiteral("a")});
        Probe b({QStringLiteral("race"), QStringLiteral("b")});
        QVERIFY(a.waitForExit(20000));
        QVERIFY(b.waitForExit(20000));
        QCOMPARE(a.process().exitCode(), 0);
        QCOMPARE(b.process().exitCode(), 0);

        const QStringList linesA = a.lines();
        const QStringList linesB = b.lines();
        const bool aWon = linesA.contains(QStringLiteral("instance a"));
        const bool bWon = linesB.contains(QStringLiteral("instance b"));
        QVERIFY2(aWon != bWon, qPrintable(linesA.join(u'|') + u" / " + linesB.join(u'|')));
        const QStringList &winner = aWon ? linesA : linesB;
        const QStringList &loser = aWon ? linesB : linesA;
        QCOMPARE(loser, QStringList{QStringLiteral("sent")});
        QCOMPARE(winner.last(), QStringLiteral("received ") + (aWon ? u'b' : u'a'));
    }
}

void TestSingleInstance::senderWaitsForALateListener()
{
    const QString name = capturo::instanceServerAddress();
    Probe late({QStringLiteral("listen"), QStringLiteral("--after"), QStringLiteral("700")});

    bool sent = false;
    const auto thread = startThread([&] { sent = SingleInstance::send(name, "late", 5000); });
    QVERIFY(waitForThread(*thread));
    QVERIFY(sent);
    QVERIFY(late.waitForLine(QStringLiteral("received late")));

    bool quitSent = false;
    const auto quitThread =
        startThread([&] { quitSent = SingleInstance::send(name, "quit", 3000); });
    QVERIFY(waitForThread(*quitThread));
    QVERIFY(quitSent);
    QVERIFY2(late.waitForLine(QStringLiteral("received quit")),
             qPrintable(late.lines().join(u'|')));
    QVERIFY(late.waitForExit());
    QCOMPARE(late.process().exitCode(), 0);
}

void TestSingleInstance::senderWithoutListenerGivesUp()
{
    // Nobody ever listened, so there is nothing worth a log line.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const int limitMs = 600;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!SingleInstance::send(QStringLiteral("capturo-test-nobody"), "show", limitMs));
    // It keeps retrying until the limit instead of failing on the first refusal.
    QVERIFY2(timer.elapsed() >= limitMs * 95 / 100, qPrintable(QString::number(timer.elapsed())));
}

void TestSingleInstance::quickSenderDoesNotWaitForAListener()
{
    const QString name = capturo::instanceServerAddress();
    Probe late({QStringLiteral("listen"), QStringLiteral("--after"), QStringLiteral("700")});

    // Nothing listens yet: the quick handover gives up, and its command never arrives later.
    QVERIFY(!SingleInstance::sendIfListening(name, "early", 5000));
    bool sent = false;
    const auto thread = startThread([&] { sent = SingleInstance::send(name, "late", 5000); });
    QVERIFY(waitForThread(*thread));
    QVERIFY(sent);
    QVERIFY(late.waitForLine(QStringLiteral("received late")));

    QVERIFY(SingleInstance::sendIfListening(name, "quit", 3000));
    QVERIFY(late.waitForExit());
    QCOMPARE(late.lines(),
             (QStringList{QStringLiteral("listening"), QStringLiteral("received late"),
                          QStringLiteral("received quit")}));
}

void TestSingleInstance::refusesAnotherUsersSocket()
{
    if (geteuid() != 0)
        QFAIL("Playing another user needs root to switch the probe's user; run the tests as root");

    // A shared temporary folder such as /tmp, where the other user can create the socket
    // this user's instance would have.
    QTemporaryDir shared(QStringLiteral("/tmp/capturo-shared-XXXXXX"));
    QVERIFY(shared.isValid());
    QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", shared.path().toUtf8());
    const auto restoreTmp = qScopeGuard([&savedTmp] { qputenv("TMPDIR", savedTmp); });

    // The name in the shared folder, where the channel lands when no private folder can be had.
    const QString name = capturo::instanceServerName();
    Probe squatter({QStringLiteral("listen"), QStringLiteral("--address"), name,
                    QStringLiteral("--as-user"), QStringLiteral("65534")});
    QVERIFY2(squatter.waitForLine(QStringLiteral("listening")),
             qPrintable(squatter.lines().join(u'|')));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Not sending the command: .* is held "
                                                           "by another user$")));
    QVERIFY(!SingleInstance::send(name, "secret-token", 3000));
    // A message from the squatter's own user still gets through; anything sent before it would
    // have been received first.
    Probe own({QStringLiteral("send"), QStringLiteral("own"), QStringLiteral("3000"),
               QStringLiteral("--address"), name, QStringLiteral("--as-user"),
               QStringLiteral("65534")});
    QVERIFY2(squatter.waitForLine(QStringLiteral("received own")),
             qPrintable(squatter.lines().join(u'|')));
    QCOMPARE(squatter.lines(),
             (QStringList{QStringLiteral("listening"), QStringLiteral("received own")}));
}

void TestSingleInstance::framing_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("oversized");

    QTest::newRow("one line") << QByteArrayList{"hello\n"} << true << QByteArray("hello") << false;
    QTest::newRow("empty line") << QByteArrayList{"\n"} << true << QByteArray() << false;
    QTest::newRow("line in pieces") << QByteArrayList{"{\"kind\":", "\"show\"", "}\n"} << true
                                    << QByteArray(R"({"kind":"show"})") << false;
    QTest::newRow("only the first of two lines")
        << QByteArrayList{"first\nsecond\n"} << true << QByteArray("first") << false;
    QTest::newRow("second line in a later piece")
        << QByteArrayList{"first\n", "second\n"} << true << QByteArray("first") << false;
    QTest::newRow("no line feed") << QByteArrayList{"partial"} << false << QByteArray() << false;
    QTest::newRow("exactly the limit")
        << QByteArrayList{QByteArray(65535, 'x') + '\n'} << true << QByteArray(65535, 'x') << false;
    QTest::newRow("limit reached in pieces")
        << QByteArrayList{QByteArray(40000, 'y'), QByteArray(25535, 'y') + '\n'} << true
        << QByteArray(65535, 'y') << false;
    QTest::newRow("one byte over the limit")
        << QByteArrayList{QByteArray(65536, 'x') + '\n'} << false << QByteArray() << true;
    QTest::newRow("over the limit without line feed")
        << QByteArrayList{QByteArray(50000, 'z'), QByteArray(50000, 'z')} << false << QByteArray()
        << true;
}

void TestSingleInstance::framing()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(bool, emitted);
    QFETCH(QByteArray, message);
    QFETCH(bool, oversized);

    const QString name = QStringLiteral("capturo-test-framing");
    SingleInstance instance(name);
    QVERIFY(instance.listen());
    QSignalSpy spy(&instance, &SingleInstance::messageReceived);
    if (oversized)
        QTest::ignoreMessage(QtWarningMsg, "Dropping an oversized message");
    Receiver receiver(instance);

    // A raw client, so that pieces and missing line feeds can be sent on purpose.
    QLocalSocket client;
    client.connectToServer(name);
    QVERIFY(client.waitForConnected(5000));
    QTRY_VERIFY(receiver.connection());
    const QPointer<QLocalSocket> peer = receiver.connection();
    QSignalSpy arrived(peer.data(), &QIODevice::readyRead);
    for (const QByteArray &chunk : chunks) {
        const qsizetype before = arrived.size();
        client.write(chunk);
        // The instance reads each piece before the next goes out, unless it has hung up.
        QTRY_VERIFY(arrived.size() > before || !peer ||
                    peer->state() != QLocalSocket::ConnectedState);
    }
    client.disconnectFromServer();
    QVERIFY(receiver.waitUntilClosed(1));
    QCOMPARE(spy.size(), emitted ? 1 : 0);
    if (emitted)
        QCOMPARE(spy.at(0).at(0).toByteArray(), message);
}

void TestSingleInstance::sendRespectsTheBufferLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("command-sized") << 200 << true;
    QTest::newRow("line feed fills the buffer") << 65535 << true;
    QTest::newRow("one byte more") << 65536 << false;
    QTest::newRow("far too long") << (1 << 20) << false;
}

void TestSingleInstance::sendRespectsTheBufferLimit()
{
    QFETCH(int, size);
    QFETCH(bool, delivered);

    const QString name = QStringLiteral("capturo-test-limit");
    SingleInstance instance(name);
    QVERIFY(instance.listen());
    QSignalSpy spy(&instance, &SingleInstance::messageReceived);
    if (!delivered)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not sending a command of"));
    Receiver receiver(instance);

    const QByteArray message(size, 'm');
    bool sent = false;
    const auto thread = startThread([&] { sent = SingleInstance::send(name, message, 3000); });
    QVERIFY(waitForThread(*thread));
    if (delivered) {
        QVERIFY(receiver.waitUntilClosed(1));
        QVERIFY(sent);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toByteArray(), message);
        return;
    }
    // The receiver would drop it unread, so the sender refuses it and says so; a command
    // after it still arrives, and is the only one.
    QVERIFY(!sent);
    bool followed = false;
    const auto next = startThread([&] { followed = SingleInstance::send(name, "next", 3000); });
    QVERIFY(waitForThread(*next));
    QVERIFY(receiver.waitUntilClosed(1));
    QVERIFY(followed);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("next"));
}

void TestSingleInstance::recoversFromACrashedInstance_data()
{
    QTest::addColumn<bool>("keepLock");
    QTest::addColumn<bool>("keepSocket");

    QTest::newRow("lock and socket left behind") << true << true;
    QTest::newRow("socket left behind") << false << true;
    QTest::newRow("lock left behind") << true << false;
}

void TestSingleInstance::recoversFromACrashedInstance()
{
    QFETCH(bool, keepLock);
    QFETCH(bool, keepSocket);

    const QString name = capturo::instanceServerAddress();
    SingleInstance instance(name);
    {
        Probe crashed({QStringLiteral("listen")});
        QVERIFY(crashed.waitForLine(QStringLiteral("listening")));
        crashed.process().kill();
        QVERIFY(crashed.waitForExit());
    }
    QVERIFY(QFile::exists(instance.lockFilePath()));
    QVERIFY(QFileInfo::exists(instance.socketPath()));
    if (!keepLock)
        QVERIFY(QFile::remove(instance.lockFilePath()));
    if (!keepSocket)
        QVERIFY(QFile::remove(instance.socketPath()));

    QVERIFY(instance.listen());
    QSignalSpy spy(&instance, &SingleInstance::messageReceived);
    bool sent = false;
    const auto thread = startThread([&] { sent = SingleInstance::send(name, "again", 3000); });
    QVERIFY(waitForThread(*thread));
    QVERIFY(sent);
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("again"));

    // And a later start of the same user now sees this process as the instance.
    Probe later({QStringLiteral("listen")});
    QVERIFY(later.waitForExit());
    QCOMPARE(later.lines(), QStringList{QStringLiteral("not-listening")});
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
