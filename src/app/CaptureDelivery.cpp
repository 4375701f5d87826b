#include "app/CaptureDelivery.h"

#include "core/LogCategories.h"
#include "core/Memory.h"
#include "export/ImageExport.h"
#include "export/ImageMimeData.h"
#include "share/UploadHistory.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace capturo {

namespace {

constexpr int memoryReleaseDelayMs = 100;

// The texts belong to the controller's translation context, as they always did.
QString translated(const char *text)
{
    return QCoreApplication::translate("capturo::Application", text);
}

} // namespace

CaptureDelivery::CaptureDelivery(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_chooseSaveAs([](const QString &suggested) {
        return QFileDialog::getSaveFileName(nullptr, translated("Save Screenshot"), suggested,
                                            allFileDialogFilters(), nullptr);
    })
{}

void CaptureDelivery::deliver(const QImage &image, OutputAction action)
{
    if (image.isNull()) {
        Q_EMIT failed(translated("The capture was empty."));
        return;
    }
    const bool uploadWanted = action == OutputAction::Upload ||
                              (action == OutputAction::Default && m_settings.uploadAfterCapture);
    Plan plan;
    plan.image = image;
    plan.settings = m_settings;
    plan.action = action;
    if (uploadWanted)
        plan.uploadProblem = m_uploads.problem ? m_uploads.problem() : QString();
    const bool upload = uploadWanted && plan.uploadProblem.isEmpty();
    plan.copyImage =
        action == OutputAction::Copy || (uploadWanted && !upload) ||
        (action == OutputAction::Default && !upload && m_settings.copyImageToClipboard);
    plan.saveToFolder =
        action == OutputAction::Save || (action == OutputAction::Default && m_settings.saveToDisk);

    if (upload && m_uploads.reserve) {
        plan.upload = m_uploads.reserve(m_settings.imageFormat);
        plan.uploadId = plan.upload.id;
    } else if (plan.copyImage) {
        QGuiApplication::clipboard()->setMimeData(new ImageMimeData(image));
    }

    m_queue.push_back(plan);
    QTimer::singleShot(0, this, &CaptureDelivery::processNext);
}

void CaptureDelivery::processNext()
{
    if (m_busy || m_queue.empty())
        return;
    m_busy = true;
    const Plan plan = m_queue.front();
    m_queue.pop_front();

    if (plan.action == OutputAction::SaveAs) {
        const QString chosen = chooseSaveAsPath(plan);
        if (chosen.isEmpty()) {
            finish(plan, {});
            return;
        }
        const ImageFormat format =
            imageFormatFromName(QFileInfo(chosen).suffix(), plan.settings.imageFormat);
        const int quality = plan.settings.jpegQuality;
        saveOnWorker(plan, [image = plan.image, chosen, format, quality] {
            Encoded done;
            done.saved = saveImage(image, chosen, format, quality);
            return done;
        });
    } else if (plan.saveToFolder || !plan.uploadId.isEmpty()) {
        // One encoding serves both the file in the folder and the upload's kept copy.
        saveOnWorker(plan, [image = plan.image, settings = plan.settings, time = m_clock(),
                            save = plan.saveToFolder, pending = plan.upload.pendingPath,
                            upload = !plan.uploadId.isEmpty()] {
            Encoded done;
            done.bytes =
                encodeImage(image, settings.imageFormat, settings.jpegQuality, &done.encodeError);
            if (done.bytes.isEmpty()) {
                done.saved.error = done.encodeError;
                return done;
            }
            if (upload) {
                const QString problem = UploadManager::keepEncodedCopy(done.bytes, pending);
                done.kept = problem.isEmpty();
                if (!done.kept)
                    qCWarning(lcApp).noquote() << "Could not keep a copy for retrying:" << problem;
            }
            if (save)
                done.saved = saveEncodedToFolder(done.bytes, settings, time);
            return done;
        });
    } else {
        finish(plan, {});
    }
}

void CaptureDelivery::saveOnWorker(const Plan &plan, std::function<Encoded()> work)
{
    // Encoding a 4K picture takes longer than a frame; the watcher brings the result back to
    // this thread. Should this object go first, the worker still finishes the file.
    auto *watcher = new QFutureWatcher<Encoded>(this);
    connect(watcher, &QFutureWatcher<Encoded>::finished, this, [this, watcher, plan] {
        watcher->deleteLater();
        finish(plan, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

QString CaptureDelivery::chooseSaveAsPath(const Plan &plan)
{
    const AppSettings &settings = plan.settings;
    const QString suggested = uniqueFilePath(
        settings.saveDirectory, expandFileNameTemplate(settings.fileNameTemplate, m_clock(), false),
        imageFormatName(settings.imageFormat));
    return m_chooseSaveAs(suggested);
}

void CaptureDelivery::finish(const Plan &plan, const Encoded &done)
{
    const SaveResult &saved = done.saved;
    // The next delivery starts once this one has said what became of it.
    const auto next = qScopeGuard([this] {
        m_busy = false;
        // Runs once this delivery's copy of the image is gone, and after the clipboard has
        // had a moment to hand out a link: a trim holds up the thread for milliseconds.
        QTimer::singleShot(memoryReleaseDelayMs, this, [] { releaseFreedMemory(); });
        QTimer::singleShot(0, this, &CaptureDelivery::processNext);
    });
    // The upload goes first: its link has waited for the encoder already.
    if (!plan.uploadId.isEmpty() && m_uploads.start)
        m_uploads.start(plan.upload, plan.image.size(), plan.image, done.bytes, done.kept,
                        done.encodeError);

    QString savedPath;
    if (plan.action == OutputAction::SaveAs) {
        if (!saved.error.isEmpty())
            Q_EMIT failed(saved.error);
        savedPath = saved.path;
        if (savedPath.isEmpty())
            return;
    } else if (plan.saveToFolder) {
        if (saved.error.isEmpty()) {
            savedPath = saved.path;
        } else {
            Q_EMIT failed(saved.error);
            if (!plan.copyImage && plan.uploadId.isEmpty())
                return;
        }
    }

    if (savedPath.isEmpty())
        qCInfo(lcApp) << "Captured" << plan.image.width() << "x" << plan.image.height();
    else
        qCInfo(lcApp).noquote() << "Captured" << plan.image.width() << "x" << plan.image.height()
                                << "->" << savedPath;

    if (!plan.uploadId.isEmpty()) {
        if (!savedPath.isEmpty() && m_uploads.savedCopy)
            m_uploads.savedCopy(plan.uploadId, savedPath);
        // The upload may take a while, and retries longer: say at once what already happened.
        QString message =
            translated("The link is on the clipboard; it works as soon as the upload finishes.");
        if (!savedPath.isEmpty())
            message += u' ' + translated("Saved as %1.").arg(QFileInfo(savedPath).fileName());
        Q_EMIT delivered(translated("Uploading screenshot"), message,
                         savedPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(savedPath));
        return;
    }
    if (!plan.uploadProblem.isEmpty()) {
        Q_EMIT uploadUnavailable(plan.uploadProblem);
        return;
    }
    const QString name = QFileInfo(savedPath).fileName();
    QString message;
    if (!savedPath.isEmpty() && plan.copyImage)
        message = translated("Saved as %1 and copied to the clipboard.").arg(name);
    else if (!savedPath.isEmpty())
        message = translated("Saved as %1.").arg(name);
    else if (plan.copyImage)
        message = translated("Copied to the clipboard.");
    if (!message.isEmpty())
        Q_EMIT delivered(translated("Screenshot captured"), message,
                         savedPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(savedPath));
}

} // namespace capturo
