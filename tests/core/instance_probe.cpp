// Plays a start of the program against the single-instance channel:
//   race <id>                   become the instance and wait for one message, or send <id>
//   listen [--after <ms>] [--as-user <uid>] [--answer <word>] [--address <address>]
//                               become the instance and print every message until "quit"
//   send <message> <timeoutMs> [--as-user <uid>] [--address <address>]
//                               send one message; exit code 0 when it was written
// --address replaces the address this user's instance would have (another user's probe
// computes its own otherwise).
//   socket-path                 print where this user's instance listens
//   encode <words...>           print the message a later start sends for these words
// Every event is printed as one line on the standard output.
#include "core/CommandLine.h"
#include "core/CommandWire.h"
#include "core/SingleInstance.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <unistd.h>

using capturo::SingleInstance;

namespace {

void say(const QString &line)
{
    capturo::writeConsoleText(line, stdout);
}

// Plays another user's process on this user's socket name.
bool becomeUser(const QString &uidText)
{
    const auto uid = uid_t(uidText.toUInt());
    if (setgid(uid) != 0 || setuid(uid) != 0) {
        say(QStringLiteral("cannot-change-user"));
        return false;
    }
    return true;
}

int race(const QString &id)
{
    SingleInstance instance(capturo::instanceServerAddress());
    if (!instance.listen()) {
        const bool sent = SingleInstance::send(instance.serverName(), id.toUtf8(), 3000);
        say(sent ? QStringLiteral("sent") : QStringLiteral("failed"));
        return sent ? 0 : 1;
    }
    say(QStringLiteral("instance ") + id);
    QObject::connect(&instance, &SingleInstance::messageReceived, [](const QByteArray &message) {
        say(QStringLiteral("received ") + QString::fromUtf8(message));
        QCoreApplication::quit();
    });
    QTimer::singleShot(15000, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

int listen(int afterMs, const QByteArray &answer, const QString &address)
{
    if (afterMs > 0)
        QThread::msleep(ulong(afterMs));
    SingleInstance instance(address.isEmpty() ? capturo::instanceServerAddress() : address);
    if (!instance.listen()) {
        say(QStringLiteral("not-listening"));
        return 1;
    }
    if (!answer.isEmpty()) {
        instance.setAnswer([answer](const QByteArray &message) {
            return capturo::decodeHandedOverArguments(message) ? answer : QByteArray();
        });
    }
    QObject::connect(&instance, &SingleInstance::messageReceived, [](const QByteArray &message) {
        say(QStringLiteral("received ") + QString::fromUtf8(message));
        if (message == "quit")
            QCoreApplication::quit();
    });
    say(QStringLiteral("listening"));
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString verb = args.value(0);
    if (verb == QLatin1String("race") && args.size() == 2)
        return race(args.at(1));
    if (verb == QLatin1String("listen") && args.size() % 2 == 1) {
        int afterMs = 0;
        QByteArray answer;
        QString address;
        for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
            if (args.at(i) == QLatin1String("--address")) {
                address = args.at(i + 1);
            } else if (args.at(i) == QLatin1String("--after")) {
                afterMs = args.at(i + 1).toInt();
            } else if (args.at(i) == QLatin1String("--answer")) {
                answer = args.at(i + 1).toUtf8();
            } else if (args.at(i) == QLatin1String("--as-user") && !becomeUser(args.at(i + 1))) {
                return 2;
            }
        }
        return listen(afterMs, answer, address);
    }
    if (verb == QLatin1String("send") && args.size() >= 3 && args.size() % 2 == 1) {
        QString address;
        for (qsizetype i = 3; i + 1 < args.size(); i += 2) {
            if (args.at(i) == QLatin1String("--address"))
                address = args.at(i + 1);
            else if (args.at(i) != QLatin1String("--as-user") || !becomeUser(args.at(i + 1)))
                return 2;
        }
        const bool sent =
            SingleInstance::send(address.isEmpty() ? capturo::instanceServerAddress() : address,
                                 args.at(1).toUtf8(), args.at(2).toInt());
        say(sent ? QStringLiteral("sent") : QStringLiteral("failed"));
        return sent ? 0 : 1;
    }
    if (verb == QLatin1String("encode") && args.size() >= 2) {
        // What a later start sends for these words, so that another client can send the same.
        const capturo::ParseResult parsed =
            capturo::parseCommandLine(QStringList{QStringLiteral("capturo")} + args.mid(1));
        if (parsed.outcome != capturo::ParseResult::Run)
            return 2;
        say(QString::fromUtf8(capturo::encodeCommand(parsed.command)));
        return 0;
    }
    if (verb == QLatin1String("socket-path") && args.size() == 1) {
        say(SingleInstance(capturo::instanceServerAddress()).socketPath());
        return 0;
    }
    capturo::writeConsoleText(
        QStringLiteral(
            "usage: instance_probe race <id> | listen [--after <ms>] [--as-user <uid>] [--answer "
            "<word>] [--address <address>] | send <message> <timeoutMs> [--as-user <uid>] "
            "[--address <address>] | socket-path | encode <words...>"),
        stderr);
    return 2;
}
