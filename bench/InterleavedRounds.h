#pragma once

#include "BenchReport.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace capturo::bench {

class CapturoInstance;

// Capturo and the programs it is measured against, one after the other in every round, in an
// order that turns from round to round so that load from elsewhere on the machine falls on all
// of them alike; ratios then pair the programs of one round. Round 0 warms the caches and counts
// for nothing. The next program starts as soon as the last one is done, so what the instance
// still does after its own turn would fall on the others' times: its processor time during their
// turns is kept and printed with the figures.
class InterleavedRounds
{
public:
    // `labels` start with Capturo's own.
    InterleavedRounds(std::vector<std::string> labels, const CapturoInstance &instance);

    // One turn: the time it took, or nothing when it failed (after saying why).
    using Turn = std::function<std::optional<double>(size_t program, int round)>;
    void run(int rounds, const Turn &turn);
    // A round found void after it was taken.
    void drop(size_t program, int round);

    [[nodiscard]] const BenchReport::Rounds &times(size_t program) const
    {
        return m_times.at(program);
    }
    [[nodiscard]] const std::string &label(size_t program) const { return m_labels.at(program); }

    // Each program's times (Capturo's measured, the others' as references) and the instance's
    // processor time during the others' turns.
    void print(BenchReport &report) const;

private:
    std::vector<std::string> m_labels;
    const CapturoInstance &m_instance;
    std::vector<BenchReport::Rounds> m_times;
    BenchReport::Rounds m_instanceCpuMeanwhile;
};

} // namespace capturo::bench
