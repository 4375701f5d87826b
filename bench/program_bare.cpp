// Plain Qt programs that the whole-program benchmark measures the real program against, and
// the desktop it captures.
//   program_bare desktop    a screen-sized window with screenshot-like content, until killed
//   program_bare overlay    grab the screen, show it in a frameless full-screen window, end on Esc
//   program_bare clipboard  a small window; Enter puts a link on the clipboard
//   program_bare idle       a small window, until killed
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr auto referenceTitle = "Capturo bench reference";

// Flat bars, many lines of small coloured text and a noisy photo: PNG has real work to do.
QImage desktopPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(32, 34, 40));
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width(), 40, QColor(24, 25, 30));
    const QRect editor(120, 80, size.width() / 2, size.height() - 140);
    painter.fillRect(editor, QColor(250, 250, 250));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(17);
    painter.setFont(font);
    const QStringList words = QStringLiteral("const auto result = saveToFolder(image, settings, "
                                             "now); if (!result.ok()) return result.path; the "
                                             "quick brown fox jumps over the lazy dog 0123456789")
                                  .split(u' ');
    QRandomGenerator random(1234);
    for (int y = editor.top() + 30; y < editor.bottom() - 10; y += 22) {
        int x = editor.left() + 20 + int(random.bounded(6)) * 28;
        while (x < editor.right() - 200) {
            const QString &word = words.at(int(random.bounded(words.size())));
            painter.setPen(QColor::fromHsv(int(random.bounded(360)), 160, 110));
            painter.drawText(x, y, word);
            x += painter.fontMetrics().horizontalAdvance(word + u' ');
        }
    }
    const QRect photo(editor.right() + 60, 120, size.width() - editor.right() - 120,
                      size.height() / 2);
    QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(230, 190, 150));
    painter.fillRect(photo, sky);
    painter.end();
    for (int y = photo.top(); y <= photo.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = photo.left(); x <= photo.right(); ++x) {
            const int noise = int(random.bounded(17)) - 8;
            const QRgb p = line[x];
            line[x] =
                qRgb(std::clamp(qRed(p) + noise, 0, 255), std::clamp(qGreen(p) + noise, 0, 255),
                     std::clamp(qBlue(p) + noise, 0, 255));
        }
    }
    return image;
}

class PictureWindow : public QWidget
{
public:
    PictureWindow(QPixmap pixmap, Qt::WindowFlags flags)
        : QWidget(nullptr, flags)
        , m_pixmap(std::move(pixmap))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.drawPixmap(0, 0, m_pixmap);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && isFullScreenOverlay)
            QCoreApplication::quit();
    }

public:
    bool isFullScreenOverlay = false;

private:
    QPixmap m_pixmap;
};

class ClipboardWindow : public QWidget
{
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
            return;
        QGuiApplication::clipboard()->setText(
            QStringLiteral("https://ttr.example/reference-%1").arg(++m_count));
    }

private:
    int m_count = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QScreen *screen = QGuiApplication::primaryScreen();
    std::unique_ptr<QWidget> window;
    if (mode == QLatin1String("desktop")) {
        window = std::make_unique<PictureWindow>(QPixmap::fromImage(desktopPicture(screen->size())),
                                                 Qt::Window);
        window->setWindowTitle(QStringLiteral("Bench desktop"));
        window->setGeometry(screen->geometry());
    } else if (mode == QLatin1String("overlay")) {
        auto overlay = std::make_unique<PictureWindow>(
            screen->grabWindow(0), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        overlay->isFullScreenOverlay = true;
        overlay->setFocusPolicy(Qt::StrongFocus);
        overlay->setGeometry(screen->geometry());
        window = std::move(overlay);
        window->setWindowTitle(QString::fromLatin1(referenceTitle));
    } else if (mode == QLatin1String("clipboard")) {
        window = std::make_unique<ClipboardWindow>();
        window->setWindowTitle(QString::fromLatin1(referenceTitle));
        window->setFocusPolicy(Qt::StrongFocus);
        window->resize(400, 300);
    } else if (mode == QLatin1String("idle")) {
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QString::fromLatin1(referenceTitle));
        window->resize(400, 300);
    } else {
        std::fprintf(stderr, "usage: program_bare desktop|overlay|clipboard|idle\n");
        return 2;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return app.exec();
}
