// Plain Qt programs that the whole-program benchmark measures the real program against, and
// the desktop that every screenshot program captures.
//   program_bare desktop [bench|flat|photo]
//                           the desktop to capture, until killed: bench (the default) is a
//                           photographic wallpaper below three windows full of text; flat a
//                           plain wallpaper below the same windows; photo the photograph alone
//   program_bare overlay    grab the screen, show it in a frameless full-screen window, end on Esc
//   program_bare clipboard  a small window; Enter puts a link on the clipboard
//   program_bare idle       a small window, until killed
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRasterWindow>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr auto referenceTitle = "Capturo bench reference";

// A ridge line from midpoint displacement: rough at every scale, as hills are.
std::vector<double> ridge(int points, double roughness, QRandomGenerator &random)
{
    std::vector<double> heights(size_t(points), 0.0);
    double spread = 1.0;
    for (int step = points - 1; step > 1; step /= 2) {
        for (int i = step / 2; i < points; i += step) {
            const int left = i - step / 2;
            const int right = std::min(points - 1, i + step / 2);
            heights[size_t(i)] = (heights[size_t(left)] + heights[size_t(right)]) / 2 +
                                 (random.generateDouble() - 0.5) * spread;
        }
        spread *= roughness;
    }
    return heights;
}

// A landscape at dusk drawn the same way on every run: sky, sun, clouds, three ranges of hills,
// a lake, a meadow, then the film grain and uneven light of a real photograph, so that PNG meets
// what a photographic wallpaper gives it rather than flat areas.
QImage photoPicture(QSize size)
{
    QRandomGenerator random(20240611);
    const int w = size.width();
    const int h = size.height();
    const int horizon = h * 58 / 100;
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor(28, 52, 112));
    sky.setColorAt(0.55, QColor(112, 142, 196));
    sky.setColorAt(0.85, QColor(226, 176, 150));
    sky.setColorAt(1, QColor(250, 204, 140));
    painter.fillRect(0, 0, w, horizon, sky);
    const QPointF sunAt(w * 0.68, horizon * 0.82);
    QRadialGradient sun(sunAt, w * 0.3);
    sun.setColorAt(0, QColor(255, 246, 214, 255));
    sun.setColorAt(0.03, QColor(255, 230, 170, 220));
    sun.setColorAt(0.25, QColor(255, 190, 130, 70));
    sun.setColorAt(1, QColor(255, 170, 120, 0));
    painter.fillRect(0, 0, w, horizon, sun);
    for (int i = 0; i < 90; ++i) {
        const QPointF at(random.bounded(w), h * (0.04 + 0.36 * random.generateDouble()));
        const double rx = 60 + random.bounded(420);
        const double ry = 14 + random.bounded(70);
        QRadialGradient cloud(at, rx);
        const int light = 200 + int(random.bounded(56));
        cloud.setColorAt(0, QColor(light, light - 10, light - 25, 40 + int(random.bounded(90))));
        cloud.setColorAt(1, QColor(light, light - 10, light - 25, 0));
        painter.setBrush(cloud);
        painter.drawEllipse(at, rx, ry);
    }

    const QColor ranges[3][2] = {{QColor(120, 128, 168), QColor(160, 150, 170)},
                                 {QColor(70, 88, 110), QColor(96, 110, 118)},
                                 {QColor(34, 58, 44), QColor(52, 76, 48)}};
    for (int layer = 0; layer < 3; ++layer) {
        const std::vector<double> heights = ridge(1025, 0.58, random);
        const double base = horizon - h * (0.16 - 0.05 * layer);
        const double amplitude = h * (0.22 - 0.04 * layer);
        QPainterPath hills(QPointF(0, horizon));
        for (size_t i = 0; i < heights.size(); ++i)
            hills.lineTo(w * double(i) / double(heights.size() - 1),
                         base - amplitude * (heights[i] + 0.3));
        hills.lineTo(w, horizon);
        hills.closeSubpath();
        QLinearGradient shade(0, base - amplitude, 0, horizon);
        shade.setColorAt(0, ranges[layer][0]);
        shade.setColorAt(1, ranges[layer][1]);
        painter.setBrush(shade);
        painter.drawPath(hills);
    }
    // Firs along the nearest shore.
    for (int i = 0; i < 260; ++i) {
        const double x = random.bounded(w);
        const double tall = 40 + random.bounded(150);
        const double foot = horizon + random.bounded(12);
        QPainterPath fir;
        fir.moveTo(x, foot - tall);
        fir.lineTo(x + tall * 0.22, foot);
        fir.lineTo(x - tall * 0.22, foot);
        fir.closeSubpath();
        painter.setBrush(QColor(14 + int(random.bounded(20)), 34 + int(random.bounded(30)),
                                22 + int(random.bounded(20))));
        painter.drawPath(fir);
    }

    const int shore = h * 80 / 100;
    QLinearGradient lake(0, horizon, 0, shore);
    lake.setColorAt(0, QColor(236, 186, 142));
    lake.setColorAt(0.35, QColor(120, 130, 170));
    lake.setColorAt(1, QColor(40, 60, 96));
    painter.fillRect(0, horizon + 8, w, shore - horizon - 8, lake);
    for (int i = 0; i < 1600; ++i) {
        const double y = horizon + 10 + random.bounded(shore - horizon - 10);
        const double x = random.bounded(w);
        const double length = 20 + random.bounded(260);
        const int alpha = 20 + int(random.bounded(70));
        painter.setPen(
            QPen(random.bounded(2) ? QColor(255, 230, 200, alpha) : QColor(10, 20, 40, alpha),
                 1 + random.bounded(3)));
        painter.drawLine(QPointF(x, y), QPointF(x + length, y));
    }

    QLinearGradient meadow(0, shore, 0, h);
    meadow.setColorAt(0, QColor(70, 96, 40));
    meadow.setColorAt(1, QColor(30, 48, 20));
    painter.setPen(Qt::NoPen);
    painter.fillRect(0, shore, w, h - shore, meadow);
    for (int i = 0; i < 60000; ++i) {
        const double x = random.bounded(w);
        const double y = shore + random.bounded(h - shore);
        const double tall = 8 + (y - shore) / (h - shore) * 40 * random.generateDouble();
        painter.setPen(
            QPen(QColor::fromHsv(70 + int(random.bounded(40)), 120 + int(random.bounded(120)),
                                 40 + int(random.bounded(140))),
                 1 + random.bounded(2)));
        painter.drawLine(QPointF(x, y), QPointF(x + random.bounded(13) - 6, y - tall));
    }
    painter.end();

    // Uneven light: coarse random tones blown up smoothly.
    QImage coarse(64, 36, QImage::Format_Grayscale8);
    for (int y = 0; y < coarse.height(); ++y) {
        uchar *line = coarse.scanLine(y);
        for (int x = 0; x < coarse.width(); ++x)
            line[x] = uchar(random.bounded(256));
    }
    const QImage light = coarse.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Grain: a fast generator, as 8 million draws from QRandomGenerator would take seconds.
    std::uint32_t state = 2463534242u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const uchar *shadeLine = light.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t bits = next();
            const int luma = int(bits & 15) - 7 + (shadeLine[x] - 128) / 12;
            const int red = luma + int((bits >> 4) & 3) - 1;
            const int blue = luma + int((bits >> 6) & 3) - 1;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + red, 0, 255), std::clamp(qGreen(p) + luma, 0, 255),
                           std::clamp(qBlue(p) + blue, 0, 255));
        }
    }
    return image;
}

QString codeText(QRandomGenerator &random)
{
    const QStringList lines = {
        QStringLiteral("void Exporter::write(const QImage &image, const QString &path)"),
        QStringLiteral("{"),
        QStringLiteral("    if (image.isNull() || path.isEmpty())"),
        QStringLiteral("        return reportFailure(tr(\"Nothing to save.\"));"),
        QStringLiteral("    const auto started = std::chrono::steady_clock::now();"),
        QStringLiteral("    QSaveFile file(path); // all or nothing, never half a picture"),
        QStringLiteral("    for (int row = 0; row < image.height(); ++row) {"),
        QStringLiteral("        const uchar *line = image.constScanLine(row);"),
        QStringLiteral("        checksum = crc32(checksum, line, image.bytesPerLine());"),
        QStringLiteral("    }"),
        QStringLiteral("    emit finished(path, elapsedSince(started), checksum);"),
        QStringLiteral("}"),
        QStringLiteral(""),
        QStringLiteral("// TODO: reuse the buffer between frames; first touch of a page is slow."),
        QStringLiteral("static constexpr std::array<int, 8> weights{3, 1, 4, 1, 5, 9, 2, 6};"),
    };
    QString text;
    for (int i = 0; i < 140; ++i) {
        text += QStringLiteral("%1  ").arg(i + 1, 4);
        text += lines.at(int(random.bounded(lines.size())));
        text += u'\n';
    }
    return text;
}

QString terminalText(QRandomGenerator &random)
{
    const QStringList hosts = {QStringLiteral("build-02"), QStringLiteral("cache"),
                               QStringLiteral("storage.eu-west"), QStringLiteral("10.0.4.17")};
    QString text;
    for (int i = 0; i < 120; ++i) {
        text += QStringLiteral("[%1:%2:%3.%4] %5 GET /objects/%6 %7 %8 kB in %9 ms\n")
                    .arg(9 + i / 50, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(int(random.bounded(60)), 2, 10, QLatin1Char('0'))
                    .arg(int(random.bounded(1000)), 3, 10, QLatin1Char('0'))
                    .arg(hosts.at(int(random.bounded(hosts.size()))))
                    .arg(random.generate64(), 16, 16, QLatin1Char('0'))
                    .arg(random.bounded(10) ? 200 : 404)
                    .arg(int(random.bounded(90000)))
                    .arg(int(random.bounded(900)));
    }
    return text;
}

QString proseText(QRandomGenerator &random)
{
    const QStringList words =
        QStringLiteral("the morning train left the valley before the fog had lifted and nobody on "
                       "board could say whether the bridge over the river was open again after "
                       "spring floods which had carried away fences boats and half an orchard")
            .split(u' ');
    QString text;
    for (int paragraph = 0; paragraph < 14; ++paragraph) {
        const int count = 60 + int(random.bounded(80));
        for (int i = 0; i < count; ++i) {
            QString word = words.at(int(random.bounded(words.size())));
            if (i == 0)
                word[0] = word[0].toUpper();
            text += word + (i + 1 == count ? QStringLiteral(".\n\n") : QStringLiteral(" "));
        }
    }
    return text;
}

// A window full of text that never takes the keyboard, so that keys sent to the programs
// under test cannot land in it.
std::unique_ptr<QPlainTextEdit> textWindow(const QString &title, const QString &text,
                                           const QFont &font, const QPalette &palette, QRect at)
{
    auto window = std::make_unique<QPlainTextEdit>();
    window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    window->setWindowTitle(title);
    window->setReadOnly(true);
    window->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    window->setFont(font);
    window->setPalette(palette);
    window->setPlainText(text);
    window->setGeometry(at);
    return window;
}

// The wallpaper: a window of the desktop type, which the window manager keeps below all others
// and never focuses (a frameless window as large as the screen would count as full-screen and go
// on top of everything). Qt 6.4 offers no way to ask for that type, so it is set on the X window
// between its creation and its first map, when the window manager reads it.
class WallpaperWindow : public QRasterWindow
{
public:
    explicit WallpaperWindow(QImage picture)
        : m_picture(std::move(picture))
    {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        create();
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11)
            return;
        xcb_connection_t *connection = x11->connection();
        const auto atom = [connection](const char *name) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
                nullptr);
            const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return value;
        };
        const xcb_atom_t desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(winId()),
                            atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &desktop);
        xcb_flush(connection);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        for (const QRect &rect : event->region())
            painter.drawImage(rect, m_picture, rect);
    }

private:
    QImage m_picture;
};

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

// A plain wallpaper of one colour with a gentle vertical gradient, as many desktops have.
QImage flatPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(38, 70, 120));
    gradient.setColorAt(1, QColor(46, 84, 140));
    painter.fillRect(picture.rect(), gradient);
    return picture;
}

int showDesktop(QScreen *screen, const QString &kind)
{
    const QRect area = screen->geometry();
    auto wallpaper = std::make_unique<WallpaperWindow>(
        kind == QLatin1String("flat") ? flatPicture(area.size()) : photoPicture(area.size()));
    wallpaper->setTitle(QStringLiteral("Bench wallpaper"));
    wallpaper->setGeometry(area);
    wallpaper->show();

    QRandomGenerator random(77);
    const double sx = area.width() / 3840.0;
    const double sy = area.height() / 2160.0;
    const auto scaled = [&](int x, int y, int width, int height) {
        return QRect(int(x * sx), int(y * sy), int(width * sx), int(height * sy));
    };
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(15);
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPixelSize(19);
    QPalette light;
    light.setColor(QPalette::Base, QColor(252, 252, 250));
    light.setColor(QPalette::Text, QColor(30, 30, 40));
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(24, 26, 32));
    dark.setColor(QPalette::Text, QColor(200, 220, 190));
    std::vector<std::unique_ptr<QPlainTextEdit>> texts;
    texts.push_back(textWindow(QStringLiteral("Bench editor"), codeText(random), mono, light,
                               scaled(140, 110, 1640, 1320)));
    texts.push_back(textWindow(QStringLiteral("Bench terminal"), terminalText(random), mono, dark,
                               scaled(2060, 150, 1480, 900)));
    texts.push_back(textWindow(QStringLiteral("Bench notes"), proseText(random), serif, light,
                               scaled(1640, 1180, 1360, 860)));
    if (kind == QLatin1String("photo"))
        texts.clear();
    for (const auto &text : texts)
        text->show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QScreen *screen = QGuiApplication::primaryScreen();
    std::unique_ptr<QWidget> window;
    if (mode == QLatin1String("desktop")) {
        const QString kind = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("bench");
        if (kind != QLatin1String("bench") && kind != QLatin1String("flat") &&
            kind != QLatin1String("photo")) {
            std::fprintf(stderr, "program_bare: the desktop is bench, flat or photo\n");
            return 2;
        }
        return showDesktop(screen, kind);
    }
    if (mode == QLatin1String("overlay")) {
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
        window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus);
        window->setWindowTitle(QString::fromLatin1(referenceTitle));
        window->resize(400, 300);
    } else {
        std::fprintf(stderr,
                     "usage: program_bare desktop [bench|flat|photo]|overlay|clipboard|idle\n");
        return 2;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return app.exec();
}
