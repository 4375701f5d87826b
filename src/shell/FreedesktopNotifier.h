#pragma once

#include "shell/Notifier.h"

#include <QElapsedTimer>

namespace capturo {

// Notices through the desktop's org.freedesktop.Notifications service on the session bus.
// A notice the service refuses goes to `fallback` (which may be null) instead.
class FreedesktopNotifier : public Notifier
{
    Q_OBJECT

public:
    explicit FreedesktopNotifier(std::unique_ptr<Notifier> fallback);
    ~FreedesktopNotifier() override;

    // Whether a notification service owns its name on the session bus, or can be started.
    [[nodiscard]] static bool serviceAvailable();

    bool show(const Notice &notice) override;
    void withdraw() override;
    [[nodiscard]] bool showing() const override;
    [[nodiscard]] QString backendName() const override
    {
        return QStringLiteral("desktop notification service");
    }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    std::unique_ptr<Notifier> m_fallback;
    // The service's id of the notice last shown; 0 while none is known to be open.
    uint m_shownId = 0;
    bool m_sending = false;
    int m_shownTimeoutMs = 0;
    QElapsedTimer m_shownSince;
};

} // namespace capturo
