#pragma once

#include "capture/ScreenGrabber.h"

#include <chrono>
#include <functional>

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
    // How long a quiet request may go unanswered before the grabber looks whether the desktop
    // is asking the user for the screenshot permission.
    void setQuestionDelay(std::chrono::milliseconds delay) { m_questionDelay = delay; }

private:
    using PermissionCallback = std::function<void(const QString &decision)>;

    void request(bool interactive, Callback callback);
    void takeAnswer(const portal::PortalResponse &answer, bool interactive, Callback callback);
    void takeImage(const QString &path, bool interactive, Callback callback);
    void explainRefusal(Callback callback);
    void explainSilence(const portal::PortalResponse &response, Callback callback);
    void lookForQuestion(quint64 serial);
    void lookUpPermission(PermissionCallback callback);
    void findAskingBackEnd(std::function<void(bool)> callback);
    [[nodiscard]] QString failureText(const portal::PortalResponse &response) const;

    std::chrono::milliseconds m_timeout{30000};
    std::chrono::milliseconds m_questionDelay{1000};
    quint64 m_serial = 0;
    // The quiet request still waiting for its answer, and the one the desktop asked about.
    quint64 m_pending = 0;
    quint64 m_asked = 0;
    // False once a picture came after a long wait with no decision stored: this desktop's back
    // end does not ask.
    bool m_backEndMayAsk = true;
};

// True when the session bus has a portal that offers screenshots.
[[nodiscard]] bool screenshotPortalAvailable();

} // namespace capturo
