#include "BenchReport.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

namespace capturo::bench {

BenchReport::BenchReport(std::string driver)
    : m_driver(std::move(driver))
    , m_loadBefore(loadAverage())
{}

void BenchReport::begin(const QString &what, QSize screen, const QString &desktop, int rounds)
{
    std::printf("\n%s at %d×%d (%s)", qPrintable(what), screen.width(), screen.height(),
                qPrintable(desktop));
    if (rounds > 0)
        std::printf(", %d interleaved rounds after one warm-up; medians with [min–max], ratios "
                    "as the median of the per-round ratios with theirs",
                    rounds);
    std::printf("\nLoad average before: %s, after: %s\n", m_loadBefore.c_str(),
                loadAverage().c_str());
}

void BenchReport::heading(const std::string &text)
{
    std::printf("\n%s\n", text.c_str());
}

void BenchReport::series(const std::string &what, const Rounds &rounds, Role role,
                         const std::string &detail)
{
    series(what, values(rounds), role, detail);
}

void BenchReport::series(const std::string &what, const std::vector<double> &list, Role role,
                         const std::string &detail)
{
    if (list.empty()) {
        figure(what, 0, "ms", "not measured");
        missing(what);
        return;
    }
    const auto [low, high] = std::minmax_element(list.begin(), list.end());
    char range[64];
    std::snprintf(range, sizeof range, "[%.0f–%.0f]", *low, *high);
    std::string text = range;
    if (!detail.empty())
        text += "  " + detail;
    if (role == Role::Reference && *low > 0 && *high > 2 * *low) {
        text += "  SPREAD > 2x";
        m_spread.push_back(what);
    }
    figure(what, median(list), "ms", text);
}

void BenchReport::ratio(const std::string &what, const Rounds &ours, const Rounds &theirs,
                        const std::string &target)
{
    std::vector<double> ratios;
    for (const auto &[round, value] : ours) {
        const auto it = theirs.find(round);
        if (it != theirs.end() && it->second > 0)
            ratios.push_back(value / it->second);
    }
    if (ratios.empty()) {
        std::printf("  %-58s %9s      %s\n", what.c_str(), "-", "no round measured both");
        return;
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    char text[160];
    std::snprintf(text, sizeof text, "[%.2f–%.2f]  %s", *low, *high, target.c_str());
    std::printf("  %-58s %9.2f      %s\n", what.c_str(), median(ratios), text);
}

void BenchReport::ratio(const std::string &what, double value, const std::string &target)
{
    std::printf("  %-58s %9.2f      %s\n", what.c_str(), value, target.c_str());
}

void BenchReport::figure(const std::string &what, double value, const char *unit,
                         const std::string &detail)
{
    std::printf("  %-58s %9.1f %-4s %s\n", what.c_str(), value, unit, detail.c_str());
}

void BenchReport::missing(const std::string &what)
{
    m_missing.push_back(what);
}

void BenchReport::note(const std::string &text)
{
    std::fprintf(stderr, "%s: %s\n", m_driver.c_str(), text.c_str());
}

int BenchReport::finish()
{
    std::fflush(stdout);
    for (const std::string &what : m_missing)
        note("not measured: " + what);
    if (!m_missing.empty())
        return 1;
    if (!m_spread.empty()) {
        note(std::to_string(m_spread.size()) +
             " reference(s) spread more than 2x between rounds; the machine was busy: the "
             "figures are to be taken again");
        return spreadExitStatus;
    }
    return 0;
}

double BenchReport::median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> BenchReport::values(const Rounds &rounds)
{
    std::vector<double> list;
    for (const auto &[round, value] : rounds)
        list.push_back(value);
    return list;
}

std::string BenchReport::loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readAll().split(' ').mid(0, 3).join(' ').toStdString();
}

} // namespace capturo::bench
