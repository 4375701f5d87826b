#include "capture/X11ShmReader.h"

#include "core/Memory.h"

#include <QGuiApplication>
#include <QSet>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace capturo {

struct X11ShmReader::Segment
{
    QSize size;
    uchar *data = nullptr;
    qsizetype bytes = 0;
    quint32 name = 0; // the segment's id on the X connection
    xcb_void_cookie_t attach{};
    bool attachPending = true; // the attach's outcome has not been collected yet
    bool serverHolds = true;   // the server may have it attached
};

struct X11ShmReader::Pool
{
    std::mutex mutex;
    bool open = true; // false once the reader is gone: memory that comes back is just freed
    std::vector<Segment> idle;
    QSet<quint32> lent; // in images; the server keeps them attached until the reader goes
    std::function<void()> returned;
};

struct X11ShmReader::Loan
{
    std::shared_ptr<Pool> pool;
    Segment segment;
};

namespace {

// The server leaves the fourth byte of a 24-bit pixel at zero, while Format_RGB32 promises
// 0xff there: painters copy the byte as it is, so a zero would turn the opaque pixels
// transparent once the image is drawn onto one with an alpha channel.
void makeOpaque(uchar *data, qsizetype bytes)
{
    auto *pixel = reinterpret_cast<quint32 *>(data);
    quint32 *const end = pixel + bytes / 4;
    for (; pixel != end; ++pixel)
        *pixel |= 0xff000000u;
}

xcb_connection_t *qtConnection()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

QString xError(xcb_generic_error_t *error)
{
    const QString text = QStringLiteral("X error %1").arg(error->error_code);
    std::free(error);
    return text;
}

QString refusal(xcb_generic_error_t *error)
{
    return QStringLiteral("the X server cannot attach this program's shared memory (%1)")
        .arg(xError(error));
}

// Why the root window's pixels are not 32-bit xRGB in this machine's byte order, or nothing.
QString layoutProblem(const xcb_setup_t *setup, const xcb_screen_t *screen)
{
    const quint8 hostOrder = QSysInfo::ByteOrder == QSysInfo::LittleEndian
                                 ? XCB_IMAGE_ORDER_LSB_FIRST
                                 : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != hostOrder)
        return QStringLiteral("the X server's pixels are in the other byte order");
    if (screen->root_depth != 24 && screen->root_depth != 32)
        return QStringLiteral("the root window has %1-bit colour").arg(screen->root_depth);

    bool thirtyTwoBits = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == screen->root_depth)
            thirtyTwoBits = formats.data->bits_per_pixel == 32;
    }
    if (!thirtyTwoBits)
        return QStringLiteral("the root window's pixels are not 32 bits wide");

    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t *visual = visuals.data;
            if (visual->visual_id != screen->root_visual)
                continue;
            if (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xff0000 &&
                visual->green_mask == 0xff00 && visual->blue_mask == 0xff)
                return {};
            return QStringLiteral("the root window's visual is not 8-bit-per-channel RGB");
        }
    }
    return QStringLiteral("the root window's visual is unknown");
}

} // namespace

X11ShmReader::X11ShmReader(xcb_connection_t *connection, quint32 root)
    : m_connection(connection)
    , m_root(root)
    , m_pool(std::make_shared<Pool>())
{}

X11ShmReader::~X11ShmReader()
{
    finishTouching();
    std::vector<Segment> idle;
    QSet<quint32> lent;
    {
        const std::lock_guard lock(m_pool->mutex);
        m_pool->open = false;
        m_pool->returned = nullptr;
        idle.swap(m_pool->idle);
        lent.swap(m_pool->lent);
    }
    release(idle);
    // The images keep their memory in this process; only the server lets go of it now.
    if (qtConnection() == m_connection && !lent.isEmpty()) {
        for (const quint32 name : std::as_const(lent))
            xcb_discard_reply(m_connection, xcb_shm_detach_checked(m_connection, name).sequence);
        xcb_flush(m_connection);
    }
}

std::unique_ptr<X11ShmReader> X11ShmReader::create(QString *whyNot)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection) {
        *whyNot = QStringLiteral("the display is not an X11 display");
        return nullptr;
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present) {
        *whyNot = QStringLiteral("the X server has no MIT-SHM extension");
        return nullptr;
    }
    const xcb_setup_t *setup = xcb_get_setup(connection);
    if (xcb_setup_roots_length(setup) != 1) {
        *whyNot = QStringLiteral("the display has more than one X screen");
        return nullptr;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    if (const QString problem = layoutProblem(setup, screen); !problem.isEmpty()) {
        *whyNot = problem;
        return nullptr;
    }

    std::unique_ptr<X11ShmReader> reader(new X11ShmReader(connection, screen->root));
    if (const QString problem = reader->sharingProblem(screen->root_depth); !problem.isEmpty()) {
        *whyNot = problem;
        return nullptr;
    }
    return reader;
}

QString X11ShmReader::sharingProblem(quint8 depth)
{
    // A server on another machine, or in another IPC namespace, has the extension but cannot
    // attach this program's memory, or worse, finds someone else's segment under the same id:
    // only a pixel that makes the round trip through the server shows that it sees ours.
    QString error;
    std::vector<Segment> probe = allocate({QRect(0, 0, 1, 1)}, &error);
    if (probe.empty())
        return error;
    Segment &segment = probe.front();
    const quint32 pattern = 0x5a3c96;
    std::memcpy(segment.data, &pattern, sizeof pattern);

    QString problem;
    segment.attachPending = false;
    if (xcb_generic_error_t *refused = xcb_request_check(m_connection, segment.attach)) {
        problem = refusal(refused);
        segment.serverHolds = false;
    }
    if (problem.isEmpty()) {
        const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
        const xcb_gcontext_t gc = xcb_generate_id(m_connection);
        xcb_create_pixmap(m_connection, depth, pixmap, m_root, 1, 1);
        xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
        xcb_shm_put_image(m_connection, pixmap, gc, 1, 1, 0, 0, 1, 1, 0, 0, depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment.name, 0);
        xcb_generic_error_t *failure = nullptr;
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, 1, 1, ~0u),
            &failure);
        quint32 seen = 0;
        if (reply && xcb_get_image_data_length(reply) >= int(sizeof seen))
            std::memcpy(&seen, xcb_get_image_data(reply), sizeof seen);
        std::free(reply);
        xcb_free_gc(m_connection, gc);
        xcb_free_pixmap(m_connection, pixmap);
        if (failure)
            problem = QStringLiteral("the X server could not read shared memory (%1)")
                          .arg(xError(failure));
        else if ((seen & 0xffffff) != pattern)
            problem = QStringLiteral("the X server sees other memory than this program's "
                                     "(a display in another IPC namespace)");
    }
    release(probe);
    return problem;
}

std::vector<X11ShmReader::Segment> X11ShmReader::allocate(const QList<QRect> &rects, QString *error)
{
    std::vector<Segment> segments;
    segments.reserve(size_t(rects.size()));
    for (const QRect &rect : rects) {
        Segment segment;
        segment.size = rect.size();
        segment.bytes = qsizetype(rect.width()) * rect.height() * 4;
        const int id = shmget(IPC_PRIVATE, size_t(segment.bytes), IPC_CREAT | 0600);
        void *data = id == -1 ? nullptr : shmat(id, nullptr, 0);
        if (data == reinterpret_cast<void *>(-1))
            data = nullptr;
        const int reason = errno;
        if (id != -1) {
            // Linux lets the server attach a segment already marked for removal; marking it
            // at once means it cannot outlive this process, however that ends.
            shmctl(id, IPC_RMID, nullptr);
        }
        if (!data) {
            *error = QStringLiteral("no shared memory of %1 bytes: %2")
                         .arg(segment.bytes)
                         .arg(QString::fromLocal8Bit(std::strerror(reason)));
            release(segments);
            return {};
        }
        segment.data = static_cast<uchar *>(data);
        segment.name = xcb_generate_id(m_connection);
        segment.attach = xcb_shm_attach_checked(m_connection, segment.name, quint32(id), 0);
        segments.push_back(segment);
    }
    return segments;
}

void X11ShmReader::release(std::vector<Segment> &segments)
{
    if (qtConnection() == m_connection && !segments.empty()) {
        for (Segment &segment : segments) {
            if (segment.attachPending)
                xcb_discard_reply(m_connection, segment.attach.sequence);
            if (segment.serverHolds) {
                xcb_discard_reply(m_connection,
                                  xcb_shm_detach_checked(m_connection, segment.name).sequence);
            }
        }
        xcb_flush(m_connection);
    }
    for (Segment &segment : segments) {
        if (segment.data)
            shmdt(segment.data);
    }
    segments.clear();
}

std::vector<X11ShmReader::Segment>
X11ShmReader::segmentsFor(const QList<QRect> &rects, QString *error, std::vector<size_t> *fresh)
{
    std::vector<Segment> segments(size_t(rects.size()));
    std::vector<Segment> unused;
    {
        const std::lock_guard lock(m_pool->mutex);
        for (size_t i = 0; i < segments.size(); ++i) {
            const auto match =
                std::find_if(m_pool->idle.begin(), m_pool->idle.end(), [&](const Segment &idle) {
                    return idle.size == rects.at(qsizetype(i)).size();
                });
            if (match == m_pool->idle.end())
                continue;
            segments[i] = *match;
            m_pool->idle.erase(match);
        }
        // What fits no screen any more is of no use.
        unused.swap(m_pool->idle);
    }
    release(unused);

    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].data)
            continue;
        std::vector<Segment> made = allocate({rects.at(qsizetype(i))}, error);
        if (made.empty()) {
            makeIdle(segments);
            return {};
        }
        segments[i] = made.front();
        fresh->push_back(i);
    }
    return segments;
}

void X11ShmReader::makeIdle(std::vector<Segment> &segments)
{
    const std::lock_guard lock(m_pool->mutex);
    for (const Segment &segment : segments) {
        if (segment.data)
            m_pool->idle.push_back(segment);
    }
    segments.clear();
}

void X11ShmReader::finishTouching()
{
    if (m_toucher.joinable())
        m_toucher.join();
}

void X11ShmReader::setReturnHandler(std::function<void()> handler)
{
    const std::lock_guard lock(m_pool->mutex);
    m_pool->returned = std::move(handler);
}

void X11ShmReader::releaseIdle()
{
    finishTouching();
    std::vector<Segment> idle;
    {
        const std::lock_guard lock(m_pool->mutex);
        idle.swap(m_pool->idle);
    }
    release(idle);
}

void X11ShmReader::prepare(const QList<QRect> &rects)
{
    finishTouching();
    QString error;
    std::vector<size_t> fresh;
    std::vector<Segment> segments = segmentsFor(rects, &error, &fresh);
    if (segments.empty())
        return; // read() tries again and reports the reason

    // The server's first write into each page is what costs: let it happen now, in bands of
    // about a megabyte, so that the requests of other clients (the windows being hidden, the
    // redraws behind them) are served in between. These pixels are read again later.
    std::vector<std::pair<uchar *, qsizetype>> pages;
    for (const size_t i : fresh) {
        const Segment &segment = segments[i];
        const QRect rect = rects.at(qsizetype(i));
        const int rowBytes = rect.width() * 4;
        const int bandRows = std::max(1, (1 << 20) / std::max(rowBytes, 1));
        for (int row = 0; row < rect.height(); row += bandRows) {
            const int rows = std::min(bandRows, rect.height() - row);
            const xcb_shm_get_image_cookie_t warm = xcb_shm_get_image(
                m_connection, m_root, qint16(rect.x()), qint16(rect.y() + row),
                quint16(rect.width()), quint16(rows), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.name,
                quint32(qsizetype(row) * rowBytes));
            xcb_discard_reply(m_connection, warm.sequence);
        }
        pages.emplace_back(segment.data, segment.bytes);
    }
    xcb_flush(m_connection);
    makeIdle(segments);
    if (pages.empty())
        return;
    // And this process's first touch, on another core meanwhile.
    m_toucher = std::thread([pages = std::move(pages)] {
        for (const auto &[data, bytes] : pages)
            prefaultPages(data, bytes);
    });
}

QList<QImage> X11ShmReader::read(const QList<QRect> &rects, QString *error)
{
    // The touching writes into the memory; it must be over before the real pixels arrive.
    finishTouching();
    std::vector<size_t> fresh;
    std::vector<Segment> segments = segmentsFor(rects, error, &fresh);
    if (segments.empty())
        return {};

    for (Segment &segment : segments) {
        if (!segment.attachPending)
            continue;
        segment.attachPending = false;
        if (xcb_generic_error_t *refused = xcb_request_check(m_connection, segment.attach)) {
            segment.serverHolds = false;
            m_refused = true;
            *error = refusal(refused);
        }
    }
    if (m_refused) {
        release(segments);
        return {};
    }

    std::vector<xcb_shm_get_image_cookie_t> cookies;
    cookies.reserve(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const QRect rect = rects.at(qsizetype(i));
        cookies.push_back(xcb_shm_get_image(
            m_connection, m_root, qint16(rect.x()), qint16(rect.y()), quint16(rect.width()),
            quint16(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segments[i].name, 0));
    }
    QString failed;
    for (const xcb_shm_get_image_cookie_t &cookie : cookies) {
        xcb_generic_error_t *failure = nullptr;
        std::free(xcb_shm_get_image_reply(m_connection, cookie, &failure));
        if (failure && failed.isEmpty())
            failed =
                QStringLiteral("the X server could not read the screen (%1)").arg(xError(failure));
        else
            std::free(failure);
    }
    if (!failed.isEmpty()) {
        *error = failed;
        makeIdle(segments);
        return {};
    }

    QList<QImage> images;
    images.reserve(qsizetype(segments.size()));
    for (Segment &segment : segments) {
        makeOpaque(segment.data, segment.bytes);
        {
            const std::lock_guard lock(m_pool->mutex);
            m_pool->lent.insert(segment.name);
        }
        auto *loan = new Loan{m_pool, segment};
        images.append(QImage(segment.data, segment.size.width(), segment.size.height(),
                             segment.size.width() * 4, QImage::Format_RGB32, endLoan, loan));
    }
    return images;
}

void X11ShmReader::endLoan(void *info)
{
    const std::unique_ptr<Loan> loan(static_cast<Loan *>(info));
    Pool &pool = *loan->pool;
    const std::lock_guard lock(pool.mutex);
    if (!pool.open) {
        // The reader has gone and the server has let go already.
        shmdt(loan->segment.data);
        return;
    }
    pool.lent.remove(loan->segment.name);
    pool.idle.push_back(loan->segment);
    if (pool.returned)
        pool.returned();
}

} // namespace capturo
