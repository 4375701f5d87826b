// Grabs the desktop through createScreenGrabber, as the program does, and reports where the
// pixels live:
//   grab_probe <folder> [prepare]
// prints "backend <name>", then for the first grab per screen "screen <index> <name> <x> <y>
// <w> <h> <ratio> <image w> <image h> <where>", writing the image's pixels, all four bytes of
// each, to <folder>/<index>.raw. <where> is "shared:<n>" when the pixels lie in a System V
// shared memory segment that n processes have attached, otherwise "private".
// Then "first", "second" (taken while the first is held) and "third" (after both are gone),
// each followed by the ids of the segments holding its screens ("-" for private memory);
// "without grabber" and the attachment counts of the third grab's segments once the grabber
// is gone; last "segments left <n>": how many of all those segments exist once nothing holds
// an image.
#include "capture/ScreenGrabber.h"

#include <QFile>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace capturo;

namespace {

// The System V segment whose mapping in this process holds the address, by its id (the
// inode column of /proc/self/maps).
std::optional<int> segmentHolding(const uchar *address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto where = quintptr(address);
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields.at(5).startsWith("/SYSV"))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        if (range.size() == 2 && where >= range.at(0).toULongLong(nullptr, 16) &&
            where < range.at(1).toULongLong(nullptr, 16))
            return fields.at(4).toInt();
    }
    return std::nullopt;
}

int attachments(int id)
{
    shmid_ds state{};
    return shmctl(id, IPC_STAT, &state) == 0 ? int(state.shm_nattch) : 0;
}

// Every request sent so far has been handled by the server once it answers this one.
void roundTrip()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t *c = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

std::optional<DesktopSnapshot> grab(ScreenGrabber &grabber)
{
    std::optional<ScreenGrabber::Result> result;
    grabber.grab([&result](ScreenGrabber::Result r) { result = std::move(r); });
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!result->succeeded()) {
        std::printf("failed %s\n", qPrintable(result->error));
        return std::nullopt;
    }
    roundTrip();
    return result->snapshot;
}

QList<int> segmentsOf(const DesktopSnapshot &snapshot)
{
    QList<int> ids;
    for (const ScreenImage &screen : snapshot.screens()) {
        if (const std::optional<int> id = segmentHolding(screen.image.constBits()))
            ids.append(*id);
    }
    return ids;
}

void printIds(const char *label, const QList<int> &ids)
{
    QStringList words;
    for (int id : ids)
        words << QString::number(id);
    std::printf("%s %s\n", label, words.isEmpty() ? "-" : qPrintable(words.join(QLatin1Char(','))));
}

bool writeScreens(const DesktopSnapshot &snapshot, const QString &folder)
{
    const QList<ScreenImage> screens = snapshot.screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const ScreenImage &screen = screens.at(i);
        const QImage &image = screen.image;
        const std::optional<int> id = segmentHolding(image.constBits());
        const QString where =
            id ? QStringLiteral("shared:%1").arg(attachments(*id)) : QStringLiteral("private");
        std::printf("screen %lld %s %d %d %d %d %g %d %d %s\n", qlonglong(i),
                    qPrintable(screen.name), screen.geometry.x(), screen.geometry.y(),
                    screen.geometry.width(), screen.geometry.height(), screen.devicePixelRatio,
                    image.width(), image.height(), qPrintable(where));
        QFile raw(QStringLiteral("%1/%2.raw").arg(folder).arg(i));
        if (!raw.open(QIODevice::WriteOnly))
            return false;
        for (int y = 0; y < image.height(); ++y)
            raw.write(reinterpret_cast<const char *>(image.constScanLine(y)),
                      qint64(image.width()) * 4);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;

    auto grabber = createScreenGrabber();
    std::printf("backend %s\n", qPrintable(grabber->backendName()));
    if (arguments.contains(QStringLiteral("prepare")))
        grabber->prepare();

    std::optional<DesktopSnapshot> first = grab(*grabber);
    if (!first || !writeScreens(*first, arguments.at(1)))
        return 1;
    QList<int> seen = segmentsOf(*first);
    printIds("first", seen);

    std::optional<DesktopSnapshot> second = grab(*grabber);
    if (!second)
        return 1;
    printIds("second", segmentsOf(*second));
    seen += segmentsOf(*second);
    first.reset();
    second.reset();

    std::optional<DesktopSnapshot> third = grab(*grabber);
    if (!third)
        return 1;
    const QList<int> thirdIds = segmentsOf(*third);
    printIds("third", thirdIds);
    seen += thirdIds;

    grabber.reset();
    roundTrip();
    QList<int> counts;
    for (int id : thirdIds)
        counts.append(attachments(id));
    printIds("without grabber", counts);
    third.reset();
    roundTrip();

    int left = 0;
    for (int id : std::as_const(seen))
        left += attachments(id) > 0 ? 1 : 0;
    std::printf("segments left %d\n", left);
    return 0;
}
