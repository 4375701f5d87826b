#pragma once

#include <chrono>

namespace capturo::bench {

// Every time the drivers take is read from one monotonic clock, in this process.
using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace capturo::bench
