#pragma once

#include "core/Command.h"
#include "export/ImageExport.h"
#include "settings/AppSettings.h"
#include "share/UploadManager.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <deque>
#include <functional>

namespace capturo {

// Takes a finished image where the user wants it: the clipboard, the screenshot folder, a file
// chosen in a dialog, or the upload manager; then says what became of it. The controller
// plugs in the upload half, the clock and the save dialog, so every rule here runs in one
// process without storage, a desktop or a person.
class CaptureDelivery : public QObject
{
    Q_OBJECT

public:
    struct Uploads
    {
        // Why no upload can start now (shown to the user); empty when one can.
        std::function<QString()> problem;
        // Names an upload for an image about to be encoded; an empty id when none can start.
        std::function<UploadManager::Reservation(ImageFormat)> reserve;
        // The image is encoded (no bytes: with the reason why not) and, when `kept`, on disk at
        // the reservation's pending path: the upload starts and its link may go out.
        std::function<void(const UploadManager::Reservation &, QSize imageSize,
                           const QImage &thumbnail, const QByteArray &bytes, bool kept,
                           const QString &error)>
            start;
        // The image of that upload was also saved here.
        std::function<void(const QString &id, const QString &path)> savedCopy;
    };
    using Clock = std::function<QDateTime()>;
    // Asks for a file name, suggesting one; empty when the user cancelled.
    using SaveAsChooser = std::function<QString(const QString &suggested)>;

    explicit CaptureDelivery(QObject *parent = nullptr);

    void setSettings(const AppSettings &settings) { m_settings = settings; }
    void setUploads(Uploads uploads) { m_uploads = std::move(uploads); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setSaveAsChooser(SaveAsChooser chooser) { m_chooseSaveAs = std::move(chooser); }

    // The clipboard and the upload get the image at once; saving happens on a worker thread
    // afterwards, so the link is on the clipboard before the encoder runs and the program
    // stays responsive while it does. Deliveries are announced in the order they came.
    void deliver(const QImage &image, OutputAction action);
    // Whether a delivery is still being saved or announced.
    [[nodiscard]] bool isBusy() const { return m_busy || !m_queue.empty(); }

Q_SIGNALS:
    // A delivery worth telling the user about; a click on it opens clickOpens when valid.
    void delivered(const QString &title, const QString &text, const QUrl &clickOpens);
    // The image went to the clipboard because uploads are not set up; problem says why.
    void uploadUnavailable(const QString &problem);
    void failed(const QString &error);

private:
    struct Plan
    {
        QImage image;
        // The settings as they were when the image arrived; a later change applies to later
        // images only.
        AppSettings settings;
        OutputAction action = OutputAction::Default;
        bool copyImage = false;
        bool saveToFolder = false;
        UploadManager::Reservation upload;
        QString uploadId;
        QString uploadProblem;
    };

    void processNext();
    // What the worker made of one image: its bytes, encoded once for the folder and the upload.
    struct Encoded
    {
        QByteArray bytes;
        QString encodeError;
        SaveResult saved;
        bool kept = false;
    };
    void saveOnWorker(const Plan &plan, std::function<Encoded()> work);
    void finish(const Plan &plan, const Encoded &done);
    [[nodiscard]] QString chooseSaveAsPath(const Plan &plan);

    AppSettings m_settings;
    Uploads m_uploads;
    Clock m_clock;
    SaveAsChooser m_chooseSaveAs;
    std::deque<Plan> m_queue;
    bool m_busy = false;
};

} // namespace capturo
