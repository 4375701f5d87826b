// What happens to a finished image, in one process: the clipboard, the folder, a chosen file,
// the upload hand-over, and what the user is told.
#include "app/CaptureDelivery.h"
#include "export/PngEncoder.h"
#include "share/UploadManager.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QSignalSpy>

using namespace capturo;

namespace {

const QDateTime fakeNow(QDate(2026, 3, 4), QTime(5, 6, 7));

QImage sampleImage()
{
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 6, y * 8, (x + y) * 3));
    return image;
}

bool samePixels(const QImage &a, const QImage &b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

struct Recorder
{
    explicit Recorder(CaptureDelivery &delivery)
        : delivered(&delivery, &CaptureDelivery::delivered)
        , unavailable(&delivery, &CaptureDelivery::uploadUnavailable)
        , failed(&delivery, &CaptureDelivery::failed)
    {}
    QSignalSpy delivered;
    QSignalSpy unavailable;
    QSignalSpy failed;
};

} // namespace

class CaptureDeliveryTest : public QObject
{
    Q_OBJECT

private:
    QString m_folder;
    QStringList m_reserved;
    QStringList m_started;
    QList<QByteArray> m_startedBytes;
    QList<bool> m_keptCopies;
    QList<QPair<QString, QString>> m_savedCopies;

    AppSettings settings() const
    {
        AppSettings s;
        s.saveDirectory = m_folder;
        s.fileNameTemplate = QStringLiteral("Shot %Y-%m-%d %H.%M.%S");
        s.imageFormat = ImageFormat::Png;
        s.copyImageToClipboard = false;
        s.saveToDisk = false;
        s.uploadAfterCapture = false;
        return s;
    }

    void prepare(CaptureDelivery &delivery, const AppSettings &s, const QString &uploadProblem)
    {
        delivery.setSettings(s);
        delivery.setClock([] { return fakeNow; });
        delivery.setUploads(
            {[uploadProblem] { return uploadProblem; },
             [this](ImageFormat format) {
                 UploadManager::Reservation reservation;
                 reservation.id = QStringLiteral("upload-%1").arg(m_reserved.size());
                 reservation.link = QStringLiteral("https://l.example/") + reservation.id;
                 reservation.pendingPath = m_folder + QStringLiteral("/../pending-") +
                                           reservation.id + QLatin1Char('.') +
                                           imageFormatName(format);
                 m_reserved.append(reservation.id);
                 return reservation;
             },
             [this](const UploadManager::Reservation &reservation, QSize, const QImage &,
                    const QByteArray &bytes, bool kept, const QString &) {
                 m_started.append(reservation.id);
                 m_startedBytes.append(bytes);
                 QFile pending(reservation.pendingPath);
                 m_keptCopies.append(kept && pending.open(QIODevice::ReadOnly) &&
                                     pending.readAll() == bytes);
             },
             [this](const QString &id, const QString &path) {
                 m_savedCopies.append({id, path});
             }});
    }

    // Something that must be announced after whatever the previous delivery did.
    static bool marker(CaptureDelivery &delivery, Recorder &recorder)
    {
        const int before = recorder.delivered.count();
        QGuiApplication::clipboard()->clear();
        AppSettings s;
        s.copyImageToClipboard = true;
        delivery.setSettings(s);
        delivery.deliver(QImage(4, 4, QImage::Format_RGB32), OutputAction::Copy);
        return QTest::qWaitFor([&] { return recorder.delivered.count() > before; }, 5000) &&
               recorder.delivered.last().at(1).toString() ==
                   QLatin1String("Copied to the clipboard.");
    }

private Q_SLOTS:
    void init()
    {
        m_folder = test::testRoot() + QStringLiteral("/shots-") +
                   QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        m_reserved.clear();
        m_started.clear();
        m_startedBytes.clear();
        m_keptCopies.clear();
        m_savedCopies.clear();
        QGuiApplication::clipboard()->clear();
    }

    void deliversWhereTheActionAndSettingsSay_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("copySetting");
        QTest::addColumn<bool>("saveSetting");
        QTest::addColumn<bool>("uploadSetting");
        QTest::addColumn<QString>("uploadProblem");
        QTest::addColumn<bool>("onClipboard");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<QString>("message"); // %1 is the saved file's name
        QTest::addColumn<QString>("title");
        const QString captured = QStringLiteral("Screenshot captured");

        const QString noProblem;
        QTest::newRow("copy") << int(OutputAction::Copy) << false << false << false << noProblem
                              << true << false << false << "Copied to the clipboard." << captured;
        QTest::newRow("save") << int(OutputAction::Save) << false << false << false << noProblem
                              << false << true << false << "Saved as %1." << captured;
        QTest::newRow("default copy and save")
            << int(OutputAction::Default) << true << true << false << noProblem << true << true
            << false << "Saved as %1 and copied to the clipboard." << captured;
        QTest::newRow("default upload and save")
            << int(OutputAction::Default) << true << true << true << noProblem << false << true
            << true
            << "The link is on the clipboard; it works as soon as the upload finishes. Saved as %1."
            << "Uploading screenshot";
        QTest::newRow("upload without storage")
            << int(OutputAction::Upload) << false << false << false << "Set up storage first."
            << true << false << false << ""
            << "";
        QTest::newRow("default nothing") << int(OutputAction::Default) << false << false << false
                                         << noProblem << false << false << false << ""
                                         << "";
    }

    void deliversWhereTheActionAndSettingsSay()
    {
        QFETCH(int, action);
        QFETCH(bool, copySetting);
        QFETCH(bool, saveSetting);
        QFETCH(bool, uploadSetting);
        QFETCH(QString, uploadProblem);
        QFETCH(bool, onClipboard);
        QFETCH(bool, saved);
        QFETCH(bool, uploaded);
        QFETCH(QString, message);
        QFETCH(QString, title);

        CaptureDelivery delivery;
        AppSettings s = settings();
        s.copyImageToClipboard = copySetting;
        s.saveToDisk = saveSetting;
        s.uploadAfterCapture = uploadSetting;
        prepare(delivery, s, uploadProblem);
        Recorder recorder(delivery);

        const QImage image = sampleImage();
        delivery.deliver(image, OutputAction(action));
        // The clipboard comes first and the upload is named, before anything is encoded.
        QCOMPARE(samePixels(QGuiApplication::clipboard()->image(), image), onClipboard);
        // A program that pastes it as PNG gets the fast encoder's bytes.
        if (onClipboard) {
            const QByteArray png =
                QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
            QVERIFY(!png.isEmpty());
            QCOMPARE(png, encodeOpaquePng(image));
        }
        QCOMPARE(m_reserved.size(), uploaded ? 1 : 0);
        QVERIFY(m_started.isEmpty());

        const QString expectedPath = m_folder + QStringLiteral("/Shot 2026-03-04 05.06.07.png");
        if (!message.isEmpty()) {
            QVERIFY(recorder.delivered.wait(5000));
            const QList<QVariant> said = recorder.delivered.takeFirst();
            QCOMPARE(said.at(0).toString(), title);
            QCOMPARE(said.at(1).toString(), message.arg(QFileInfo(expectedPath).fileName()));
            QCOMPARE(said.at(2).toUrl(), saved ? QUrl::fromLocalFile(expectedPath) : QUrl());
        }
        if (!uploadProblem.isEmpty()) {
            QVERIFY(recorder.unavailable.wait(5000));
            QCOMPARE(recorder.unavailable.first().first().toString(), uploadProblem);
        }
        QVERIFY(marker(delivery, recorder));

        QCOMPARE(recorder.delivered.count(), 1); // the marker's own
        QCOMPARE(recorder.failed.count(), 0);
        QCOMPARE(QFileInfo::exists(expectedPath), saved);
        if (saved)
            QVERIFY(samePixels(QImage(expectedPath), image));
        // The upload starts once its bytes are kept on disk; with a saved file too, both hold
        // the same bytes from one encoding.
        QCOMPARE(m_started, m_reserved);
        if (uploaded) {
            QCOMPARE(m_keptCopies, QList<bool>{true});
            QVERIFY(samePixels(QImage::fromData(m_startedBytes.first()), image));
            if (saved) {
                QFile file(expectedPath);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), m_startedBytes.first());
            }
        }
        if (uploaded && saved) {
            QCOMPARE(m_savedCopies.size(), 1);
            QCOMPARE(m_savedCopies.first(), qMakePair(m_started.first(), expectedPath));
        } else {
            QVERIFY(m_savedCopies.isEmpty());
        }
        QCOMPARE(QDir(m_folder).entryList(QDir::Files).size(), saved ? 1 : 0);
    }

    void savingLeavesTheEventLoopRunning()
    {
        // A picture large enough that encoding it takes many frames.
        QImage image(6000, 4000, QImage::Format_RGB32);
        QRandomGenerator noise(7);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = 0xff000000u | noise.generate();
        }
        CaptureDelivery delivery;
        AppSettings s = settings();
        s.saveToDisk = true;
        prepare(delivery, s, {});
        Recorder recorder(delivery);

        delivery.deliver(image, OutputAction::Default);
        QVERIFY(delivery.isBusy());
        // Events posted after the delivery are handled while the picture is being written.
        bool handledWhileSaving = false;
        QTimer::singleShot(0, this, [&] {
            QTimer::singleShot(0, this, [&] {
                handledWhileSaving = recorder.delivered.isEmpty() && delivery.isBusy();
            });
        });
        QVERIFY(recorder.delivered.wait(60000));
        QVERIFY(handledWhileSaving);
        QCOMPARE(recorder.delivered.first().at(1).toString(),
                 QStringLiteral("Saved as Shot 2026-03-04 05.06.07.png."));
        QVERIFY(
            samePixels(QImage(m_folder + QStringLiteral("/Shot 2026-03-04 05.06.07.png")), image));
        QTRY_VERIFY(!delivery.isBusy());
    }

    void failedSaveIsReportedAndTheCopyStillCounts()
    {
        // A folder that cannot exist: its parent is a file.
        const QString blocker = m_folder + QStringLiteral("/not-a-folder");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        for (const bool copyToo : {true, false}) {
            CaptureDelivery delivery;
            AppSettings s = settings();
            s.saveDirectory = blocker + QStringLiteral("/shots");
            s.copyImageToClipboard = copyToo;
            s.saveToDisk = true;
            prepare(delivery, s, {});
            Recorder recorder(delivery);

            delivery.deliver(sampleImage(), OutputAction::Default);
            QVERIFY(recorder.failed.wait(5000));
            QVERIFY(!recorder.failed.first().first().toString().isEmpty());
            if (copyToo) {
                QTRY_COMPARE(recorder.delivered.count(), 1);
                QCOMPARE(recorder.delivered.first().at(1).toString(),
                         QStringLiteral("Copied to the clipboard."));
            }
            QVERIFY(marker(delivery, recorder));
            // Without a copy there was nothing to announce but the failure.
            QCOMPARE(recorder.delivered.count(), copyToo ? 2 : 1);
            QCOMPARE(recorder.failed.count(), 1);
        }
    }

    void saveAsWritesTheChosenFormat()
    {
        CaptureDelivery delivery;
        prepare(delivery, settings(), {});
        QString suggested;
        QString answer = m_folder + QStringLiteral("/chosen.jpg");
        delivery.setSaveAsChooser([&](const QString &s) {
            suggested = s;
            return answer;
        });
        Recorder recorder(delivery);

        const QImage image = sampleImage();
        delivery.deliver(image, OutputAction::SaveAs);
        QVERIFY(recorder.delivered.wait(5000));
        QCOMPARE(suggested, m_folder + QStringLiteral("/Shot 2026-03-04 05.06.07.png"));
        QCOMPARE(recorder.delivered.first().at(1).toString(),
                 QStringLiteral("Saved as chosen.jpg."));
        QImageReader reader(answer);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.read().size(), image.size());

        // Cancelling the dialog saves and announces nothing.
        answer.clear();
        delivery.deliver(image, OutputAction::SaveAs);
        QVERIFY(marker(delivery, recorder));
        QCOMPARE(recorder.delivered.count(), 2);
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{QStringLiteral("chosen.jpg")});
    }

    void emptyImageIsAFailure()
    {
        CaptureDelivery delivery;
        prepare(delivery, settings(), {});
        Recorder recorder(delivery);
        delivery.deliver(QImage(), OutputAction::Copy);
        QCOMPARE(recorder.failed.count(), 1);
        QCOMPARE(recorder.failed.first().first().toString(),
                 QStringLiteral("The capture was empty."));
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
    }
};

QTEST_MAIN(CaptureDeliveryTest)
#include "tst_CaptureDelivery.moc"
