#pragma once

#include <QString>

namespace capturo {

// Starts writing every Qt message to the log file as well; later calls do nothing.
void startFileLogging();
// Moves a log grown past its limit aside and starts a fresh one. Only the running instance
// calls this: a later start that only hands its command over must not pull the file from under
// the instance that keeps writing to it.
void rotateLogIfLarge();
[[nodiscard]] QString logDirectory();
[[nodiscard]] QString logFilePath();

} // namespace capturo
