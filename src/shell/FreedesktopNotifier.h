#pragma once

#include "shell/Notifier.h"

#include <QElapsedTimer>

namespace capturo {

// Notices through the desktop's org.freedesktop.Notifications service on the session bus,
// while a service runs there. A notice the service refuses, or one shown while none runs, goes
// to `fallback` (which may be null) instead. A service that could only be started on demand
// does not count: the desktop did not choose to show notices that way.
class FreedesktopNotifier : public Notifier
{
    Q_OBJECT

public:
    explicit FreedesktopNotifier(std::unique_ptr<Notifier> fallback);
    ~FreedesktopNotifier() override;

    // Whether there is a session bus to find a service on.
    [[nodiscard]] static bool busAvailable();

    bool show(const Notice &notice) override;
    void withdraw() override;
    [[nodiscard]] bool showing() const override;
    [[nodiscard]] QString backendName() const override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    std::unique_ptr<Notifier> m_fallback;
    // Whether a service owns the name now; followed as services come and go.
    bool m_servicePresent = false;
    // The service's id of the notice last shown; 0 while none is known to be open.
    uint m_shownId = 0;
    bool m_sending = false;
    int m_shownTimeoutMs = 0;
    QElapsedTimer m_shownSince;
};

} // namespace capturo
