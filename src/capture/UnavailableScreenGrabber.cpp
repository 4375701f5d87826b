#include "capture/UnavailableScreenGrabber.h"

#include <QTimer>

namespace capturo {

namespace {

class UnavailableScreenGrabber final : public ScreenGrabber
{
public:
    explicit UnavailableScreenGrabber(const QString &backendName)
        : m_backendName(backendName)
    {}

    void grab(Callback callback) override
    {
        // Answered on the next turn, as a real grab would be, so callers see one order.
        QTimer::singleShot(0, this, [callback = std::move(callback)] {
            Result result;
            result.error = ScreenGrabber::tr(
                "Capturo cannot capture the screen in this session: the desktop offers no "
                "way to read it.");
            callback(std::move(result));
        });
    }

    QString backendName() const override { return m_backendName; }

private:
    QString m_backendName;
};

} // namespace

std::unique_ptr<ScreenGrabber> createUnavailableScreenGrabber(const QString &backendName)
{
    return std::make_unique<UnavailableScreenGrabber>(backendName);
}

} // namespace capturo
