#pragma once

#include "capture/WindowList.h"

namespace capturo {

// Stands in where the display system lists no windows; the capture overlay then offers
// screens only.
class EmptyWindowList final : public WindowList
{
public:
    explicit EmptyWindowList(QString backendName);

    [[nodiscard]] QList<WindowInfo> windows() const override;
    [[nodiscard]] QString backendName() const override;

private:
    QString m_backendName;
};

} // namespace capturo
