#include "capture/X11ScreenGrabber.h"

#include "core/LogCategories.h"
#include "core/PlatformInfo.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace capturo {

namespace {

class X11ScreenGrabber final : public ScreenGrabber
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

    QString backendName() const override { return x11ScreenGrabberName(); }
};

} // namespace

std::unique_ptr<ScreenGrabber> createX11ScreenGrabber()
{
    return std::make_unique<X11ScreenGrabber>();
}

QString x11ScreenGrabberName()
{
    if (currentDisplaySystem() == DisplaySystem::X11)
        return QStringLiteral("X11 (Qt)");
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QStringLiteral("%1 (Qt)").arg(QGuiApplication::platformName());
    return QStringLiteral("Qt");
}

} // namespace capturo
