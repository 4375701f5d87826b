#include "BenchArguments.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace capturo::bench {

std::optional<BenchArguments> BenchArguments::parse(int argc, char *argv[], const char *driver)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <capturo> <program_bare> <rounds> [swift state file]\n",
                     driver);
        return std::nullopt;
    }
    BenchArguments arguments;
    arguments.capturo = QString::fromLocal8Bit(argv[1]);
    arguments.bare = QString::fromLocal8Bit(argv[2]);
    bool number = false;
    arguments.rounds = QByteArray(argv[3]).toInt(&number);
    if (argc > 4)
        arguments.swiftState = QString::fromLocal8Bit(argv[4]);
    if (!number || arguments.rounds < 1) {
        std::fprintf(stderr, "%s: rounds must be a positive number, not '%s'\n", driver, argv[3]);
        return std::nullopt;
    }
    for (const QString &program : {arguments.capturo, arguments.bare}) {
        if (!QFileInfo(program).isExecutable()) {
            std::fprintf(stderr, "%s: %s is not an executable\n", driver, qPrintable(program));
            return std::nullopt;
        }
    }
    return arguments;
}

bool BenchArguments::programsPresent(const char *driver,
                                     std::initializer_list<const char *> programs)
{
    bool present = true;
    for (const char *program : programs) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            std::fprintf(stderr,
                         "%s: %s is missing: the benchmark runs it beside Capturo "
                         "(scripts/install-deps.sh --bench)\n",
                         driver, program);
            present = false;
        }
    }
    return present;
}

} // namespace capturo::bench
