// Opens one plain window per argument "title,x,y,w,h,#rrggbb[,minimised]" and keeps them
// until it is killed; prints each frame in physical pixels and then "ready".
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class ColourWindow : public QWidget
{
public:
    explicit ColourWindow(const QColor &colour)
        : m_colour(colour)
    {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QList<QWidget *> windows;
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
    // Frames are known only once the window manager has decorated the windows.
    QTimer::singleShot(700, [windows] {
        for (QWidget *window : windows) {
            const QRect frame = window->frameGeometry();
            std::printf("%s,%d,%d,%d,%d\n", qPrintable(window->windowTitle()), frame.x(), frame.y(),
                        frame.width(), frame.height());
        }
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
