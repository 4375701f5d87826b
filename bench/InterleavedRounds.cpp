#include "InterleavedRounds.h"

#include "CapturoInstance.h"

namespace capturo::bench {

InterleavedRounds::InterleavedRounds(std::vector<std::string> labels,
                                     const CapturoInstance &instance)
    : m_labels(std::move(labels))
    , m_instance(instance)
    , m_times(m_labels.size())
{}

void InterleavedRounds::run(int rounds, const Turn &turn)
{
    for (int round = 0; round <= rounds; ++round) {
        for (size_t k = 0; k < m_labels.size(); ++k) {
            const size_t program = (k + size_t(round)) % m_labels.size();
            const double instanceCpu = m_instance.cpuMs();
            const std::optional<double> time = turn(program, round);
            if (!time || round == 0)
                continue;
            m_times[program][round] = *time;
            if (program != 0)
                m_instanceCpuMeanwhile[round] += m_instance.cpuMs() - instanceCpu;
        }
    }
}

void InterleavedRounds::drop(size_t program, int round)
{
    m_times.at(program).erase(round);
}

void InterleavedRounds::print(BenchReport &report) const
{
    for (size_t program = 0; program < m_labels.size(); ++program)
        report.series(m_labels[program], m_times[program],
                      program == 0 ? BenchReport::Role::Measured : BenchReport::Role::Reference);
    report.series("instance CPU during the others' turns", m_instanceCpuMeanwhile,
                  BenchReport::Role::Measured, "per round, all of them");
}

} // namespace capturo::bench
