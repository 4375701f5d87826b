#pragma once

#include <QString>

namespace capturo {

// Starts writing every Qt message to the log file as well; later calls do nothing.
void startFileLogging();
[[nodiscard]] QString logDirectory();
[[nodiscard]] QString logFilePath();

} // namespace capturo
