#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace capturo {

// Reads rectangles of the X root window through MIT-SHM: the server writes the pixels straight
// into memory this process shares with it, and each image then owns its piece of that memory,
// so nothing is copied or converted on the way.
//
// On the virtual machines this runs on, the first touch of fresh memory costs far more than
// the copy itself, in the server and in this process alike (about 100 ms per 4K screen on each
// side). So the memory of a read is given back to the reader when its image is gone and used
// again by the next read, still attached and mapped on both sides, until releaseIdle().
class X11ShmReader
{
public:
    // A reader for Qt's own X connection, or null and the reason when this display cannot be
    // read this way (no MIT-SHM, a pixel layout other than 32-bit xRGB, a server that cannot
    // see this program's memory as on a remote display).
    [[nodiscard]] static std::unique_ptr<X11ShmReader> create(QString *whyNot);

    X11ShmReader(const X11ShmReader &) = delete;
    X11ShmReader &operator=(const X11ShmReader &) = delete;
    ~X11ShmReader();

    // Makes sure memory for these rectangles (native pixels of the root window) is ready
    // before a read: what has to be new is allocated, attached by the server and touched once
    // on both sides, in the background.
    void prepare(const QList<QRect> &rects);

    // One Format_RGB32 image per rectangle, or an empty list and the reason.
    [[nodiscard]] QList<QImage> read(const QList<QRect> &rects, QString *error);

    // Frees the memory that no image holds.
    void releaseIdle();
    // Called, on whatever thread drops an image's last copy, when its memory comes back.
    void setReturnHandler(std::function<void()> handler);

    // True once the server has refused to attach memory: this reader will not work again.
    [[nodiscard]] bool refused() const { return m_refused; }

private:
    struct Segment;
    struct Pool;
    struct Loan;
    static void endLoan(void *loan);

    X11ShmReader(xcb_connection_t *connection, quint32 root);
    [[nodiscard]] QString sharingProblem(quint8 depth);
    [[nodiscard]] std::vector<Segment> allocate(const QList<QRect> &rects, QString *error);
    void release(std::vector<Segment> &segments);
    // One segment per rectangle: idle ones of the right size, new ones (not yet touched) for
    // the rest; empty and the reason when memory runs out.
    [[nodiscard]] std::vector<Segment> segmentsFor(const QList<QRect> &rects, QString *error,
                                                   std::vector<size_t> *fresh);
    void makeIdle(std::vector<Segment> &segments);
    void finishTouching();

    xcb_connection_t *m_connection;
    quint32 m_root;
    bool m_refused = false;
    std::shared_ptr<Pool> m_pool;
    std::thread m_toucher;
};

} // namespace capturo
