#include "export/ImageMimeData.h"
#include "export/PngEncoder.h"

#include "support/Requirements.h"

using namespace capturo;

namespace {

QImage photoLikeImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(21);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.bounded(9)) - 4;
            line[x] = qRgb(std::clamp(30 + 200 * x / size.width() + noise, 0, 255),
                           std::clamp(220 - 160 * y / size.height() + noise, 0, 255),
                           std::clamp(100 + noise, 0, 255));
        }
    }
    return image;
}

} // namespace

// What another program gets when it pastes an image this program copied.
class TestImageMimeData : public QObject
{
    Q_OBJECT

private:
    // Reads the clipboard through xclip while this process keeps answering as its owner.
    QByteArray paste(const QString &target)
    {
        QProcess xclip;
        QSignalSpy finished(&xclip, &QProcess::finished);
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-t"), target, QStringLiteral("-o")});
        if (!finished.wait(30000) || xclip.exitStatus() != QProcess::NormalExit ||
            xclip.exitCode() != 0) {
            qWarning("xclip -t %s: %s", qPrintable(target), xclip.readAllStandardError().data());
            return {};
        }
        return xclip.readAllStandardOutput();
    }

private Q_SLOTS:
    void pastedPng_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("fromTheEncoder");

        QTest::newRow("opaque") << photoLikeImage(QSize(1280, 720)) << true;
        QImage translucent = photoLikeImage(QSize(300, 200)).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 100; ++y) {
            auto *line = reinterpret_cast<QRgb *>(translucent.scanLine(y));
            for (int x = 0; x < 300; ++x)
                line[x] = (line[x] & 0x00ffffffu) | uint(y + 40) << 24;
        }
        QTest::newRow("translucent") << translucent << false;
    }

    void pastedPng()
    {
        QFETCH(QImage, image);
        QFETCH(bool, fromTheEncoder);
        CAPTURO_REQUIRE_PROGRAM("xclip");
        if (QTest::currentTestFailed())
            return;

        QGuiApplication::clipboard()->setMimeData(new ImageMimeData(image));
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasImage());

        const QByteArray png = paste(QStringLiteral("image/png"));
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage pasted = QImage::fromData(png, "png");
        QCOMPARE(pasted.hasAlphaChannel(), image.hasAlphaChannel());
        QCOMPARE(pasted.convertToFormat(QImage::Format_ARGB32),
                 image.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(png == encodeOpaquePng(image), fromTheEncoder);

        // The other image types stay on offer.
        const QList<QByteArray> targets = paste(QStringLiteral("TARGETS")).split('\n');
        QVERIFY2(targets.contains("image/bmp"), targets.join(' ').constData());
        const QImage bmp = QImage::fromData(paste(QStringLiteral("image/bmp")), "bmp");
        QCOMPARE(bmp.size(), image.size());
    }
};

QTEST_MAIN(TestImageMimeData)
#include "tst_ImageMimeData.moc"
