#pragma once

#include <QProcess>

namespace capturo::bench {

// flameshot's own running program, which `flameshot full` and `flameshot gui` hand their work
// to, as a user who has it in the tray has it; ready once it owns its name on the session bus.
// Gone with the object.
class FlameshotDaemon
{
public:
    FlameshotDaemon() = default;
    ~FlameshotDaemon();
    FlameshotDaemon(const FlameshotDaemon &) = delete;
    FlameshotDaemon &operator=(const FlameshotDaemon &) = delete;

    [[nodiscard]] bool start();

private:
    static bool writeConfig();
    bool startOnce();

    QProcess m_process;
};

} // namespace capturo::bench
