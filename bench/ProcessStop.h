#pragma once

class QProcess;

namespace capturo::bench {

// Ends a program the driver started: asked first, killed when it does not go within 5 s.
void stopProcess(QProcess &process);

} // namespace capturo::bench
