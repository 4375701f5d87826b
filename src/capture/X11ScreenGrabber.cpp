#include "capture/X11ScreenGrabber.h"

#include "capture/X11ShmReader.h"
#include "core/LogCategories.h"
#include "core/PlatformInfo.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace capturo {

namespace {

const char sharedMemoryName[] = "X11 (shared memory)";

// How long the memory of the last capture is kept for the next one. Screenshots tend to come
// in runs a few seconds apart; an idle program should be back to its idle size soon after.
constexpr int keepIdleMemoryMs = 10 * 1000;

QString qtGrabName()
{
    if (currentDisplaySystem() == DisplaySystem::X11)
        return QStringLiteral("X11 (Qt)");
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QStringLiteral("%1 (Qt)").arg(QGuiApplication::platformName());
    return QStringLiteral("Qt");
}

bool allBlack(const QList<ScreenImage> &images)
{
    for (const ScreenImage &shot : images) {
        const QImage &image = shot.image;
        if (image.depth() != 32)
            return false;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((line[x] & 0x00ffffffu) != 0)
                    return false;
            }
        }
    }
    return true;
}

ScreenImage screenImage(const QScreen *screen, QImage image)
{
    ScreenImage shot;
    shot.name = screen->name();
    shot.geometry = screen->geometry();
    shot.image = std::move(image);
    // Measured from the pixels, so the snapshot stays consistent even where the reported
    // scale and the grabbed size disagree.
    shot.devicePixelRatio = shot.geometry.width() >= 1
                                ? double(shot.image.width()) / shot.geometry.width()
                                : screen->devicePixelRatio();
    return shot;
}

// Where each screen lies on the root window. Qt keeps a screen's top left corner in native
// pixels and scales only its size, so that is what the native rectangle is made of.
QList<QRect> nativeRects(const QList<QScreen *> &screens)
{
    QList<QRect> rects;
    for (const QScreen *screen : screens) {
        const QRect logical = screen->geometry();
        rects.append(QRect(logical.topLeft(), logical.size() * screen->devicePixelRatio()));
    }
    return rects;
}

class X11ScreenGrabber final : public ScreenGrabber
{
public:
    explicit X11ScreenGrabber(X11GrabMethod method)
    {
        if (method != X11GrabMethod::SharedMemory)
            return;
        QString whyNot;
        m_reader = X11ShmReader::create(&whyNot);
        if (!m_reader) {
            if (currentDisplaySystem() == DisplaySystem::X11) {
                qCInfo(lcCapture).noquote()
                    << "Reading the screen through Qt, not through shared memory:" << whyNot;
            }
            return;
        }
        m_idleRelease.setSingleShot(true);
        m_idleRelease.setInterval(keepIdleMemoryMs);
        connect(&m_idleRelease, &QTimer::timeout, this, [this] {
            if (m_reader)
                m_reader->releaseIdle();
        });
        // Images give their memory back on whatever thread drops them last.
        m_reader->setReturnHandler([this] {
            QMetaObject::invokeMethod(
                this, [this] { m_idleRelease.start(); }, Qt::QueuedConnection);
        });
    }

    void prepare() override
    {
        if (!m_reader)
            return;
        m_idleRelease.stop();
        m_reader->prepare(nativeRects(QGuiApplication::screens()));
    }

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
        if (m_reader)
            images = grabSharedMemory();
        if (images.isEmpty())
            images = grabWithQt();
        if (images.isEmpty())
            result.error = ScreenGrabber::tr("The screen could not be captured.");
        else if (isWaylandSession() && allBlack(images))
            // XWayland hands a client black where it may not look, and calls that a success.
            result.error = ScreenGrabber::tr(
                "The screen could not be captured: this Wayland desktop shows X11 programs "
                "only black.");
        if (!result.error.isEmpty())
            images.clear();
        result.snapshot = DesktopSnapshot(std::move(images));
        callback(std::move(result));
    }

    QString backendName() const override
    {
        return m_reader ? QString::fromLatin1(sharedMemoryName) : qtGrabName();
    }

private:
    QList<ScreenImage> grabSharedMemory()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        QString error;
        QList<QImage> shots = m_reader->read(nativeRects(screens), &error);
        m_idleRelease.start();
        if (shots.size() != screens.size()) {
            if (!m_fallbackLogged) {
                qCWarning(lcCapture).noquote()
                    << "Reading the screen through Qt instead of shared memory:" << error;
                m_fallbackLogged = true;
            }
            if (m_reader->refused())
                m_reader.reset();
            return {};
        }
        QList<ScreenImage> images;
        for (qsizetype i = 0; i < screens.size(); ++i)
            images.append(screenImage(screens.at(i), std::move(shots[i])));
        return images;
    }

    static QList<ScreenImage> grabWithQt()
    {
        QList<ScreenImage> images;
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (QScreen *screen : screens) {
            const QPixmap pixmap = screen->grabWindow(0, 0, 0, -1, -1);
            if (pixmap.isNull()) {
                qCWarning(lcCapture).noquote() << "Could not capture screen" << screen->name();
                continue;
            }
            images.append(screenImage(screen, pixmap.toImage()));
        }
        return images;
    }

    QTimer m_idleRelease;
    std::unique_ptr<X11ShmReader> m_reader; // goes first, with the handler that uses the timer
    bool m_fallbackLogged = false;
};

} // namespace

std::unique_ptr<ScreenGrabber> createX11ScreenGrabber(X11GrabMethod method)
{
    return std::make_unique<X11ScreenGrabber>(method);
}

QString x11ScreenGrabberName(X11GrabMethod method)
{
    QString whyNot;
    if (method == X11GrabMethod::SharedMemory && X11ShmReader::create(&whyNot))
        return QString::fromLatin1(sharedMemoryName);
    return qtGrabName();
}

} // namespace capturo
