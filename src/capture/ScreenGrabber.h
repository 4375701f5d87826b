#pragma once

#include "capture/DesktopSnapshot.h"

#include <QObject>

#include <functional>
#include <memory>

namespace capturo {

// Freezes every screen into a DesktopSnapshot. Made by createScreenGrabber, which picks the
// mechanism the running desktop offers.
class ScreenGrabber : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        DesktopSnapshot snapshot;
        QString error;
        bool cancelled = false;
        bool permissionDenied = false;
        // The desktop asked the user whether the program may take screenshots, and gave up
        // waiting for an answer: nothing was refused, nothing is remembered.
        bool permissionUnanswered = false;

        [[nodiscard]] bool succeeded() const { return error.isEmpty() && !snapshot.isEmpty(); }
    };
    using Callback = std::function<void(Result)>;

    using QObject::QObject;

    // Called when a capture has been asked for and the screen is about to be grabbed (the
    // windows are being hidden): work that does not need the final pixels happens here.
    virtual void prepare() {}
    // Calls the callback exactly once; callers must accept a later call.
    virtual void grab(Callback callback) = 0;
    [[nodiscard]] virtual bool prefersDesktopTool() const { return false; }
    virtual void grabWithDesktopTool(Callback callback) { grab(std::move(callback)); }
    [[nodiscard]] virtual QString backendName() const = 0;

Q_SIGNALS:
    // The desktop is asking the user whether the program may take screenshots; the grab goes
    // on once the question is answered, or ends with permissionUnanswered.
    void waitingForPermission();
};

// The screen grabber for this session; the caller owns it.
// CAPTURO_CAPTURE_BACKEND=x11|qt|portal|none overrides the choice made from the session: qt reads
// through Qt's grab even where the X server could share memory.
[[nodiscard]] std::unique_ptr<ScreenGrabber> createScreenGrabber();

// What backendName() of createScreenGrabber's result would say, without grabbing anything.
[[nodiscard]] QString screenGrabberBackendName();

} // namespace capturo
