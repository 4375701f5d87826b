// A window of another program showing known lines of text: text_probe <title> <x> <y> <family>
// <points> <line>... Prints the inner geometry in logical pixels ("title,x,y,w,h") and "ready"
// once the window manager has taken the window on and its text has reached the server.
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

class TextWindow : public QWidget
{
public:
    TextWindow(const QStringList &lines, const QFont &font)
        : m_lines(lines)
    {
        setFont(font);
        const QFontMetrics metrics(font);
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        resize(width + 48, metrics.lineSpacing() * int(lines.size()) + 32);
    }

    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(33, 33, 33));
        const QFontMetrics metrics(font());
        int baseline = 16 + metrics.ascent();
        for (const QString &line : std::as_const(m_lines)) {
            painter.drawText(24, baseline, line);
            baseline += metrics.lineSpacing();
        }
        painted = true;
    }

private:
    QStringList m_lines;
};

// The window manager sets WM_STATE once it manages the window.
bool managed(QWidget *window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return true;
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 8, "WM_STATE"), nullptr);
    const xcb_atom_t wmState = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), wmState, wmState, 0, 2), nullptr);
    const bool set = reply && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    // A round trip: every paint sent before has reached the server.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return set;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 7)
        return 2;
    QFont font(arguments.at(4));
    font.setPointSizeF(arguments.at(5).toDouble());
    TextWindow window(arguments.mid(6), font);
    window.setWindowTitle(arguments.at(1));
    window.move(arguments.at(2).toInt(), arguments.at(3).toInt());
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.painted || !window.windowHandle()->isExposed() || !managed(&window))
            return;
        poll.stop();
        const QRect inner = window.geometry();
        std::printf("%s,%d,%d,%d,%d\nready\n", qPrintable(window.windowTitle()), inner.x(),
                    inner.y(), inner.width(), inner.height());
        std::fflush(stdout);
    });
    poll.start(10);
    return app.exec();
}
