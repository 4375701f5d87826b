#pragma once

#include "shell/Notifier.h"

namespace capturo {

// Where no tray and no notification service can show a notice: the caller shows it in its own
// window.
class UnavailableNotifier : public Notifier
{
    Q_OBJECT

public:
    using Notifier::Notifier;

    bool show(const Notice &notice) override;
    void withdraw() override {}
    [[nodiscard]] bool showing() const override { return false; }
    [[nodiscard]] QString backendName() const override { return QStringLiteral("none"); }
};

} // namespace capturo
