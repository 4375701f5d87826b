#include "capture/ScreenGrabber.h"

#include "core/LogCategories.h"
#include "core/PlatformInfo.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace capturo {

namespace {

class QtScreenGrabber final : public ScreenGrabber
{
public:
    using ScreenGrabber::ScreenGrabber;

    void grab(Callback callback) override
    {
        Result result;
        if (!screenRecordingPermitted()) {
            result.error = ScreenGrabber::tr(
                "Capturo needs permission to record the screen. Allow it in System Settings › "
                "Privacy & Security › Screen Recording, then quit and reopen Capturo.");
            callback(std::move(result));
            return;
        }

        QList<ScreenImage> images;
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (QScreen *screen : screens) {
            const QPixmap pixmap = screen->grabWindow(0, 0, 0, -1, -1);
            if (pixmap.isNull()) {
                qCWarning(lcCapture).noquote() << "Could not capture screen" << screen->name();
                continue;
            }
            ScreenImage image;
            image.name = screen->name();
            image.geometry = screen->geometry();
            image.image = pixmap.toImage();
            // Measured from the pixels, so the snapshot stays consistent even where the
            // reported scale and the grabbed size disagree.
            image.devicePixelRatio = image.geometry.width() >= 1
                                         ? double(image.image.width()) / image.geometry.width()
                                         : screen->devicePixelRatio();
            images.append(std::move(image));
        }
        if (images.isEmpty())
            result.error = ScreenGrabber::tr("The screen could not be captured.");
        result.snapshot = DesktopSnapshot(std::move(images));
        callback(std::move(result));
    }

    QString backendName() const override { return QStringLiteral("Qt"); }
};

} // namespace

std::unique_ptr<ScreenGrabber> createScreenGrabber(QObject *parent)
{
    return std::make_unique<QtScreenGrabber>(parent);
}

} // namespace capturo
