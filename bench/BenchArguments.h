#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

namespace capturo::bench {

// What every whole-program driver is given:
//   <driver> <capturo> <program_bare> <rounds> [swift state file]
// and the check that the other programs it runs beside Capturo are installed.
struct BenchArguments
{
    QString capturo;
    QString bare;
    int rounds = 7;
    QString swiftState;

    // Nothing, after a line on what is wrong, when the arguments do not fit.
    [[nodiscard]] static std::optional<BenchArguments> parse(int argc, char *argv[],
                                                             const char *driver);
    // False, after a line on what is missing, unless every program is on the path.
    [[nodiscard]] static bool programsPresent(const char *driver,
                                              std::initializer_list<const char *> programs);
};

} // namespace capturo::bench
