#include "annotate/TextAnnotation.h"
#include "annotate/TextInput.h"
#include "core/Appearance.h"

using namespace capturo::annotate;

namespace {

const QColor red(239, 68, 68);

void sendKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString &text = QString())
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
}

void loseFocus(QWidget *widget, Qt::FocusReason reason)
{
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(widget, &event);
}

// Room the input keeps around its text for the item's outline or label box, in widget pixels.
int room(const Style &style, double zoom)
{
    return int(std::ceil(TextAnnotation::margin(style) * zoom));
}

// A picture with a text item drawn on it the way the editor and the overlay draw placed items.
class Placed : public QWidget
{
public:
    Placed(const QImage &picture, const TextAnnotation &item)
        : m_picture(picture)
        , m_item(item)
    {
        resize(picture.size());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
        painter.setRenderHint(QPainter::Antialiasing);
        m_item.paint(painter, Source());
    }

private:
    QImage m_picture;
    TextAnnotation m_item;
};

// Shows a picture under its children, as the canvas does under the text input.
class Picture : public QWidget
{
public:
    explicit Picture(const QImage &picture)
        : m_picture(picture)
    {
        resize(picture.size());
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_picture); }

private:
    QImage m_picture;
};

} // namespace

class TextInputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void configuration();
    void fontFollowsZoom_data();
    void fontFollowsZoom();
    void readableOnAnyPicture_data();
    void readableOnAnyPicture();
    void sizing();
    void escapeDeliversText();
    void ctrlReturnFinishesOnce();
    void plainReturnAddsLine();
    void focusLoss_data();
    void focusLoss();
    void anchor();
    void typedLooksPlaced_data();
    void typedLooksPlaced();
};

void TextInputTest::configuration()
{
    TextInput input(Style{}, 1);
    QCOMPARE(input.frameShape(), QFrame::NoFrame);
    QCOMPARE(input.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(input.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(input.lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(input.tabChangesFocus());
    QCOMPARE(input.document()->documentMargin(), 0.0);
    QCOMPARE(input.viewport()->cursor().shape(), Qt::IBeamCursor);
    QVERIFY(input.font().bold());
}

void TextInputTest::fontFollowsZoom_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("pixels");
    QTest::newRow("size 2 at 2") << 2 << 2.0 << 48;
    QTest::newRow("size 0 at 1.25 rounds half up") << 0 << 1.25 << 18; // 17.5
    QTest::newRow("size 4 at 1") << 4 << 1.0 << 44;
    QTest::newRow("tiny zoom keeps one pixel") << 0 << 0.01 << 1;
}

void TextInputTest::fontFollowsZoom()
{
    QFETCH(int, size);
    QFETCH(double, zoom);
    QFETCH(int, pixels);
    TextInput input(Style{red, size, false}, zoom);
    QCOMPARE(input.font().pixelSize(), pixels);
    // A restyle keeps the zoom.
    input.applyStyle(Style{red, 1, false});
    QCOMPARE(input.font().pixelSize(), std::max(1, int(std::lround(18 * zoom))));
}

void TextInputTest::readableOnAnyPicture_data()
{
    QTest::addColumn<Style>("style");
    QTest::addColumn<QColor>("picture");
    QTest::newRow("white text on white") << Style{QColor(Qt::white), 1, false} << QColor(Qt::white);
    QTest::newRow("red text on white") << Style{red, 1, false} << QColor(Qt::white);
    QTest::newRow("dark text on black") << Style{QColor(17, 24, 39), 1, false} << QColor(Qt::black);
    QTest::newRow("yellow label on white")
        << Style{QColor(255, 255, 0), 1, true} << QColor(Qt::white);
}

void TextInputTest::readableOnAnyPicture()
{
    QFETCH(Style, style);
    QFETCH(QColor, picture);
    QWidget page;
    page.resize(320, 140);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, picture);
    page.setPalette(palette);
    page.setAutoFillBackground(true);
    auto *input = new TextInput(Style{}, 1, &page);
    input->applyStyle(style);
    input->moveToAnchor(QPoint(20, 20));
    input->setPlainText(QStringLiteral("WWW"));
    QCOMPARE(input->style(), style);

    const QImage drawn = page.grab().toImage();
    // CAPTURO_SCREENSHOT_DIR keeps the pictures for a look by eye.
    if (const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR"); !folder.isEmpty())
        drawn.save(folder + QStringLiteral("/text-input-") +
                   QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') +
                   QStringLiteral(".png"));
    const QRect box = input->geometry();
    const auto strongest = [&](const QRect &area) {
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, capturo::contrastRatio(drawn.pixelColor(x, y), picture));
        return best;
    };
    // The frame and the text both stand out from the picture under them.
    const double frame = strongest(QRect(box.left(), box.top(), box.width(), 1));
    QVERIFY2(frame >= 3, qPrintable(QString::number(frame)));
    const double text = strongest(box.adjusted(2, 2, -2, -2));
    QVERIFY2(text >= 3, qPrintable(QString::number(text)));
}

void TextInputTest::sizing()
{
    const Style style{red, 2, false};
    TextInput input(style, 1);
    const QFontMetricsF metrics(input.font());
    const double m = metrics.horizontalAdvance(QStringLiteral("M"));
    // Around the text: the frame, and room for the outline the item draws beyond its glyphs.
    const int around = 4 + 2 * room(style, 1);
    QCOMPARE(input.size(),
             QSize(int(std::ceil(4 * m)) + around, int(std::ceil(metrics.lineSpacing())) + around));

    input.setPlainText(QStringLiteral("a fairly long first line\n\nend"));
    const double longest = metrics.horizontalAdvance(QStringLiteral("a fairly long first line"));
    QCOMPARE(input.width(), int(std::ceil(m + longest)) + around);
    QCOMPARE(input.height(), int(std::ceil(3 * metrics.lineSpacing())) + around);

    // A bigger size grows the input at once.
    const QSize before = input.size();
    input.applyStyle(Style{red, 4, false});
    QVERIFY(input.width() > before.width());
    QVERIFY(input.height() > before.height());
}

void TextInputTest::escapeDeliversText()
{
    TextInput input(Style{}, 1);
    QSignalSpy spy(&input, &TextInput::finished);
    sendKey(&input, Qt::Key_Escape);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QString());
    sendKey(&input, Qt::Key_Escape);
    input.finish();
    QCOMPARE(spy.count(), 1);

    TextInput typed(Style{}, 1);
    QSignalSpy typedSpy(&typed, &TextInput::finished);
    sendKey(&typed, Qt::Key_H, Qt::NoModifier, QStringLiteral("H"));
    sendKey(&typed, Qt::Key_I, Qt::NoModifier, QStringLiteral("i"));
    sendKey(&typed, Qt::Key_Escape);
    QCOMPARE(typedSpy.first().first().toString(), QStringLiteral("Hi"));
}

void TextInputTest::ctrlReturnFinishesOnce()
{
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        TextInput input(Style{}, 1);
        input.setPlainText(QStringLiteral("done"));
        QSignalSpy spy(&input, &TextInput::finished);
        sendKey(&input, key, Qt::ControlModifier);
        loseFocus(&input, Qt::MouseFocusReason);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toString(), QStringLiteral("done"));
        QCOMPARE(input.toPlainText(), QStringLiteral("done"));
        QVERIFY(input.isFinished());
    }
}

void TextInputTest::plainReturnAddsLine()
{
    TextInput input(Style{}, 1);
    input.setPlainText(QStringLiteral("one"));
    input.moveCursor(QTextCursor::End);
    const int height = input.height();
    QSignalSpy spy(&input, &TextInput::finished);
    sendKey(&input, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(input.toPlainText(), QStringLiteral("one\n"));
    QVERIFY(input.height() > height);
}

void TextInputTest::focusLoss_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("finishes");
    QTest::newRow("popup") << int(Qt::PopupFocusReason) << false;
    QTest::newRow("active window") << int(Qt::ActiveWindowFocusReason) << false;
    QTest::newRow("mouse") << int(Qt::MouseFocusReason) << true;
    QTest::newRow("tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("other") << int(Qt::OtherFocusReason) << true;
}

void TextInputTest::focusLoss()
{
    QFETCH(int, reason);
    QFETCH(bool, finishes);
    TextInput input(Style{}, 1);
    input.setPlainText(QStringLiteral("x"));
    QSignalSpy spy(&input, &TextInput::finished);
    loseFocus(&input, Qt::FocusReason(reason));
    QCOMPARE(spy.count(), finishes ? 1 : 0);
    // Whatever happened, the owner can still finish it exactly once.
    input.finish();
    QCOMPARE(spy.count(), 1);
}

void TextInputTest::anchor()
{
    QWidget parent;
    auto *input = new TextInput(Style{}, 1, &parent);
    input->moveToAnchor(QPoint(40, 30));
    const int around = 1 + room(Style{}, 1);
    QCOMPARE(input->pos(), QPoint(40 - around, 30 - around));
    QCOMPARE(input->anchor(), QPoint(40, 30));
    // A bigger outline keeps the text where it was.
    input->applyStyle(Style{red, 4, false});
    QCOMPARE(input->pos(), QPoint(40 - 1 - room(Style{red, 4, false}, 1),
                                  30 - 1 - room(Style{red, 4, false}, 1)));
}

void TextInputTest::typedLooksPlaced_data()
{
    QTest::addColumn<Style>("style");
    QTest::addColumn<QColor>("picture");
    QTest::newRow("red outlined on white") << Style{red, 2, false} << QColor(Qt::white);
    QTest::newRow("white outlined on white")
        << Style{QColor(Qt::white), 1, false} << QColor(Qt::white);
    QTest::newRow("dark outlined on black")
        << Style{QColor(17, 24, 39), 3, false} << QColor(Qt::black);
    QTest::newRow("yellow label") << Style{QColor(255, 255, 0), 2, true} << QColor(Qt::white);
}

// Typing and placing the text must not change how it looks: same glyph weight, outline and box,
// pixel for pixel, everywhere inside the input's frame.
void TextInputTest::typedLooksPlaced()
{
    QFETCH(Style, style);
    QFETCH(QColor, picture);
    QImage background(360, 160, QImage::Format_RGB32);
    background.fill(picture);
    const QString text = QStringLiteral("Wag 1\nsecond line");
    const QPoint anchor(30, 30);

    Picture typedPage(background);
    auto *input = new TextInput(style, 1, &typedPage);
    input->setPlainText(text);
    input->moveToAnchor(anchor);
    const QImage typed = typedPage.grab().toImage().convertToFormat(QImage::Format_RGB32);

    Placed placedPage(background, TextAnnotation(style, QPointF(anchor), text));
    const QImage placed = placedPage.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR"); !folder.isEmpty()) {
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        typed.save(folder + QStringLiteral("/text-typed-") + tag + QStringLiteral(".png"));
        placed.save(folder + QStringLiteral("/text-placed-") + tag + QStringLiteral(".png"));
    }

    const QRect inside = input->geometry().adjusted(1, 1, -1, -1);
    int differing = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            differing += typed.pixel(x, y) != placed.pixel(x, y);
    QCOMPARE(differing, 0);
    // And the whole item lies inside the frame, which is the only thing the input adds.
    const QRectF item = TextAnnotation(style, QPointF(anchor), text).boundingRect();
    QVERIFY2(QRectF(inside).contains(item), qPrintable(QDebug::toString(item)));
}

QTEST_MAIN(TextInputTest)
#include "tst_TextInput.moc"
