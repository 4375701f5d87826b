#pragma once

#include "shell/Notifier.h"

#include <QPointer>

namespace capturo {

// Notices as balloons at the tray icon, drawn by Qt where no notification service runs.
class TrayNotifier : public Notifier
{
    Q_OBJECT

public:
    explicit TrayNotifier(TrayIcon *tray);

    bool show(const Notice &notice) override;
    void withdraw() override;
    [[nodiscard]] bool showing() const override;
    [[nodiscard]] QString backendName() const override { return QStringLiteral("tray balloon"); }

private:
    QPointer<TrayIcon> m_tray;
};

} // namespace capturo
