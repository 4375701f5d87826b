#pragma once

#include <QSize>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace capturo::bench {

// What one driver measured, printed the same way by every driver: each series as its median
// with [min–max], each ratio as the median of the ratios taken round by round (with their own
// min–max), and the load average before and after, since the machine is shared. A reference
// whose rounds spread more than 2× was measured while something else took the cores, which
// flatters every ratio against it: the run then ends with spreadExitStatus so that it is taken
// again. A figure that was never taken must not pass for one: the run then fails.
class BenchReport
{
public:
    using Rounds = std::map<int, double>; // round → value

    static constexpr int spreadExitStatus = 3;

    enum class Role
    {
        Measured,
        Reference,
    };

    explicit BenchReport(std::string driver);

    // The lines that say what was measured where and in how many rounds (none: a single
    // measurement), with the load average taken when the report was made and now.
    void begin(const QString &what, QSize screen, const QString &desktop, int rounds);
    void heading(const std::string &text);
    void series(const std::string &what, const Rounds &rounds, Role role,
                const std::string &detail = {});
    void series(const std::string &what, const std::vector<double> &values, Role role,
                const std::string &detail = {});
    // The median over the rounds that both measured of `ours` divided by `theirs`.
    void ratio(const std::string &what, const Rounds &ours, const Rounds &theirs,
               const std::string &target);
    void ratio(const std::string &what, double value, const std::string &target);
    void figure(const std::string &what, double value, const char *unit,
                const std::string &detail = {});
    void missing(const std::string &what);
    // A problem that is worth a line but does not void the figures.
    void note(const std::string &text);

    // Prints what is missing or spread and returns the driver's exit status.
    [[nodiscard]] int finish();

    [[nodiscard]] static double median(std::vector<double> values);
    [[nodiscard]] static std::vector<double> values(const Rounds &rounds);
    [[nodiscard]] static std::string loadAverage();

private:
    std::string m_driver;
    std::string m_loadBefore;
    std::vector<std::string> m_missing;
    std::vector<std::string> m_spread;
};

} // namespace capturo::bench
