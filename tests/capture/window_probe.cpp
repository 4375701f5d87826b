// Opens one plain window per argument "title,x,y,w,h,#rrggbb[,minimised]" and keeps them
// until it is killed; prints each frame in physical pixels and then "ready".
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

class ColourWindow : public QWidget
{
public:
    explicit ColourWindow(const QColor &colour)
        : m_colour(colour)
    {}

    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), m_colour);
        painted = true;
    }

private:
    QColor m_colour;
};

xcb_connection_t *connection()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Whether the window manager has taken the window on: it sets WM_STATE when it does.
bool managed(QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return true;
    const xcb_atom_t wmState = [c] {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 8, "WM_STATE"), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), wmState, wmState, 0, 2), nullptr);
    const bool set = reply && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    return set;
}

// Frames are known only once the window manager has decorated the windows, and a screen grab
// shows a window's colour only once its paint has reached the server.
bool settled(const QList<ColourWindow *> &windows)
{
    for (ColourWindow *window : windows) {
        if (!managed(window))
            return false;
        if (window->isMinimized())
            continue;
        if (!window->windowHandle()->isExposed() || !window->painted ||
            window->frameGeometry() == window->geometry())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QList<ColourWindow *> windows;
    for (const QString &spec : app.arguments().mid(1)) {
        const QStringList parts = spec.split(QLatin1Char(','));
        if (parts.size() < 6)
            return 2;
        auto *window = new ColourWindow(QColor::fromString(parts[5]));
        window->setWindowTitle(parts[0]);
        window->setGeometry(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt());
        if (parts.size() > 6 && parts[6] == QLatin1String("minimised"))
            window->showMinimized();
        else
            window->show();
        windows << window;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll, windows] {
        if (!settled(windows))
            return;
        poll.stop();
        // A round trip: the server has handled every paint sent before it answers.
        if (xcb_connection_t *c = connection())
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        for (QWidget *window : windows) {
            const QRect frame = window->frameGeometry();
            std::printf("%s,%d,%d,%d,%d\n", qPrintable(window->windowTitle()), frame.x(), frame.y(),
                        frame.width(), frame.height());
        }
        std::puts("ready");
        std::fflush(stdout);
    });
    poll.start(10);
    return app.exec();
}
