#include "app/CaptureDelivery.h"

#include "core/LogCategories.h"
#include "core/Memory.h"
#include "export/ImageExport.h"
#include "export/ImageMimeData.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

namespace capturo {

namespace {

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

    if (upload)
        plan.uploadId = m_uploads.start ? m_uploads.start(image) : QString();
    else if (plan.copyImage)
        QGuiApplication::clipboard()->setMimeData(new ImageMimeData(image));

    QTimer::singleShot(0, this, [this, plan] { finish(plan); });
}

QString CaptureDelivery::saveAs(const Plan &plan)
{
    const AppSettings &settings = plan.settings;
    const QString suggested = uniqueFilePath(
        settings.saveDirectory, expandFileNameTemplate(settings.fileNameTemplate, m_clock(), false),
        imageFormatName(settings.imageFormat));
    const QString chosen = m_chooseSaveAs(suggested);
    if (chosen.isEmpty())
        return {};
    const ImageFormat format =
        imageFormatFromName(QFileInfo(chosen).suffix(), settings.imageFormat);
    const SaveResult saved = saveImage(plan.image, chosen, format, settings.jpegQuality);
    if (!saved.error.isEmpty()) {
        Q_EMIT failed(saved.error);
        return {};
    }
    return chosen;
}

void CaptureDelivery::finish(const Plan &plan)
{
    // Runs once this delivery's copy of the image is gone.
    QTimer::singleShot(0, this, [] { releaseFreedMemory(); });
    QString savedPath;
    if (plan.action == OutputAction::SaveAs) {
        savedPath = saveAs(plan);
        if (savedPath.isEmpty())
            return;
    } else if (plan.saveToFolder) {
        const SaveResult saved = saveToFolder(plan.image, plan.settings, m_clock());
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
