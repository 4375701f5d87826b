#include "hotkeys/UnavailableHotkeyManager.h"

namespace capturo {

namespace {

class UnavailableHotkeyManager final : public HotkeyManager
{
public:
    UnavailableHotkeyManager(const QString &backendName, QObject *parent)
        : HotkeyManager(parent)
        , m_backendName(backendName)
    {}

    void setHotkeys(const QMap<CaptureMode, QKeySequence> &) override
    {
        setFailures({});
        Q_EMIT statusChanged();
    }

    bool isAvailable() const override { return false; }
    QString backendName() const override { return m_backendName; }

private:
    QString m_backendName;
};

} // namespace

std::unique_ptr<HotkeyManager> createUnavailableHotkeyManager(const QString &backendName)
{
    return std::make_unique<UnavailableHotkeyManager>(backendName, nullptr);
}

} // namespace capturo
