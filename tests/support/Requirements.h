#pragma once

#include <QString>
#include <QTest>

namespace capturo::test {

// A test that cannot run what it names fails; a developer on a bare machine may opt in to
// skipping with CAPTURO_TESTS_ALLOW_MISSING=1. CI never skips, whatever the variable says.
[[nodiscard]] bool missingMayBeSkipped();
// One line naming what is missing and how to get it.
[[nodiscard]] QString
missingMessage(const QString &what,
               const QString &install = QStringLiteral("bash scripts/install-deps.sh --tests"));
// True when an executable of that name is on PATH.
[[nodiscard]] bool haveProgram(const QString &name);

} // namespace capturo::test

// Fails (or, opted in, skips) the current test function when `available` is false.
#define CAPTURO_REQUIRE(available, what)                                                           \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            const QByteArray capturoMissing_ = capturo::test::missingMessage(what).toUtf8();       \
            if (capturo::test::missingMayBeSkipped())                                              \
                QSKIP(capturoMissing_.constData());                                                \
            QFAIL(capturoMissing_.constData());                                                    \
        }                                                                                          \
    } while (false)

#define CAPTURO_REQUIRE_PROGRAM(name)                                                              \
    CAPTURO_REQUIRE(capturo::test::haveProgram(QStringLiteral(name)),                              \
                    QStringLiteral("the program \"" name "\""))
