#pragma once

#include <QString>

namespace capturo {

// Starts writing every Qt message to the log file as well; later calls do nothing.
void startFileLogging();
// Called once this process is the running instance: moves a log grown past its limit aside
// (starting a fresh one) and writes this run's start line. A later start that only hands its
// command over must not pull the file from under the instance that keeps writing to it, nor
// add lines of its own unless something goes wrong.
void beginInstanceLog();
[[nodiscard]] QString logDirectory();
[[nodiscard]] QString logFilePath();

} // namespace capturo
