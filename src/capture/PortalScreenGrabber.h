#pragma once

#include "capture/ScreenGrabber.h"

#include <chrono>

namespace capturo::portal {
struct PortalResponse;
}

namespace capturo {

inline constexpr char portalScreenGrabberName[] = "portal";

// Asks the desktop's screenshot portal for the screen, as Wayland desktops require: a program
// there cannot read other programs' pixels itself. The quiet request feeds the usual overlay;
// the interactive one lets the desktop's own picker choose a window.
class PortalScreenGrabber final : public ScreenGrabber
{
    Q_OBJECT

public:
    explicit PortalScreenGrabber(QObject *parent = nullptr);

    void grab(Callback callback) override;
    [[nodiscard]] bool prefersDesktopTool() const override { return true; }
    void grabWithDesktopTool(Callback callback) override;
    [[nodiscard]] QString backendName() const override;

    // How long a quiet request may take before it counts as lost. The interactive one waits
    // for the user as long as the user takes.
    void setResponseTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    void request(bool interactive, Callback callback);
    void takeImage(const QString &path, bool interactive, Callback callback);
    void explainRefusal(Callback callback);
    [[nodiscard]] QString failureText(const portal::PortalResponse &response) const;

    std::chrono::milliseconds m_timeout{30000};
};

// True when the session bus has a portal that offers screenshots.
[[nodiscard]] bool screenshotPortalAvailable();

} // namespace capturo
